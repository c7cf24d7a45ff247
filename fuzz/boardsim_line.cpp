// The virtual board (the protocol model, or the chip on the simulator) from
// the host's side of its pseudo-terminal: any line settings a host can set
// through termios2 (any rate, 0 among them, any character format), any
// bytes, resets in between. The board must take every byte, keep answering
// and stop when told; a wait that never ends is a hang, an undefined float
// conversion or division a finding.
//
// The board runs on its own threads, so runs are not exactly repeatable;
// a finding still shows where the board went wrong.

// termios2 from <asm/termbits.h>; <termios.h> must stay out of this file.
#include "FuzzCheck.h"
#include "sim/boardsim/VirtualBoard.h"

#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const kModels[] = {"BRENVIK", "CALDOR",  "DUNMERE", "ELSWICK", "FARNLEY", "GARMOND", "HALVERN",
                               "ISTOWE",  "JARLOW",  "KELMARSH", "LORVANE", "MARNOCK", "NEVARD"};
constexpr size_t kFirstUtilityBoard = 8;  // JARLOW on: resident utilities, no chip model

unsigned rateFrom(FuzzedDataProvider& in) {
  static constexpr unsigned kRates[] = {0, 1, 49, 50, 300, 1200, 7812, 9600, 19200, 115200, 4000000, 4000001,
                                        4294967295u};
  if (in.ConsumeBool()) return kRates[in.ConsumeIntegralInRange<size_t>(0, std::size(kRates) - 1)];
  return in.ConsumeIntegral<unsigned>();
}

// The host's line: rate and format as a program sets them on the slave.
void setLine(int fd, FuzzedDataProvider& in) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = kSizes[in.ConsumeIntegralInRange(0, 3)] | CREAD | CLOCAL | BOTHER;
  if (in.ConsumeBool()) t.c_cflag |= PARENB;
  if (in.ConsumeBool()) t.c_cflag |= PARODD;
  if (in.ConsumeBool()) t.c_cflag |= CSTOPB;
  t.c_ispeed = t.c_ospeed = rateFrom(in);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ioctl(fd, TCSETS2, &t);
}

void drain(int fd) {
  unsigned char buf[4096];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

// Writes what the pty takes; returns the bytes written.
size_t send(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  for (int tries = 0; done < bytes.size() && tries < 1000; ++tries) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      drain(fd);  // the board may be waiting for room to answer
      struct pollfd p = {fd, POLLOUT, 0};
      poll(&p, 1, 10);
    } else {
      break;
    }
  }
  return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CpuBudget budget;
  FuzzedDataProvider in(data, size);
  boardsim::Options o;
  const size_t model = in.ConsumeIntegralInRange<size_t>(0, std::size(kModels) - 1);
  o.board = kModels[model];
  // Only the 68HC11 boards and the two 68HC812A4 boards have a chip model.
  o.cpu = in.ConsumeBool() && model < kFirstUtilityBoard;
  o.loaderRole = in.PickValueInArray({"", "config", "read", "program-ext", "program-eprom", "program-eeprom"});
  o.startMode = in.ConsumeBool() ? boardsim::ResetMode::Bootstrap : boardsim::ResetMode::Run;
  boardsim::VirtualBoard board(o);
  std::string error;
  FUZZ_CHECK(board.start(&error));
  const int fd = ::open(board.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  setLine(fd, in);

  size_t sent = 0;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0:
        setLine(fd, in);
        break;
      case 1:
        board.pressReset(in.ConsumeBool() ? boardsim::ResetMode::Bootstrap : boardsim::ResetMode::Run);
        break;
      case 2:
        std::this_thread::sleep_for(std::chrono::microseconds(in.ConsumeIntegralInRange(0, 3000)));
        break;
      default: {
        const auto bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 64));
        sent += send(fd, bytes);
        break;
      }
    }
    drain(fd);
  }
  // Every byte reaches the board, and the board still answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (board.hostBytes().size() < sent && std::chrono::steady_clock::now() < deadline) {
    drain(fd);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  FUZZ_CHECK(board.hostBytes().size() == sent || board.state() == "dropped");
  FUZZ_CHECK(!board.state().empty());
  ::close(fd);
  board.stop();
  return 0;
}
