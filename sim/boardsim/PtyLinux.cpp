// termios2 lives in <asm/termbits.h>, which clashes with <termios.h>: this
// file must not include the latter (directly or through another header).
#include "Pty.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace boardsim {

namespace {

bool getLine(int fd, struct termios2* t) { return fd >= 0 && ioctl(fd, TCGETS2, t) == 0; }

double baudOf(const struct termios2& t) {
  if ((t.c_cflag & CBAUD) == BOTHER) return t.c_ospeed;
  // Older setters leave a Bxxx code; the kernel still fills c_ospeed.
  if (t.c_ospeed) return t.c_ospeed;
  switch (t.c_cflag & CBAUD) {
    case B300: return 300;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 9600;
  }
}

}  // namespace

bool openPty(PtyPair* pty, std::string* error) {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    closePty(pty);
    return false;
  };
  pty->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->master < 0) return fail("posix_openpt");
  if (grantpt(pty->master) != 0) return fail("grantpt");
  if (unlockpt(pty->master) != 0) return fail("unlockpt");
  char name[256];
  if (ptsname_r(pty->master, name, sizeof name) != 0) return fail("ptsname");
  pty->slavePath = name;
  pty->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->slave < 0) return fail("open slave");
  struct termios2 t;
  if (!getLine(pty->slave, &t)) return fail("TCGETS2");
  // Raw: a new pty echoes and edits lines, which would corrupt binary traffic.
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CBAUD | CIBAUD);
  t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER;
  t.c_ispeed = t.c_ospeed = 9600;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (ioctl(pty->slave, TCSETS2, &t) != 0) return fail("TCSETS2");
  int flags = fcntl(pty->master, F_GETFL);
  fcntl(pty->master, F_SETFL, flags | O_NONBLOCK);
  return true;
}

void closePty(PtyPair* pty) {
  if (pty->master >= 0) close(pty->master);
  if (pty->slave >= 0) close(pty->slave);
  pty->master = pty->slave = -1;
}

HostLine readHostLine(const PtyPair& pty) {
  struct termios2 t;
  HostLine line;
  if (!getLine(pty.master, &t) || baudOf(t) <= 0) {
    if (!getLine(pty.slave, &t)) return line;
  }
  line.baud = baudOf(t);
  switch (t.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
  }
  line.parity = (t.c_cflag & PARENB) != 0;
  line.oddParity = (t.c_cflag & PARODD) != 0;
  line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return line;
}

}  // namespace boardsim
