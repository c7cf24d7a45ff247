#pragma once
// The program's one serial port: settings, open/close, timed reads, line
// status (reset detection), the modelled transmit queue and the receive
// trigger. Everything runs on the UI thread; received bytes are collected by a
// socket notifier into an internal queue - the first byte after a quiet spell
// at once, a steady stream in batches a few milliseconds apart, so a board
// that echoes does not wake the program for every byte. Timed reads take
// what has arrived straight from the device.
//
// Platform specifics (termios, device discovery) live behind this class so a
// Windows port replaces only the implementation file.
//
// The board tools see it only through LinkPort, the few operations their
// protocols need.

#include "comm/LinkPort.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace comm {

class SerialPortImpl;

class SerialPort : public QObject, public LinkPort {
  Q_OBJECT
 public:
  explicit SerialPort(QObject* parent = nullptr);
  ~SerialPort() override;

  // --- properties (switches are 0/1, read as true when non-zero) ---
  int portNumber() const;          // 1 = COM1
  void setPortNumber(int n);
  int baudRate() const override;        // bits per second, any value
  void setBaudRate(int baud) override;  // waits (bounded) for queued bytes to leave first
  int parity() const;              // 0 none, 1 odd, 2 even, 3 mark, 4 space
  void setParity(int code);
  int dataBits() const;            // 5..8
  void setDataBits(int bits);
  int stopBits() const;            // 0 one, 1 one and a half, 2 two
  void setStopBits(int code);
  int xonXoff() const;
  void setXonXoff(int on);
  int dtrDsr() const;
  void setDtrDsr(int on);
  int rtsCts() const;
  void setRtsCts(int on);
  int dtr() const;
  void setDtr(int on);
  int rts() const;
  void setRts(int on);
  int localEcho() const;
  void setLocalEcho(int on);
  int lineStatus() const;          // 1 once a break (board reset) arrived since clearLineStatus
  int txQueueCount() const;        // bytes not yet on the wire (OS queue or modelled line)
  int issueRxTriggerEvent() const;
  void setIssueRxTriggerEvent(int on);
  int rxTriggerChar() const;
  void setRxTriggerChar(int code);

  // --- methods ---
  int open();                      // handle >= 1, or < 1 on failure (see lastError)
  // Opens `device` itself, whatever the port number maps to (the command-line
  // tool, tests); the number is then not followed. Same results as open().
  int open(const QString& device);
  void close();
  bool isOpen() const;
  QString lastError() const;       // human reason of the last failure (open, settings, device lost)
  bool isLost() const override;    // the open device went away (unplugged, hang-up); lastError says so
  QString devicePath() const;      // device the current port number maps to
  QString openDevice() const;      // device that is open now (empty when closed)
  int writeByte(int value);
  int writeByteBuffer(const uint8_t* data, int length);
  int readByteTimed(int timeoutMs);                          // 0..255, -1 on time-out
  int readByteBufferTimed(uint8_t* buffer, int count, int timeoutMs);  // bytes stored
  void clearRxBuffer();
  void clearLineStatus();

  // --- the link's operations (LinkPort) ---
  int write(const uint8_t* data, int length) override;         // writeByteBuffer
  int read(uint8_t* into, int count, int timeoutMs) override;  // readByteBufferTimed
  void clearInput() override;                                  // clearRxBuffer
  bool waitUntilSent(QDeadlineTimer deadline) override;
  bool resetSeen() override;         // lineStatus() == 1
  void clearReset() override;        // clearLineStatus
  void armTrigger(char c) override;  // rxTriggerChar, issueRxTriggerEvent on
  void disarmTrigger() override;
  bool triggerSeen() override;
  QString lostReason() const override;

  // Bytes received and not yet read, taken without waiting (the terminal's feed).
  QByteArray takeReceived();
  int bytesAvailable() const override;

  // True when the line has been silent in both directions for at least three
  // character times (the condition under which a lone NUL counts as a break).
  bool lineQuiet() const;

  // Traffic trace into `path` (replacing it); empty stops it. Started from
  // CORVENT_TRACE=<file> when that is set. False when the file cannot be written.
  bool setTraceFile(const QString& path);
  // Why the trace could not be started or stopped early (empty: it did not fail).
  QString traceError() const;

 signals:
  // OnIncomingData: raised on the UI thread after data arrived; while
  // issueRxTriggerEvent is 1, only when rxTriggerChar arrived.
  void incomingData();
  // Raised after bytes arrived, whatever the trigger settings (the terminal's
  // feed); while bytes keep coming, once per batch of a few milliseconds.
  void bytesArrived();
  // The LocalEcho property changed (the terminal shows typed keys itself).
  void localEchoChanged(int on);
  // A trace line could not be written; the trace has ended (reason: traceError()).
  void traceFailed(const QString& reason);

 private:
  int openDevicePath(const QString& path, const QString& label, bool byPath);

  std::unique_ptr<SerialPortImpl> d;
};

}  // namespace comm
