#pragma once
// A pseudo-terminal pair for tests: `master` plays the far end of a serial
// line, `slavePath` is the device a SerialPort opens. Both ends are raw; the
// pair keeps its own slave descriptor open so the master never sees a hang-up
// while the port under test closes and reopens. Closed on destruction.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

class PtyPair {
 public:
  PtyPair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    for (int fd : {master, slave}) {
      termios t {};
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    slavePath = QString::fromLocal8Bit(ttyname(slave));
  }
  ~PtyPair() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master >= 0 && slave >= 0 && !slavePath.isEmpty(); }

  // The far end sends bytes (all of them, in one write where the OS allows).
  bool send(const QByteArray& bytes) const {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }

  // The far end receives up to `count` bytes, waiting at most timeoutMs for
  // them to come (poll, no busy loop).
  QByteArray receive(int count, int timeoutMs) const {
    QByteArray out;
    pollfd p {master, POLLIN, 0};
    while (out.size() < count && ::poll(&p, 1, timeoutMs) > 0) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, size_t(std::min<qsizetype>(sizeof buf, count - out.size())));
      if (n <= 0) break;
      out.append(buf, n);
    }
    return out;
  }

  int master = -1;
  int slave = -1;
  QString slavePath;
};

}  // namespace testsupport
