// The virtual board's receive path with the chip on the simulator. Whatever
// a host sends, at any rate and character format the line can run at, goes
// through the line model into the chip's SCI, as the chip board feeds it: the
// boot ROM takes it as a download and the CPU then runs what arrived; what
// the chip sends goes back over the line model to a host listening at its own
// rate and format. A second form puts the bytes straight into RAM as a
// program and runs it with more bytes arriving at its SCI, which reaches
// every instruction quickly. Time is virtual, so every run is repeatable.

#include "FuzzCheck.h"
#include "sim/boardsim/SerialLine.h"
#include "sim/hc11/chip/Chip.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

using boardsim::CharFormat;
using boardsim::Received;
using boardsim::SerialLine;

namespace {

// Chip time a run may take: enough for a short download and some of the
// program it carries, little enough for thousands of runs a second.
constexpr double kMaxSeconds = 0.025;
constexpr uint64_t kProgramCycles = 12000;

double rateFrom(FuzzedDataProvider& in) {
  static constexpr double kRates[] = {1200, 9600, 7812.5, 1201.9, 9615.4, 300, 19200, 115200};
  if (in.ConsumeBool()) return kRates[in.ConsumeIntegralInRange<size_t>(0, std::size(kRates) - 1)];
  return in.ConsumeFloatingPointInRange(boardsim::kMinRate, boardsim::kMaxRate);
}

CharFormat formatFrom(FuzzedDataProvider& in) {
  CharFormat f;
  if (in.ConsumeBool()) return f;  // 8N1, what nearly everyone sends
  f.dataBits = in.ConsumeIntegralInRange(5, 8);
  f.parity = in.ConsumeBool();
  f.oddParity = in.ConsumeBool();
  f.stopBits = in.ConsumeIntegralInRange(1, 2);
  return f;
}

hc11::ChipConfig chipFrom(FuzzedDataProvider& in) {
  hc11::ChipConfig c;
  c.series = in.ConsumeBool() ? hc11::Series::A : hc11::Series::E;
  c.hasEprom = in.ConsumeBool();
  c.eClockHz = in.ConsumeBool() ? 2000000.0 : 2457600.0;  // 8 MHz or 9.8304 MHz crystals
  c.configCell = in.ConsumeIntegral<uint8_t>();
  if (in.ConsumeBool()) c.extEepromBase = in.ConsumeIntegralInRange<long>(0, 0x8000);
  return c;
}

// The host's side of the board-to-host wire: takes what is complete.
void hostListens(SerialLine& out, double rate, const CharFormat& format, double now) {
  for (int guard = 0; guard < 100000; ++guard) {
    Received r;
    double wake = 0;
    if (out.receive(rate, now, &r, &wake, format) != SerialLine::Status::Byte) return;
  }
  FUZZ_CHECK(!"the board-to-host wire never runs dry");
}

// The download over the line into the boot ROM, then the program it carried.
void overTheLine(FuzzedDataProvider& in) {
  const bool pace = in.ConsumeBool();
  hc11::Chip chip(chipFrom(in));
  double hostRate = rateFrom(in);
  CharFormat hostFormat = formatFrom(in);
  SerialLine toBoard(pace), toHost(pace);
  double now = 1.0;  // virtual real time, seconds
  const double e = chip.eClockHz();
  chip.reset(hc11::Mode::Bootstrap);
  chip.step();
  chip.onTransmit = [&](uint8_t byte, bool isBreak) {
    if (!isBreak) toHost.send(byte, chip.sciBaud(), now);
  };
  const uint64_t baseCycle = chip.cycles();
  const double base = toBoard.wireNow(now);
  auto cycleAt = [&](double wire) { return baseCycle + static_cast<uint64_t>(std::max(0.0, (wire - base) * e)); };
  bool pending = false;
  Received rxChar;

  // Runs the chip up to the wire time of `now`, handing it each character at
  // the cycle its stop bit is sampled (at the rate BAUD has when it starts).
  // Slow rates put long backlogs on an unpaced wire: chip time is capped.
  const uint64_t lastCycle = baseCycle + static_cast<uint64_t>(kMaxSeconds * e) + kProgramCycles;
  auto runToNow = [&] {
    const uint64_t target = std::min(lastCycle, cycleAt(toBoard.wireNow(now)));
    while (chip.cycles() < target && chip.cpu().state() != hc11::RunState::Stopped) {
      uint64_t runTo = target;
      if (!pending) {
        const auto edge = toBoard.nextEdge();
        if (edge && cycleAt(*edge) > chip.cycles()) {
          runTo = std::min(runTo, cycleAt(*edge));
        } else if (edge) {
          double wake = 0;
          if (toBoard.receive(chip.sciBaud(), now, &rxChar, &wake) == SerialLine::Status::Byte) pending = true;
        }
      }
      if (pending) runTo = std::min(runTo, cycleAt(rxChar.stopSample));
      const uint64_t before = chip.cycles();
      chip.runUntil(std::max(runTo, before + 1));
      if (pending && chip.cycles() >= cycleAt(rxChar.stopSample)) {
        chip.receive(rxChar.byte, rxChar.framingError);
        pending = false;
      }
    }
    hostListens(toHost, hostRate, hostFormat, now);
  };

  const double end = now + kMaxSeconds;
  while (in.remaining_bytes() > 0 && now < end) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        hostRate = rateFrom(in);
        hostFormat = formatFrom(in);
        break;
      case 1:
        now += in.ConsumeIntegralInRange(0, 20000) * 1e-6;  // a pause of up to 20 ms
        break;
      default: {
        const auto bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(1, 32));
        for (uint8_t b : bytes) toBoard.send(b, hostRate, now, hostFormat);
        break;
      }
    }
    runToNow();
  }
  now = std::max(now, toBoard.lastEnd()) + double(kProgramCycles) / e;
  runToNow();
}

// The bytes as a program in RAM, started as the boot ROM starts a download,
// with characters reaching its SCI now and then.
void asProgram(FuzzedDataProvider& in) {
  hc11::Chip chip(chipFrom(in));
  chip.reset(in.ConsumeBool() ? hc11::Mode::Bootstrap : hc11::Mode::Expanded);
  const auto image = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, chip.ramSize()));
  for (size_t i = 0; i < image.size(); ++i)
    chip.poke(static_cast<uint16_t>(chip.ramBase() + i), image[i]);
  hc11::Registers& r = chip.cpu().registers();
  r.sp = static_cast<uint16_t>(chip.ramBase() + chip.ramSize() - 1);
  r.x = chip.regBase();
  r.pc = chip.ramBase();
  int sent = 0;
  chip.onTransmit = [&](uint8_t, bool) { ++sent; };
  const uint64_t end = chip.cycles() + kProgramCycles;
  while (chip.cycles() < end) {
    const uint64_t before = chip.cycles();
    chip.runUntil(std::min(end, before + in.ConsumeIntegralInRange<uint64_t>(1, 4000)));
    if (chip.cycles() == before) break;  // stopped for good
    if (in.remaining_bytes() > 0) chip.receive(in.ConsumeIntegral<uint8_t>(), in.ConsumeBool());
  }
  for (unsigned a = 0; a < 0x10000; a += 0x41) chip.peek(static_cast<uint16_t>(a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CpuBudget budget;
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) overTheLine(in);
  else asProgram(in);
  return 0;
}
