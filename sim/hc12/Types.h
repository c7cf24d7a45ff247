#pragma once
// Register file, condition-code bits, vectors, run states and the bus
// interface of the CPU12 core. Plain C++, no Qt: the virtual board links
// this without any of the tool layers.

#include <cstdint>

namespace hc12 {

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

// Vector addresses. The fixed ones sit at the top of memory; the chip's own
// interrupt sources use the vectors from kVectorFirst up to kVectorIrq, and
// a request is named by its vector address (see Cpu::setRequest). Among the
// maskable requests the one with the higher vector address wins, unless the
// chip promotes one (Cpu::setHighestPriority, the HPRIO register).
inline constexpr std::uint16_t kVectorReset = 0xFFFE;
inline constexpr std::uint16_t kVectorClockMonitor = 0xFFFC;
inline constexpr std::uint16_t kVectorCop = 0xFFFA;
inline constexpr std::uint16_t kVectorTrap = 0xFFF8;  // unimplemented opcode (page-2 TRAP)
inline constexpr std::uint16_t kVectorSwi = 0xFFF6;
inline constexpr std::uint16_t kVectorXirq = 0xFFF4;  // masked by X, not by I
inline constexpr std::uint16_t kVectorIrq = 0xFFF2;
inline constexpr std::uint16_t kVectorFirst = 0xFFC0;  // lowest device vector

// True for the addresses setRequest accepts: even, kVectorFirst..kVectorXirq.
constexpr bool isRequestVector(std::uint16_t vector) {
  return vector >= kVectorFirst && vector <= kVectorXirq && (vector & 1) == 0;
}

enum class ResetKind { External, ClockMonitor, Cop };

enum class RunState {
  Running,
  Waiting,     // after WAI: registers stacked, clocks run, waiting for an unmasked interrupt
  Stopped,     // after STOP: clocks stopped until reset, XIRQ or an unmasked interrupt
  Background,  // after BGND: the program gave control to a debugger the core does not have
  Halted,      // the program did something the core does not model; see Cpu::haltReason()
};

// Cycle costs that are not a single instruction's, from the reference
// manual's access details: an interrupt stacks nine bytes and fetches its
// vector ("VSPSSPSsP"); after WAI the stacking is done already and only the
// vector fetch and the refill of the instruction queue remain ("VfPPP").
inline constexpr unsigned kInterruptEntryCycles = 9;
inline constexpr unsigned kWaitWakeCycles = 5;
// RTI that finds an interrupt pending leaves the frame where it is and goes
// straight to the vector ("uUUUUVfPPP") instead of 8 + 9 cycles.
inline constexpr unsigned kRtiToInterruptCycles = 10;
// Oscillator start-up when leaving STOP with the start-up delay enabled
// (4096 E cycles); the chip model sets its own figure.
inline constexpr unsigned kStopRecoveryCycles = 4096;

// What the core reaches memory and devices through. Cpu<B> accepts any class
// with read and write (the optional members are detected at compile time);
// deriving a `final` class from this one lets the compiler call them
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
  // Called when the CPU starts servicing a request (stacking done, vector
  // about to be fetched): where an edge-triggered source clears its latch.
  virtual void interruptTaken(std::uint16_t vector) { (void)vector; }
  // The program page register that CALL saves and loads and RTC restores.
  // The chip owns it (on a paged part it selects what the program window
  // shows); a part without one keeps this plain latch.
  virtual std::uint8_t readPpage() { return ppage_; }
  virtual void writePpage(std::uint8_t value) { ppage_ = value; }

 private:
  std::uint8_t ppage_ = 0;
};

}  // namespace hc12
