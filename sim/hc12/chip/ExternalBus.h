#pragma once
// What lies outside the 68HC812A4 on its external bus: the board's memories
// and their address decoding. The chip runs every byte access it does not
// serve itself (registers, RAM, EEPROM) out on the bus with the chip select
// it drives and the 22-bit address its pins carry; the board answers. Plain
// C++, no threads: the chip's owner serialises every call.

#include <cstdint>
#include <limits>

namespace hc12 {

// The chip selects of the A4, in their order of priority.
enum class ChipSelect : std::uint8_t { None, Cs0, Cs1, Cs2, Cs3, Csd, Csp0, Csp1 };

inline constexpr std::uint64_t kNoEvent = std::numeric_limits<std::uint64_t>::max();

class ExternalBus {
 public:
  virtual ~ExternalBus() = default;
  // One byte access. `address` is the 22-bit address on ADDR21-ADDR0 (lines
  // the chip does not drive read as 1, as the board's pull-ups make them);
  // `wide` tells whether the chip runs a 16-bit data bus; `now` is the
  // chip's E cycle.
  virtual std::uint8_t read(ChipSelect cs, std::uint32_t address, bool wide, std::uint64_t now) = 0;
  virtual void write(ChipSelect cs, std::uint32_t address, std::uint8_t value, bool wide,
                     std::uint64_t now) = 0;
  // The byte a read would give, without touching anything (tools, tests).
  virtual std::uint8_t peek(ChipSelect cs, std::uint32_t address, bool wide) const = 0;
  // The next E cycle at which something on the board changes by itself (a
  // memory finishing a write cycle), or kNoEvent.
  virtual std::uint64_t nextEvent(std::uint64_t now) const {
    (void)now;
    return kNoEvent;
  }
};

}  // namespace hc12
