#pragma once
// The wire clock of a board whose chip runs on a simulator (the HC11 chip
// boards and the 68HC812A4 boards): the chip's E cycles follow the
// host-to-board wire's time and run ahead of it by less than a character, so
// a host character reaches the chip's receiver at the cycle of its stop bit.

#include "SerialLine.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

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
};

// One pass of a chip board's run loop.
struct ChipStep {
  uint64_t runTo = 0;  // the chip runs up to this cycle
  uint64_t target = 0;  // where the wire (plus the run-ahead) is
  double lead = 0;      // the run-ahead this pass
  double wakeWire = std::numeric_limits<double>::infinity();  // when to look again if nothing else happens
};

// How far the chip may run this pass: up to the wire plus its run-ahead,
// no further than the catch-up limit, and never past the moment the next host
// character's start bit reaches the receiver (whose rate is the SCI's at that
// moment) or a received character's stop bit. Takes a character off `in` once
// its start edge is behind the chip; `garbled` hears of one the receiver reads
// wrongly. Called with the board's line lock held.
template <class OnGarbled>
ChipStep planChipStep(SerialLine& in, const ChipWire& clock, uint64_t chipCycles, double rate, double now,
                      ChipReceiver& rx, OnGarbled&& garbled) {
  ChipStep step;
  const double wireNow = in.wireNow(now);
  // A character that has not started yet cannot have its stop bit sampled
  // within 9 bit times: the chip may run that far ahead.
  step.lead = std::min(kChipLead, 9.0 / rate);
  step.target = clock.cycleAt(wireNow + step.lead);
  step.runTo = std::min(step.target, chipCycles + static_cast<uint64_t>(kChipMaxCatchUp * clock.e));
  if (!rx.pending) {
    if (std::optional<double> edge = in.nextEdge()) {
      if (clock.cycleAt(*edge) > chipCycles) {
        step.runTo = std::min(step.runTo, clock.cycleAt(*edge));
        step.wakeWire = std::min(step.wakeWire, *edge - step.lead);  // queued behind another on the wire
      } else {
        Received r;
        double wake = 0;
        const auto status = in.receive(rate, now, &r, &wake, {}, wireNow + step.lead);
        if (status == SerialLine::Status::Byte) {
          rx.pending = true;
          rx.rxChar = r;
          if (r.garbled) garbled(r);
        } else {
          // Not final yet: the chip waits for it at the edge's stop bit.
          step.runTo = std::min(step.runTo, clock.cycleAt(*edge + 9.5 / rate));
          step.wakeWire = std::min(step.wakeWire, in.wireNow(wake));
        }
      }
    }
  }
  if (rx.pending) {
    step.runTo = std::min(step.runTo, clock.cycleAt(rx.rxChar.stopSample));
    step.wakeWire = std::min(step.wakeWire, rx.rxChar.stopSample - step.lead);
  }
  return step;
}

}  // namespace boardsim
