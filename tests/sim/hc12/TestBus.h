#pragma once
// A flat 64 KB memory for the CPU12 tests, with a PPAGE latch and a record
// of the cycles the core reported through tick() and of the interrupts it
// took.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace hc12test {

class RamBus final {
 public:
  RamBus() { mem.fill(0); }

  std::uint8_t read(std::uint16_t address) { return mem[address]; }
  void write(std::uint16_t address, std::uint8_t value) { mem[address] = value; }
  void tick(unsigned cycles) { ticked += cycles; }
  void interruptTaken(std::uint16_t vector) { taken.push_back(vector); }
  std::uint8_t readPpage() { return ppage; }
  void writePpage(std::uint8_t value) { ppage = value; }

  void poke(std::uint16_t address, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) mem[address++] = b;
  }
  void poke16(std::uint16_t address, std::uint16_t value) {
    mem[address] = static_cast<std::uint8_t>(value >> 8);
    mem[static_cast<std::uint16_t>(address + 1)] = static_cast<std::uint8_t>(value);
  }
  std::uint16_t peek16(std::uint16_t address) const {
    return static_cast<std::uint16_t>(mem[address] << 8 | mem[static_cast<std::uint16_t>(address + 1)]);
  }

  std::array<std::uint8_t, 0x10000> mem;
  std::uint8_t ppage = 0;
  std::uint64_t ticked = 0;
  std::vector<std::uint16_t> taken;
};

}  // namespace hc12test
