#pragma once
// Port numbers (COM1, COM2, ...) to device paths. The map is a small INI file
// of its own beside the program's settings (<config>/Corvent2/ports.ini,
// honouring XDG_CONFIG_HOME), section [Ports], keys COM1, COM2, ... On first
// use it is filled with the serial devices present. CORVENT_COM<n>=<device>
// in the environment overrides the map for port n (scripts, virtual board).

#include <QList>
#include <QMap>
#include <QString>

namespace comm {

struct SerialCandidate {
  QString path;   // what is opened: a stable /dev/serial/by-id/... name where one exists
  QString label;  // for lists: "usb-FTDI_..._A1B2-if00-port0 (ttyUSB0)"
};

class PortMap {
 public:
  explicit PortMap(const QString& file = defaultFile());
  static QString defaultFile();
  QString file() const { return file_; }

  // The device for port n: the environment override, else the map (filled
  // with the present devices on first use); empty when none is known.
  QString deviceFor(int n) const;
  // The environment override for port n, empty when not set.
  static QString overrideFor(int n);
  // The map's own entry for port n, without override or filling.
  QString mappedDevice(int n) const;
  QMap<int, QString> entries() const;
  void setDevice(int n, const QString& device);

  // Fills an empty map with `devices` as COM1, COM2, ...; false when the map
  // already had entries (it is then left as it is).
  bool fillIfEmpty(const QList<SerialCandidate>& devices);

  // Serial devices present: by-id names of USB adapters first, then ttyACM*,
  // ttyUSB*, ttyS* not reached through a by-id name; ttyS* only where the
  // kernel reports a UART behind it. Roots are parameters for tests.
  static QList<SerialCandidate> presentDevices(const QString& devRoot = QStringLiteral("/dev"),
                                               const QString& sysTtyRoot = QStringLiteral("/sys/class/tty"));

 private:
  QString file_;
};

}  // namespace comm
