#pragma once
// The host's end of the wire for the virtual board's tests: opens the slave
// of the board's pseudo-terminal raw, at any rate (termios2), and reads with
// deadlines. Written for these tests alone so that the board is checked
// against its own reading of the line, not against the program's port code.

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

class HostPort {
 public:
  HostPort() = default;
  ~HostPort();
  HostPort(const HostPort&) = delete;
  HostPort& operator=(const HostPort&) = delete;

  bool open(const std::string& path, double baud);
  void close();
  bool setBaud(double baud);
  void send(const std::vector<uint8_t>& bytes);
  void send(uint8_t byte) { send(std::vector<uint8_t>{byte}); }
  // Reads until n bytes arrived or timeoutMs passed; returns what arrived.
  std::vector<uint8_t> read(size_t n, int timeoutMs = 3000);
  // Reads the boot ROM's echo of `image` (n bytes, as read()). The board
  // repeats its reset marker (a NUL) until the host's first byte reaches it,
  // so markers that crossed that byte may come first: they are skipped while
  // the image itself does not start with a NUL.
  std::vector<uint8_t> readEcho(const std::vector<uint8_t>& image, int timeoutMs = 3000);
  // Reads until `text` has arrived (or the time is up); returns everything read.
  std::string readUntil(const std::string& text, int timeoutMs = 3000);
  // Reads everything that arrives until the line is quiet for quietMs.
  std::vector<uint8_t> drain(int quietMs = 50);
  void flushInput();
  // True when the pty's other end has gone (reads fail with EIO / hang-up).
  bool hungUp(int timeoutMs = 3000);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace simtest
