#pragma once
// The board's end of the wire: a pseudo-terminal pair. The master is the
// board; the host program opens the slave like a serial device and sets its
// line with termios (any rate through termios2), which a pty shares between
// both ends, so the board reads the host's rate from its own descriptors.

#include <string>

namespace boardsim {

struct PtyPair {
  int master = -1;
  int slave = -1;  // kept open by the board so the master never sees a hang-up
  std::string slavePath;
};

// Opens a pair, both ends raw (no echo, no line editing), 9600 8N1.
bool openPty(PtyPair* pty, std::string* error);
void closePty(PtyPair* pty);

struct HostLine {
  double baud = 9600;
  int dataBits = 8;
  bool parity = false;
  bool oddParity = false;
  int stopBits = 1;
};
// The line settings the host program last set (from the master, or the slave
// when the master does not report them).
HostLine readHostLine(const PtyPair& pty);

}  // namespace boardsim
