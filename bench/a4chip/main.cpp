// Simulated E cycles per second of processor time on the A4 chip model,
// divided by the real chip's 8,000,000: how many times faster than the real
// board the virtual one can run. The workload is what a programming run
// asks of the chip: the board firmware takes the loader (ldr01.dat) at 9600
// baud, the loader wakes and sets the bus, then programs 1 KiB of external
// EEPROM over two pages and 512 bytes of internal EEPROM, every byte fed at
// its wire time and every answer awaited. Twice: with idle time skipped as
// the virtual board runs it, and with every cycle executed.
#include "sim/hc12/chip/A4BoardMemory.h"
#include "sim/hc12/chip/A4Chip.h"
#include "target/hc12/A4Firmware.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

// Processor time of this process: the machine is shared, wall time is not
// what the model costs.
double seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Run {
  hc12::A4BoardMemory board{8, false, hc12::A4Chip::kEClockHz};
  hc12::A4Chip chip{&board};
  std::size_t answers = 0;
  bool skip;
  std::uint64_t executed = 0;  // E cycles of instructions run

  explicit Run(bool skipIdle) : skip(skipIdle) {
    board.loadRom(target::kA4Firmware, target::kA4FirmwareSize, target::kA4FirmwareAddress);
    chip.onTransmit = [this](std::uint8_t, bool, std::uint64_t) { ++answers; };
    chip.reset(hc12::ModePins::NormalExpandedNarrow);
  }
  void runTo(std::uint64_t cycle) {
    if (skip) {
      chip.runUntil(cycle);
    } else {
      while (chip.cycles() < cycle) chip.step();
    }
  }
  void run(double s) { runTo(chip.cycles() + static_cast<std::uint64_t>(s * chip.eClockHz())); }
  void feed(std::uint8_t b) {
    run(10.0 / chip.sciBaud());
    chip.receive(b);
  }
  void awaitAnswers(std::size_t n) {
    while (answers < n) run(0.001);
  }
};

void frame(Run& r, std::uint8_t command, std::uint8_t page, std::uint16_t address) {
  const std::size_t before = r.answers;
  r.feed(command);
  if (command == 0x30) {
    r.feed(0);
    r.feed(page);
  }
  r.feed(static_cast<std::uint8_t>(address >> 8));
  r.feed(static_cast<std::uint8_t>(address));
  for (int i = 0; i < 64; ++i) r.feed(static_cast<std::uint8_t>(address + i * 3));
  r.awaitAnswers(before + 1);
}

void workload(Run& r, const Bytes& loader) {
  r.awaitAnswers(1);  // "?"
  for (std::uint8_t b : loader) r.feed(b);
  r.run(0.07);
  r.feed(0xAA);
  r.feed(0x00);
  r.awaitAnswers(3);
  for (int page = 0; page < 2; ++page)
    for (std::uint16_t a = 0x8000; a < 0x8200; a += 64) frame(r, 0x30, static_cast<std::uint8_t>(page), a);
  for (std::uint16_t a = 0x1000; a < 0x1200; a += 64) frame(r, 0x32, 0, a);
}

}  // namespace

int main() {
  std::ifstream f(A4_LOADER_IMAGE, std::ios::binary);
  const Bytes loader{std::istreambuf_iterator<char>(f), {}};
  if (loader.empty()) {
    std::fprintf(stderr, "bench_a4chip: %s not found\n", A4_LOADER_IMAGE);
    return 1;
  }
  std::printf("A4 chip: download of ldr01.dat, 1 KiB external EEPROM over two pages, 512 B EEPROM\n");
  for (bool skip : {true, false}) {
    Run r(skip);
    const double t0 = seconds();
    workload(r, loader);
    const double host = seconds() - t0;
    const double simulated = static_cast<double>(r.chip.cycles()) / r.chip.eClockHz();
    std::printf("%-22s %6.2f s simulated in %6.3f s: %8.0f E cycles/s = %7.1f x 8 MHz\n",
                skip ? "idle time skipped:" : "every cycle executed:", simulated, host,
                r.chip.cycles() / host, r.chip.cycles() / host / 8e6);
  }
  return 0;
}
