// The HC11 boards with the chip on the instruction-set simulator: the boot
// ROM takes the download and the CPU runs what it was sent. The chip's time
// follows the host-to-board wire clock, so a character reaches the SCI at the
// cycle its stop bit is sampled, at the rate BAUD gives; what the SCI sends
// goes onto the board-to-host wire at that rate, garbled for a host that
// listens at another. A break (the boot ROM's) becomes the reset marker.

#include "Board.h"

#include "sim/hc11/chip/Chip.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace boardsim {

namespace {
constexpr double kSlice = 0.005;          // real time between passes when caught up with the wire
constexpr double kLongestQuiet = 0.05;    // ...and at most while the chip waits with nothing due
constexpr double kMaxCatchUp = 0.020;     // chip time run per pass under the memory lock
constexpr double kMarkerInterval = 0.1;   // a break is announced at most this often
}  // namespace

void Board::createChip() {
  hc11::ChipConfig c;
  c.series = model_->family == Family::Hc11A ? hc11::Series::A : hc11::Series::E;
  c.hasEprom = model_->hasEprom;
  // The boot ROM's rate is E / 256 (BAUD = 0x22).
  c.eClockHz = model_->bootRate * 256;
  c.configCell = static_cast<uint8_t>(config_);
  c.extEepromBase = o_.extEeprom;
  chip_ = std::make_unique<hc11::Chip>(c);
}

// The chip takes the reset with the board's (m_ held by beginReset): the
// reset vector is fetched before pressReset() or start() return, so memory a
// caller sets up afterwards is never mistaken for code to run.
void Board::resetChip(ResetMode mode) {
  std::lock_guard<std::mutex> lk(memM_);
  chip_->reset(mode == ResetMode::Bootstrap ? hc11::Mode::Bootstrap : hc11::Mode::Expanded);
}

void Board::runChip(ResetMode mode) {
  hc11::Chip& chip = *chip_;
  bool hasResetVector;
  {
    std::lock_guard<std::mutex> lk(memM_);
    hasResetVector = mode == ResetMode::Bootstrap || chip.cpu().registers().pc != 0xFFFF;
    if (mode == ResetMode::Bootstrap) chip.step();  // into the boot ROM: "boot-wait" from the start
  }
  // Run mode with nothing at the reset vector: the board's monitor ROM is
  // not something we have, so its stand-in answers instead.
  if (!hasResetVector) return monitor();

  struct Sent {
    uint8_t byte;
    bool isBreak;
    double rate;  // BAUD may change before the slice ends
  };
  std::vector<Sent> sent;  // filled by the SCI while the chip runs
  chip.onTransmit = [&sent, &chip](uint8_t b, bool brk) { sent.push_back({b, brk, chip.sciBaud()}); };
  struct Detach {
    hc11::Chip& c;
    ~Detach() { c.onTransmit = nullptr; }
  } detach{chip};

  const double e = chip.eClockHz();
  double base;
  {
    std::lock_guard<std::mutex> lk(m_);
    base = in_.wireNow(monotonicSeconds());
  }
  const uint64_t baseCycle = chip.cycles();
  auto cycleAt = [&](double wire) {
    return baseCycle + static_cast<uint64_t>(std::max(0.0, (wire - base) * e));
  };
  double lastMarker = -1e9;
  bool pending = false;  // rxChar waits for its stop-bit cycle
  Received rxChar;

  for (;;) {
    jitter();
    uint64_t runTo;
    bool caughtUp;
    {
      std::unique_lock<std::mutex> lk(m_);
      const char* st = chip.bootPhase() == hc11::Chip::BootPhase::WaitFirst  ? "boot-wait"
                       : chip.bootPhase() == hc11::Chip::BootPhase::Download ? "boot-download"
                       : chip.cpu().state() == hc11::RunState::Stopped       ? "cpu-stopped"
                                                                              : "cpu-running";
      const bool idle = chip.bootPhase() == hc11::Chip::BootPhase::WaitFirst || chip.parked();
      if (state_ != st) {
        state_ = st;
        lk.unlock();
        log("# state %s", st);
        cv_.notify_all();
        lk.lock();
      }
      // With --auto-reset a program parked in "bra ." (its exchange complete)
      // is reset like any idle board; one that waits for the host by the
      // rules of a protocol loader's wait (Board::checkSignals).
      checkSignals(idle);
      const double now = monotonicSeconds();
      rate_ = chip.sciBaud();
      const uint64_t target = cycleAt(in_.wireNow(now));
      const uint64_t limit = chip.cycles() + static_cast<uint64_t>(kMaxCatchUp * e);
      runTo = std::min(target, limit);
      if (!pending) {
        // The receiver samples at the rate BAUD has when the start bit
        // comes: the chip must have reached that moment first.
        std::optional<double> edge = in_.nextEdge();
        if (edge && cycleAt(*edge) > chip.cycles()) {
          runTo = std::min(runTo, cycleAt(*edge));
        } else if (edge) {
          Received r;
          double wake = 0;
          if (in_.receive(rate_, now, &r, &wake) == SerialLine::Status::Byte) {
            pending = true;
            rxChar = r;
            if (r.garbled)
              log("chip reads %02X @%.1f (sent %02X @%.1f)%s", r.byte, rate_, r.sentByte, r.sentRate,
                  r.framingError ? " framing error" : "");
          }
        }
      }
      if (pending) runTo = std::min(runTo, cycleAt(rxChar.stopSample));
      caughtUp = runTo == target;
      if (chip.cpu().state() == hc11::RunState::Stopped) {
        // Nothing on this board drives IRQ or XIRQ: only a reset ends a STOP.
        lk.unlock();
        idleForever("cpu-stopped");
      }
    }
    bool quiet;              // the chip waits: nothing happens before quietUntil...
    uint64_t quietUntil = 0;  // ...or a character from the host (whose arrival wakes us)
    {
      std::lock_guard<std::mutex> lk(memM_);
      chip.runUntil(runTo);
      if (pending && chip.cycles() >= cycleAt(rxChar.stopSample)) {
        chip.receive(rxChar.byte, rxChar.framingError);
        pending = false;
      }
      quiet = chip.idle() && !pending;
      if (quiet) quietUntil = chip.nextEvent();
    }
    if (!sent.empty()) {
      {
        std::lock_guard<std::mutex> lk(m_);
        const double now = monotonicSeconds();
        for (const Sent& s : sent) {
          if (s.isBreak) {
            if (now - lastMarker >= kMarkerInterval && !muted_) {
              markerPending_ = true;
              lastMarker = now;
            }
            continue;
          }
          boardBytes_.push_back(s.byte);
          if (muted_) {
            log("# muted: %02X not sent", s.byte);
            continue;
          }
          out_.send(s.byte, s.rate, now);
          lastActivity_ = now;
        }
      }
      sent.clear();
      wakeIo();
    }
    if (caughtUp) {
      std::unique_lock<std::mutex> lk(m_);
      checkSignals(false);
      double wait = kSlice;
      if (quiet) {
        // Sleep through the wait instead of running slices of it.
        double until = base + double(quietUntil - baseCycle) / e;  // wire time of the next event
        if (const std::optional<double> edge = in_.nextEdge()) until = std::min(until, *edge);
        const double now = monotonicSeconds();
        wait = std::clamp(in_.realAt(until, now) - now, kSlice, kLongestQuiet);
      }
      waitFor(lk, wait);
    }
  }
}

}  // namespace boardsim
