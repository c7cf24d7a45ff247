// termios2 from <asm/termbits.h>; <termios.h> must stay out of this file.
#include "HostPort.h"

#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace simtest {

namespace {
long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

HostPort::~HostPort() { close(); }

bool HostPort::open(const std::string& path, double baud) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  return setBaud(baud);
}

void HostPort::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool HostPort::setBaud(double baud) {
  struct termios2 t;
  if (ioctl(fd_, TCGETS2, &t) != 0) return false;
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
  t.c_ispeed = t.c_ospeed = static_cast<unsigned>(baud);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return ioctl(fd_, TCSETS2, &t) == 0;
}

void HostPort::send(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      struct pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

std::vector<uint8_t> HostPort::read(size_t n, int timeoutMs) {
  std::vector<uint8_t> got;
  const long long end = nowMs() + timeoutMs;
  while (got.size() < n) {
    long long left = end - nowMs();
    if (left <= 0) break;
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    uint8_t buf[1];
    ssize_t r = ::read(fd_, buf, 1);
    if (r == 1) got.push_back(buf[0]);
    else if (r < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return got;
}

std::vector<uint8_t> HostPort::readEcho(const std::vector<uint8_t>& image, int timeoutMs) {
  const long long end = nowMs() + timeoutMs;
  std::vector<uint8_t> got;
  while (got.size() < image.size()) {
    const long long left = end - nowMs();
    if (left <= 0) break;
    std::vector<uint8_t> more = read(image.size() - got.size(), static_cast<int>(left));
    for (uint8_t b : more)
      if (!(got.empty() && b == 0x00 && image.front() != 0x00)) got.push_back(b);
  }
  return got;
}

std::string HostPort::readUntil(const std::string& text, int timeoutMs) {
  std::string got;
  const long long end = nowMs() + timeoutMs;
  while (got.find(text) == std::string::npos) {
    long long left = end - nowMs();
    if (left <= 0) break;
    std::vector<uint8_t> b = read(1, static_cast<int>(left));
    if (b.empty()) break;
    got.push_back(static_cast<char>(b[0]));
  }
  return got;
}

std::vector<uint8_t> HostPort::drain(int quietMs) {
  std::vector<uint8_t> got;
  for (;;) {
    std::vector<uint8_t> b = read(1, quietMs);
    if (b.empty()) return got;
    got.push_back(b[0]);
  }
}

void HostPort::flushInput() { ioctl(fd_, TCFLSH, TCIFLUSH); }

bool HostPort::hungUp(int timeoutMs) {
  const long long end = nowMs() + timeoutMs;
  for (;;) {
    long long left = end - nowMs();
    if (left <= 0) return false;
    struct pollfd p = {fd_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r > 0 && (p.revents & (POLLHUP | POLLERR))) return true;
    if (r > 0) {
      uint8_t buf[64];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EIO) return true;
    }
  }
}

}  // namespace simtest
