// The receive side of the chip boards' run loops (CpuBoard.cpp, A4Board.cpp).

#include "Board.h"

#include <algorithm>
#include <optional>

namespace boardsim {

ChipWire Board::startChipWire(double eClockHz, uint64_t cycle) {
  ChipWire clock;
  clock.e = eClockHz;
  clock.baseCycle = cycle;
  std::lock_guard<std::mutex> lk(m_);
  clock.base = in_.wireNow(monotonicSeconds());
  return clock;
}

// How far the chip may run this pass: up to the wire plus its run-ahead, no
// further than the catch-up limit, and never past the moment the next host
// character's start bit reaches the receiver (which samples at the rate its
// SCI has then) or a received character's stop bit. Takes a character off
// the line once its start edge is behind the chip.
ChipStep Board::chipStep(const ChipWire& clock, uint64_t chipCycles, double rate, ChipReceiver& rx) {
  ChipStep step;
  const double now = monotonicSeconds();
  const double wireNow = in_.wireNow(now);
  // A character that has not started yet cannot have its stop bit sampled
  // within 9 bit times: the chip may run that far ahead.
  step.lead = std::min(kChipLead, 9.0 / rate);
  step.target = clock.cycleAt(wireNow + step.lead);
  step.runTo = std::min(step.target, chipCycles + static_cast<uint64_t>(kChipMaxCatchUp * clock.e));
  if (!rx.pending) {
    if (std::optional<double> edge = in_.nextEdge()) {
      if (clock.cycleAt(*edge) > chipCycles) {
        step.runTo = std::min(step.runTo, clock.cycleAt(*edge));
        step.wakeWire = std::min(step.wakeWire, *edge - step.lead);  // queued behind another on the wire
      } else {
        Received r;
        double wake = 0;
        const auto status = in_.receive(rate, now, &r, &wake, {}, wireNow + step.lead);
        if (status == SerialLine::Status::Byte) {
          rx.pending = true;
          rx.rxChar = r;
          if (r.garbled)
            log("chip reads %02X @%.1f (sent %02X @%.1f)%s", r.byte, rate, r.sentByte, r.sentRate,
                r.framingError ? " framing error" : "");
        } else {
          // Not final yet: the chip waits for it at the edge's stop bit.
          step.runTo = std::min(step.runTo, clock.cycleAt(*edge + 9.5 / rate));
          step.wakeWire = std::min(step.wakeWire, in_.wireNow(wake));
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
