#pragma once
// The memory the HALVERN and ISTOWE evaluation boards put on the A4's
// external bus, all of it behind chip select CSP0 (the one the A4 enables
// by itself in the expanded modes):
//
//   ADDR21-14 = 0xFF          board ROM, 16 KB: the resident firmware. The
//                             CPU sees it at 0xC000-0xFFFF (the fixed top of
//                             the program space) and in the program window
//                             with PPAGE 0xFF.
//   ADDR21 = 0                the program-memory socket (U7 on HALVERN, U7/U8
//                             on ISTOWE): 128 KB of page-write EEPROM, seen in
//                             the program window at 0x8000-0xBFFF with PPAGE 0
//                             to 7 (PPAGE 8-0x7F repeat them). Writes reach it
//                             only with the write-enable jumper installed
//                             (U7_SELECT / ROM_SEL jumper 10).
//   anything else             no device: reads 0xFF, writes are lost.
//
// With MXAR clear the A4 leaves ADDR16-21 undriven; the board's pull-ups make
// them ones, so the program window then shows nothing and 0xC000-0xFFFF the
// ROM: a program must drive ADDR16-21 to reach the EEPROM pages.
//
// Bus width: HALVERN is an 8-bit board, one byte-wide device on DATA15-8.
// ISTOWE has two byte-wide devices side by side, the even addresses on
// DATA15-8 and the odd ones on DATA7-0, each with its own 64-byte page
// (a device page covers 128 CPU addresses); its bus switch selects the
// 16-bit wiring or, in its 8-bit setting, steers the odd device onto
// DATA15-8 by ADDR0, so the same byte sits at the same address either way.
// When the chip runs a width the board is not set for, every odd address
// is on the wrong byte lane: it reads 0xFF and a write to it is lost.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/hc12/chip/ExternalBus.h"
#include "sim/hc12/chip/PageWriteEeprom.h"

namespace hc12 {

class A4BoardMemory final : public ExternalBus {
 public:
  static constexpr std::uint32_t kEepromSize = 0x20000;  // program pages 0-7
  static constexpr std::uint32_t kRomSize = 0x4000;
  static constexpr std::uint16_t kRomBase = 0xC000;  // CPU address of the ROM's first byte

  // busWidth: the board's data bus setting (8 or 16); pairedDevices: two
  // byte-wide EEPROMs side by side (ISTOWE) instead of one (HALVERN).
  A4BoardMemory(int busWidth, bool pairedDevices, double eClockHz);

  int busWidth() const { return busWidth_; }
  bool writeJumper() const { return jumper_; }
  void setWriteJumper(bool installed) { jumper_ = installed; }

  // The ROM by CPU address (0xC000-0xFFFF).
  void loadRom(const std::uint8_t* data, std::size_t size, std::uint16_t cpuAddress);
  std::uint8_t romByte(std::uint16_t cpuAddress) const { return rom_[(cpuAddress - kRomBase) % kRomSize]; }
  void setRomByte(std::uint16_t cpuAddress, std::uint8_t v) { rom_[(cpuAddress - kRomBase) % kRomSize] = v; }
  // The EEPROM by program-space offset: page * 0x4000 + window offset.
  std::uint8_t eepromByte(std::uint32_t offset) const;
  void setEepromByte(std::uint32_t offset, std::uint8_t v);

  std::uint8_t read(ChipSelect cs, std::uint32_t address, bool wide, std::uint64_t now) override;
  void write(ChipSelect cs, std::uint32_t address, std::uint8_t value, bool wide, std::uint64_t now) override;
  std::uint8_t peek(ChipSelect cs, std::uint32_t address, bool wide) const override;
  std::uint64_t nextEvent(std::uint64_t now) const override;

 private:
  enum class Target { None, Rom, Eeprom };
  Target decode(ChipSelect cs, std::uint32_t address, bool wide) const;
  PageWriteEeprom& device(std::uint32_t offset) { return devices_[paired_ ? offset & 1 : 0]; }
  const PageWriteEeprom& device(std::uint32_t offset) const { return devices_[paired_ ? offset & 1 : 0]; }
  std::uint32_t deviceOffset(std::uint32_t offset) const { return paired_ ? offset >> 1 : offset; }

  int busWidth_;
  bool paired_;
  bool jumper_ = true;
  std::vector<std::uint8_t> rom_;
  std::vector<PageWriteEeprom> devices_;
};

}  // namespace hc12
