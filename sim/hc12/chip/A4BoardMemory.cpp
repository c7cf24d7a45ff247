#include "sim/hc12/chip/A4BoardMemory.h"

#include <algorithm>

namespace hc12 {

A4BoardMemory::A4BoardMemory(int busWidth, bool pairedDevices, double eClockHz)
    : busWidth_(busWidth == 16 ? 16 : 8), paired_(pairedDevices), rom_(kRomSize, 0xFF) {
  const std::uint32_t perDevice = paired_ ? kEepromSize / 2 : kEepromSize;
  devices_.assign(paired_ ? 2 : 1, PageWriteEeprom(perDevice, eClockHz));
}

void A4BoardMemory::loadRom(const std::uint8_t* data, std::size_t size, std::uint16_t cpuAddress) {
  for (std::size_t i = 0; i < size; ++i) setRomByte(static_cast<std::uint16_t>(cpuAddress + i), data[i]);
}

std::uint8_t A4BoardMemory::eepromByte(std::uint32_t offset) const {
  offset %= kEepromSize;
  return device(offset).peek(deviceOffset(offset));
}

void A4BoardMemory::setEepromByte(std::uint32_t offset, std::uint8_t v) {
  offset %= kEepromSize;
  device(offset).poke(deviceOffset(offset), v);
}

A4BoardMemory::Target A4BoardMemory::decode(ChipSelect cs, std::uint32_t address, bool wide) const {
  if (cs != ChipSelect::Csp0) return Target::None;
  // A width the board is not set for puts the odd bytes on the other lane.
  if (wide != (busWidth_ == 16) && (address & 1)) return Target::None;
  if ((address >> 14) == 0xFF) return Target::Rom;
  if (!(address & 0x200000)) return Target::Eeprom;
  return Target::None;
}

std::uint8_t A4BoardMemory::read(ChipSelect cs, std::uint32_t address, bool wide, std::uint64_t now) {
  switch (decode(cs, address, wide)) {
    case Target::Rom: return rom_[address & (kRomSize - 1)];
    case Target::Eeprom: {
      const std::uint32_t offset = address % kEepromSize;
      return device(offset).read(deviceOffset(offset), now);
    }
    case Target::None: break;
  }
  return 0xFF;
}

void A4BoardMemory::write(ChipSelect cs, std::uint32_t address, std::uint8_t value, bool wide,
                          std::uint64_t now) {
  if (decode(cs, address, wide) != Target::Eeprom || !jumper_) return;
  const std::uint32_t offset = address % kEepromSize;
  device(offset).write(deviceOffset(offset), value, now);
}

std::uint8_t A4BoardMemory::peek(ChipSelect cs, std::uint32_t address, bool wide) const {
  switch (decode(cs, address, wide)) {
    case Target::Rom: return rom_[address & (kRomSize - 1)];
    case Target::Eeprom: return eepromByte(address);
    case Target::None: break;
  }
  return 0xFF;
}

std::uint64_t A4BoardMemory::nextEvent(std::uint64_t now) const {
  std::uint64_t e = kNoEvent;
  for (const PageWriteEeprom& d : devices_) e = std::min(e, d.nextEvent(now));
  return e;
}

}  // namespace hc12
