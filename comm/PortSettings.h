#pragma once
// The port's settings as one value: what the options dialog edits, taken from
// and given back to a SerialPort. Plain data, no widgets, so it is tested
// without a screen.

#include <QString>
#include <QStringList>

namespace comm {

class PortMap;
class SerialPort;

struct PortSettings {
  int portNumber = 1;
  QString device;  // device the port number maps to
  int baud = 9600;
  int parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int dataBits = 8;  // 5..8
  int stopBits = 0;  // 0 one, 1 one and a half, 2 two
  bool xonXoff = false;
  bool rtsCts = false;
  bool dtrDsr = false;
  bool dtr = true;
  bool rts = true;
  bool localEcho = false;

  static PortSettings fromPort(const SerialPort& port);

  // Replaces values outside their range with the defaults and returns one
  // message per value replaced (empty when all were valid).
  QStringList normalize();

  // Gives the settings to the port. The device goes into `map` for the port
  // number; an open port is reopened when its device changed. False, with
  // the reason, when that reopen failed (the port is then closed).
  bool applyTo(SerialPort& port, PortMap& map, QString* error = nullptr) const;

  bool operator==(const PortSettings&) const = default;

  static QStringList parityNames();    // index = code
  static QStringList stopBitsNames();  // index = code
};

}  // namespace comm
