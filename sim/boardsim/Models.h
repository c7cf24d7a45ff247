#pragma once
// The thirteen board models as the virtual board plays them: chip family,
// clock-derived serial rates, memory map and the HC12 program frame layout.

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

enum class Family {
  Hc11A,        // A series: 256-byte bootstrap download, any answer to the handshake
  Hc11E,        // E series and the HC711E: up to 512 bytes, idle end
  Hc12A4,       // firmware prompts "?", takes the bootloader image
  Hc12Utility,  // resident utilities woken by 0xAA
};

struct Range {
  uint32_t lo = 1, hi = 0;  // inclusive; empty when lo > hi
  bool contains(uint32_t a) const { return a >= lo && a <= hi; }
};

struct Model {
  const char* name;
  const char* chip;
  Family family;
  // HC11 serial rates that the crystal gives: boot ROM default, the rate the
  // boot ROM falls back to when the first byte is not 0xFF, the loaders' and
  // monitor's rate. HC12 boards use 9600 throughout.
  double bootRate;
  double slowRate;
  double workRate;
  // HC11
  int defaultConfig;  // CONFIG register at power-on
  uint32_t ramEnd;    // RAM 0x0000..ramEnd
  bool hasEprom;      // on-chip EPROM 0xD000..0xFFFF while ROMON is set
  // HC12
  Range eeprom;             // EEPROM, in image addresses
  std::vector<Range> flash; // Flash, in image addresses (paged form)
  bool pagedFrames;         // Flash frames carry a page word
  bool fourByteReadAddress; // block read sends 0x00 0x00 before the address
  int eraseWords;           // words after the 0x33 erase command (0: none)
  uint16_t eepromFrameOffset;  // added by the host to EEPROM frame addresses

  bool isHc11() const { return family == Family::Hc11A || family == Family::Hc11E; }
  bool isFlash(uint32_t image) const;
  // The image address that a 16-bit CPU address (with the program page)
  // reaches on this model: the fixed Flash windows of the paged parts map to
  // their pages, the page window to the given page.
  uint32_t cpuToImage(uint16_t address, uint8_t page) const;
};

const Model* findModel(const std::string& name);
const std::vector<Model>& allModels();

}  // namespace boardsim
