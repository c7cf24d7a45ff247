#pragma once
// A chip on the test bench: the CPU's own view of memory (ChipBus), time in
// seconds, characters fed into the SCI at its current rate and everything it
// sends collected.

#include "sim/hc11/chip/Chip.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace chiptest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes programImage(const std::string& name) {
  std::ifstream f(std::string(TARGET_TEST_PROGRAM_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline hc11::ChipConfig configFor(hc11::Series series, double eClockHz = 2000000.0) {
  hc11::ChipConfig c;
  c.series = series;
  c.eClockHz = eClockHz;
  return c;
}

struct ChipRig {
  hc11::Chip chip;
  hc11::ChipBus bus{chip};
  Bytes sent;
  int breaks = 0;

  explicit ChipRig(const hc11::ChipConfig& c, hc11::Mode mode = hc11::Mode::SingleChip) : chip(c) {
    chip.onTransmit = [this](std::uint8_t b, bool isBreak) {
      if (isBreak) ++breaks;
      else sent.push_back(b);
    };
    reset(mode);
  }

  // Outside bootstrap mode: the CPU spins on "bra ." at 0x0000 so that time
  // can pass while the test works the registers through the bus.
  void reset(hc11::Mode mode) {
    chip.reset(mode);
    if (mode != hc11::Mode::Bootstrap) {
      chip.poke(chip.ramBase(), 0x20);
      chip.poke(static_cast<std::uint16_t>(chip.ramBase() + 1), 0xFE);
      chip.cpu().registers().pc = chip.ramBase();
    }
  }

  std::uint64_t cyclesFor(double seconds) const {
    return static_cast<std::uint64_t>(seconds * chip.eClockHz());
  }
  void run(double seconds) { chip.runUntil(chip.cycles() + cyclesFor(seconds)); }
  double charTime() const { return 10.0 / chip.sciBaud(); }
  // One character on the line at the SCI's rate, back to back with the last.
  void feed(std::uint8_t b) {
    run(charTime());
    chip.receive(b);
  }
  void feed(const Bytes& bytes) {
    for (std::uint8_t b : bytes) feed(b);
  }
  std::uint8_t rd(std::uint16_t a) { return bus.read(a); }
  void wr(std::uint16_t a, std::uint8_t v) { bus.write(a, v); }
};

}  // namespace chiptest
