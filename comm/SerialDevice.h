#pragma once
// The operating-system side of the serial port: one open device, its line
// settings, raw non-blocking reads and writes, the OS transmit queue and the
// modem lines. SerialPort.cpp holds everything that does not depend on the
// platform (queues, line model, break rule, trace); a Windows port replaces
// SerialPortPosix.cpp (and SerialBaudLinux.cpp) with its own implementation
// of this class and of PortMap::presentDevices.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace comm {

// Line framing and flow control as the port's properties give them, already
// checked (parity 0..4, data 5..8, stop code 0..2).
struct LineConfig {
  int baud = 9600;
  int parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int dataBits = 8;
  int stopBits = 0;   // 0 one, 1 one and a half, 2 two
  bool xonXoff = false;
  bool rtsCts = false;
  bool dtrDsr = false;
};

// What one read brought: data bytes, and how many breaks the driver marked in
// the stream (those are not data).
struct RxResult {
  QByteArray data;
  int markedBreaks = 0;
  bool failed = false;  // the device went away (unplugged, hang-up)
};

class SerialDevice {
 public:
  // Opens `path` for exclusive use. On failure returns nullptr and a reason
  // a user can act on.
  static std::unique_ptr<SerialDevice> open(const QString& path, QString* reason);
  virtual ~SerialDevice() = default;

  // Applies the settings and reads them back; false with a reason when the
  // device refuses them.
  virtual bool configure(const LineConfig& config, QString* reason) = 0;
  // Sets DTR and RTS; devices without modem lines are left alone.
  virtual void setModemLines(bool dtr, bool rts) = 0;
  // DSR state; true when the device has no modem lines.
  virtual bool dsr() const = 0;

  // Everything that can be read now, without waiting.
  virtual RxResult read() = 0;
  // Waits up to timeoutMs for input; processes no events.
  virtual bool waitReadable(int timeoutMs) = 0;
  // Writes what the OS takes now: bytes taken, 0 when full, -1 on error.
  virtual int writeSome(const uint8_t* data, int length) = 0;
  virtual bool waitWritable(int timeoutMs) = 0;

  // Bytes in the OS transmit queue (0 where the OS cannot tell).
  virtual int osTxQueue() const = 0;
  // Discards OS input and any half-decoded escape.
  virtual void flushInput() = 0;
  // Discards output the OS still holds (before closing a stuck line).
  virtual void flushOutput() = 0;

  // Calls `onReadable` from the event loop of `context`'s thread whenever
  // input is waiting; enabled until setNotifying(false).
  virtual void notify(QObject* context, std::function<void()> onReadable) = 0;
  virtual void setNotifying(bool on) = 0;
};

// Baud rate of an open terminal device, any value (Linux termios2). Kept in
// their own file because the kernel's termios2 header clashes with <termios.h>.
bool setDeviceBaud(int fd, int baud);
int deviceBaud(int fd);  // -1 when unknown

}  // namespace comm
