// Simulated time per host second for two workloads on the chip model:
//   echo    the echo test program answering a character every character time
//           at 9600 baud (SCI polling, flag sequences, transmitter timing);
//   eeprom  the boot ROM taking the EEPROM test program at 7812.5 baud, which
//           then erases and programs through PPROG, timing with TOC2.
// A ratio above 1 is headroom: the virtual board keeps up with the line.
#include "sim/hc11/chip/Chip.h"

#include <ctime>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace hc11;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes programImage(const std::string& name) {
  std::ifstream f(std::string(TARGET_TEST_PROGRAM_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Processor time of this process: the machine is shared, wall time is not
// what the model costs.
double seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Feeds the boot ROM 0xFF and the image, one character time apart.
void download(Chip& chip, const Bytes& image) {
  chip.reset(Mode::Bootstrap);
  auto feed = [&](std::uint8_t b) {
    chip.runUntil(chip.cycles() + static_cast<std::uint64_t>(10.0 / chip.sciBaud() * chip.eClockHz()) + 1);
    chip.receive(b);
  };
  chip.runUntil(chip.cycles() + 20000);
  feed(0xFF);
  for (std::uint8_t b : image) feed(b);
}

}  // namespace

int main() {
  const Bytes echo = programImage("echo.bin");
  const Bytes eeprom = programImage("eeprom.bin");
  if (echo.empty() || eeprom.empty()) {
    std::fprintf(stderr, "bench_hc11chip: test programs not found in %s\n", TARGET_TEST_PROGRAM_DIR);
    return 1;
  }
  ChipConfig cfg;
  cfg.series = Series::E;

  {
    Chip chip(cfg);
    std::size_t answers = 0;
    chip.onTransmit = [&](std::uint8_t, bool brk) { answers += !brk; };
    download(chip, echo);
    chip.runUntil(chip.cycles() + 200000);  // idle end, program switches to 9600
    const std::uint64_t charCycles = static_cast<std::uint64_t>(10.0 / chip.sciBaud() * chip.eClockHz()) + 1;
    const std::uint64_t start = chip.cycles();
    answers = 0;
    const double t0 = seconds();
    for (int i = 0; i < 20000; ++i) {
      chip.runUntil(chip.cycles() + charCycles);
      chip.receive(static_cast<std::uint8_t>(i));
    }
    const double host = seconds() - t0;
    const double simulated = (chip.cycles() - start) / chip.eClockHz();
    std::printf("Simulated time / processor time (above 1: faster than the real chip)\n");
    std::printf("echo:   %.1f s simulated in %.3f s: %.0f x real time (%zu answers to 20000)\n",
                simulated, host, simulated / host, answers);
  }
  {
    Chip chip(cfg);
    std::size_t done = 0;
    bool running = false;
    chip.onTransmit = [&](std::uint8_t b, bool brk) { done += running && !brk && b == 0x55; };
    const int runs = 50;
    double simulated = 0, host = 0;
    for (int i = 0; i < runs; ++i) {
      const std::uint64_t start = chip.cycles();
      const double t0 = seconds();
      running = false;
      download(chip, eeprom);
      running = true;
      const std::size_t before = done;
      while (done == before && chip.cycles() - start < 10 * static_cast<std::uint64_t>(chip.eClockHz()))
        chip.runUntil(chip.cycles() + 1000);
      host += seconds() - t0;
      simulated += (chip.cycles() - start) / chip.eClockHz();
    }
    std::printf("eeprom: %.1f s simulated in %.3f s: %.0f x real time (%zu of %d runs answered 0x55)\n",
                simulated, host, simulated / host, done, runs);
  }
  return 0;
}
