// How much processor an idle virtual chip board costs: the board's share of
// one core (CPU time / wall time) while the host is silent and the chip
// waits (the boot ROM for its first byte, the echo program polling its SCI,
// the interrupt-driven echo asleep in WAI), paced and unpaced; and, to show
// that waiting cheaply does not slow the line, the time 256 echoed bytes
// take against their time on the wire at 9600 baud.
//
//   bench_boardidle [seconds]     (default 5 per measurement)

#include "HostPort.h"
#include "sim/boardsim/VirtualBoard.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

Bytes programImage(const std::string& name) {
  std::ifstream f(std::string(TARGET_TEST_PROGRAM_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The share of a core this process (the board's threads; the host side
// sleeps) takes over `seconds` of silence.
double idleShare(double seconds) {
  const double c0 = cpuSeconds(), w0 = wallSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return (cpuSeconds() - c0) / (wallSeconds() - w0);
}

void report(const char* what, bool pace, double share) {
  std::printf("%-34s %-8s cpu/wall %.4f  (goal <= 0.02: %s)\n", what, pace ? "paced" : "unpaced", share,
              share <= 0.02 ? "met" : "MISSED");
  std::fflush(stdout);
}

bool run(bool pace, const std::string& program, const char* label, double seconds) {
  boardsim::Options o;
  o.board = "CALDOR";
  o.cpu = true;
  o.pace = pace;
  boardsim::VirtualBoard board(o);
  std::string error;
  simtest::HostPort host;
  if (!board.start(&error) || !host.open(board.slavePath(), 1200)) {
    std::fprintf(stderr, "board: %s\n", error.c_str());
    return false;
  }
  board.pressReset(boardsim::ResetMode::Bootstrap);
  if (!board.waitForState("boot-wait", 5000) || host.read(1) != Bytes{0x00}) {
    std::fprintf(stderr, "no reset marker\n");
    return false;
  }
  if (program == "echo.bin") report("boot ROM waiting for a first byte", pace, idleShare(seconds));
  host.flushInput();  // the reset marker, repeated while the boot ROM waits

  const Bytes image = programImage(program);
  host.send(0xFF);
  host.send(image);
  if (host.read(image.size(), 15000) != image || !board.waitForState("cpu-running", 5000)) {
    std::fprintf(stderr, "download of %s failed\n", program.c_str());
    return false;
  }
  host.setBaud(9600);
  host.flushInput();
  host.send(0x30);
  if (host.read(1) != Bytes{0xCF}) {
    std::fprintf(stderr, "%s does not answer\n", program.c_str());
    return false;
  }
  report(label, pace, idleShare(seconds));

  Bytes burst(256);
  for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i);
  const double t0 = wallSeconds();
  host.send(burst);
  const Bytes back = host.read(burst.size(), 10000);
  const double took = wallSeconds() - t0;
  const double lineTime = 256 * 10 / 9615.4;
  std::printf("%-34s %-8s %zu of 256 bytes echoed in %.3f s: %.2f x their line time\n", "  then 256 bytes echoed",
              pace ? "paced" : "unpaced", back.size(), took, took / lineTime);
  std::fflush(stdout);
  return back.size() == burst.size();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
  std::printf("Virtual CALDOR board, chip on the simulator; %.0f s per measurement\n", seconds);
  bool ok = true;
  for (bool pace : {false, true}) {
    ok = run(pace, "echo.bin", "echo program polling its SCI", seconds) && ok;
    ok = run(pace, "irqecho.bin", "interrupt echo asleep in WAI", seconds) && ok;
  }
  return ok ? 0 : 1;
}
