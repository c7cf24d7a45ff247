#pragma once
// Register file, condition-code bits, interrupt sources and the bus
// interface of the HC11 CPU core. Plain C++, no Qt: the virtual board links
// this without any of the tool layers.

#include <cstdint>

namespace hc11 {

// Condition code register bits.
namespace ccr {
inline constexpr std::uint8_t C = 0x01;  // carry / borrow
inline constexpr std::uint8_t V = 0x02;  // two's complement overflow
inline constexpr std::uint8_t Z = 0x04;  // zero
inline constexpr std::uint8_t N = 0x08;  // negative
inline constexpr std::uint8_t I = 0x10;  // mask for the maskable interrupts
inline constexpr std::uint8_t H = 0x20;  // half carry (bit 3 to bit 4)
inline constexpr std::uint8_t X = 0x40;  // mask for XIRQ; software can clear it, never set it
inline constexpr std::uint8_t S = 0x80;  // STOP disable
}  // namespace ccr

struct Registers {
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t sp = 0;
  std::uint16_t pc = 0;
  std::uint8_t ccr = ccr::S | ccr::X | ccr::I;

  std::uint16_t d() const { return static_cast<std::uint16_t>(a << 8 | b); }
  void setD(std::uint16_t v) {
    a = static_cast<std::uint8_t>(v >> 8);
    b = static_cast<std::uint8_t>(v);
  }
  bool operator==(const Registers&) const = default;
};

// Interrupt request lines, numbered so that the vector of line n sits at
// offset 0xD6 + 2n of the vector page and a higher number wins when several
// maskable requests are pending (before any promotion, see
// Cpu::setHighestPriority).
enum class Interrupt : std::uint8_t {
  Sci = 0,           // serial communications interface
  Spi,               // serial peripheral interface
  PulseAccInput,     // pulse accumulator input edge
  PulseAccOverflow,  // pulse accumulator overflow
  TimerOverflow,
  Toc5,              // output compare 5 / input capture 4
  Toc4,
  Toc3,
  Toc2,
  Toc1,
  Tic3,
  Tic2,
  Tic1,
  RealTime,          // real-time interrupt
  Irq,               // IRQ pin (and parallel I/O)
  Xirq,              // XIRQ pin: masked by X, not by I
};
inline constexpr int kInterruptCount = 16;

constexpr std::uint32_t interruptBit(Interrupt i) { return 1u << static_cast<unsigned>(i); }

// Low byte of each vector inside the vector page (0xFF normally, 0xBF in the
// special modes where the boot ROM supplies the vectors).
constexpr std::uint8_t vectorOffset(Interrupt i) {
  return static_cast<std::uint8_t>(0xD6 + 2 * static_cast<unsigned>(i));
}
inline constexpr std::uint8_t kVectorSwi = 0xF6;
inline constexpr std::uint8_t kVectorIllegalOpcode = 0xF8;
inline constexpr std::uint8_t kVectorCop = 0xFA;
inline constexpr std::uint8_t kVectorClockMonitor = 0xFC;
inline constexpr std::uint8_t kVectorReset = 0xFE;

enum class ResetKind { External, ClockMonitor, Cop };

enum class RunState {
  Running,
  Waiting,  // after WAI: registers stacked, clocks run, waiting for an unmasked interrupt
  Stopped,  // after STOP: clocks stopped until reset, XIRQ or an unmasked IRQ
};

// Cycle costs that are not a single instruction's. A hardware interrupt
// stacks nine bytes and fetches its vector; after WAI the stacking is done
// already, so only the two cycles of the vector fetch remain (WAI itself
// charges the other 12 of its 14).
inline constexpr unsigned kInterruptEntryCycles = 12;
inline constexpr unsigned kWaitWakeCycles = 2;
inline constexpr unsigned kIllegalOpcodeCycles = 14;
// Oscillator start-up delay when leaving STOP with the OPTION DLY bit set
// (its value after reset); the chip model lowers it when software clears DLY.
inline constexpr unsigned kStopRecoveryCycles = 4064;

// What the core reaches memory and devices through. Cpu<B> accepts any class
// with these member functions (the optional ones are detected at compile
// time); deriving a `final` class from this one lets the compiler call them
// directly. Cpu<Bus> itself (virtual calls) is compiled into the library for
// tools that do not care about speed.
class Bus {
 public:
  virtual ~Bus() = default;
  virtual std::uint8_t read(std::uint16_t address) = 0;
  virtual void write(std::uint16_t address, std::uint8_t value) = 0;
  // Called once per step with the E-clock cycles that step took, after its
  // memory accesses; devices advance their timers by that much.
  virtual void tick(unsigned cycles) { (void)cycles; }
  // Called when the CPU starts servicing a request line (stacking done,
  // vector fetched): where an edge-triggered source clears its latch.
  virtual void interruptTaken(Interrupt source) { (void)source; }
};

}  // namespace hc11
