#pragma once
// The wire clock of a board whose chip runs on a simulator (the HC11 chip
// boards and the 68HC812A4 boards): the chip's E cycles follow the
// host-to-board wire's time and run ahead of it by less than a character, so
// a host character reaches the chip's receiver at the cycle of its stop bit.
// Board::startChipWire and Board::chipStep (ChipWire.cpp) drive it.

#include "SerialLine.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace boardsim {

constexpr double kChipLead = 0.0005;       // the chip's run-ahead of the wire, at most
constexpr double kChipMaxCatchUp = 0.020;  // chip time run per pass under the memory lock

struct ChipWire {
  double e = 0;            // E clock, Hz
  double base = 0;         // wire time at baseCycle
  uint64_t baseCycle = 0;

  uint64_t cycleAt(double wire) const {
    return baseCycle + static_cast<uint64_t>(std::max(0.0, (wire - base) * e));
  }
  double wireAt(uint64_t cycle) const { return base + static_cast<double>(cycle - baseCycle) / e; }
};

// A host character on its way into the chip's receiver.
struct ChipReceiver {
  bool pending = false;  // rxChar waits for its stop-bit cycle
  Received rxChar;

  // Hands the character to the chip's receiver once the chip has reached the
  // cycle of its stop bit; true when it did.
  template <typename Chip>
  bool deliverDue(Chip& chip, const ChipWire& clock) {
    if (!pending || chip.cycles() < clock.cycleAt(rxChar.stopSample)) return false;
    chip.receive(rxChar.byte, rxChar.framingError);
    pending = false;
    return true;
  }
};

// One pass of a chip board's run loop.
struct ChipStep {
  uint64_t runTo = 0;  // the chip runs up to this cycle
  uint64_t target = 0;  // where the wire (plus the run-ahead) is
  double lead = 0;      // the run-ahead this pass
  double wakeWire = std::numeric_limits<double>::infinity();  // when to look again if nothing else happens
};

}  // namespace boardsim
