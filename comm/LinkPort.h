#pragma once
// What the board tools and the upload need of a serial line, and all they
// get: bytes out, bytes in with a time-out, the line speed, a wait until what
// was written has left the wire, the board's reset as it shows on the line,
// one character to watch for, and whether the line went away.
//
// comm::SerialPort implements it on a real device (and on the virtual
// board's pseudo-terminal); unit tests implement it with a scripted target
// in memory, so protocol code never knows which it talks to.

#include <QDeadlineTimer>
#include <QString>
#include <cstdint>

namespace comm {

class LinkPort {
 public:
  virtual ~LinkPort() = default;

  // Queues `length` bytes; returns how many were taken (fewer only when the
  // line is held up for long or gone). Does not wait for them to leave.
  virtual int write(const uint8_t* data, int length) = 0;
  // Waits up to timeoutMs for `count` bytes, handling no events meanwhile;
  // returns how many were stored (fewer after the time-out or a lost line).
  virtual int read(uint8_t* into, int count, int timeoutMs) = 0;
  // Drops everything received and not yet read.
  virtual void clearInput() = 0;
  // How many received bytes wait to be read.
  virtual int bytesAvailable() const = 0;

  virtual int baudRate() const = 0;
  // The new speed applies once the bytes still queued have left.
  virtual void setBaudRate(int baud) = 0;

  // Handles events (Cancel clicks, repaints) until every byte written has
  // left the wire or `deadline` passes; false when the deadline came first.
  // A lost line returns at once (nothing more leaves; reads report the loss).
  virtual bool waitUntilSent(QDeadlineTimer deadline) = 0;

  // The board was reset (a break arrived) since the last clearReset().
  virtual bool resetSeen() = 0;
  virtual void clearReset() = 0;

  // Watching for one character: once armed, triggerSeen() turns true when `c`
  // arrives and stays so until the next arm or disarm. Whatever else arrives
  // is kept for read().
  virtual void armTrigger(char c) = 0;
  virtual void disarmTrigger() = 0;
  virtual bool triggerSeen() = 0;

  // The line went away (adapter unplugged, far end hung up); reads return at
  // once from then on. lostReason() says so in words.
  virtual bool isLost() const = 0;
  virtual QString lostReason() const = 0;

  // One byte; -1 after the time-out.
  int readByte(int timeoutMs) {
    uint8_t b = 0;
    return read(&b, 1, timeoutMs) == 1 ? b : -1;
  }
};

}  // namespace comm
