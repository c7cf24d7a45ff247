#include "Models.h"

namespace boardsim {

namespace {

// 8 MHz crystal: E clock 2 MHz, SCI clock 125 kHz before the prescalers.
constexpr double k8MHz = 2000000.0 / 16;
// 9.8304 MHz crystal: E clock 2.4576 MHz.
constexpr double k98MHz = 2457600.0 / 16;

Model hc11(const char* name, const char* chip, Family f, double sci, int config,
           uint32_t ramEnd, bool eprom) {
  Model m{};
  m.name = name;
  m.chip = chip;
  m.family = f;
  m.bootRate = sci / 16;        // BAUD = 0x04
  m.slowRate = sci / (13 * 8);  // BAUD = 0x33
  // Loaders and monitor run at "9600": BAUD = 0x30 on 8 MHz (9615 baud);
  // the 9.8304 MHz board keeps the boot rate, which is already 9600.
  m.workRate = (sci == k98MHz) ? sci / 16 : sci / 13;
  m.defaultConfig = config;
  m.ramEnd = ramEnd;
  m.hasEprom = eprom;
  return m;
}

Model hc12(const char* name, const char* chip, Family f, Range eeprom,
           std::vector<Range> flash, bool paged, int eraseWords, uint16_t eeOffset) {
  Model m{};
  m.name = name;
  m.chip = chip;
  m.family = f;
  m.bootRate = m.slowRate = m.workRate = 9600;
  m.defaultConfig = -1;
  m.eeprom = eeprom;
  m.flash = std::move(flash);
  m.pagedFrames = paged;
  m.fourByteReadAddress = f == Family::Hc12A4;
  m.eraseWords = eraseWords;
  m.eepromFrameOffset = eeOffset;
  return m;
}

std::vector<Range> pages(uint32_t first, uint32_t last) {
  std::vector<Range> r;
  for (uint32_t p = first; p <= last; ++p) r.push_back({p << 16 | 0x8000, p << 16 | 0xBFFF});
  return r;
}

std::vector<Model> build() {
  std::vector<Model> v;
  v.push_back(hc11("BRENVIK", "68HC11E9", Family::Hc11E, k8MHz, 0x0F, 0x01FF, true));
  v.push_back(hc11("CALDOR", "68HC11E1", Family::Hc11E, k8MHz, 0x0D, 0x01FF, false));
  v.push_back(hc11("DUNMERE", "68HC11E1", Family::Hc11E, k8MHz, 0x0D, 0x01FF, false));
  v.push_back(hc11("ELSWICK", "68HC711E series", Family::Hc11E, k98MHz, 0x0F, 0x01FF, true));
  v.push_back(hc11("FARNLEY", "68HC11A series", Family::Hc11A, k8MHz, 0x0D, 0x00FF, false));
  v.push_back(hc11("GARMOND", "68HC11A series", Family::Hc11A, k8MHz, 0x0D, 0x00FF, false));
  // The A4 boards' "Flash" is external memory in the U7 socket: byte-writable.
  v.push_back(hc12("HALVERN", "68HC12A4", Family::Hc12A4, {0x1000, 0x1FFF}, {}, true, 0, 0));
  v.push_back(hc12("ISTOWE", "68HC12A4", Family::Hc12A4, {0x1000, 0x1FFF}, {}, true, 0, 0));
  v.push_back(hc12("JARLOW", "68HC12B series", Family::Hc12Utility, {0x0D00, 0x0FFF},
                   {{0x8000, 0xFFFF}}, false, 1, 0));
  v.push_back(hc12("KELMARSH", "68HC12D60", Family::Hc12Utility, {0x0C00, 0x0FFF},
                   {{0x1000, 0x7FFF}, {0x8000, 0xFFFF}}, false, 1, 0));
  v.push_back(hc12("LORVANE", "68HC912D60", Family::Hc12Utility, {0x0C00, 0x0FFF},
                   {{0x1000, 0x7FFF}, {0x8000, 0xFFFF}}, false, 1, 0));
  v.push_back(hc12("MARNOCK", "68HC912DG128", Family::Hc12Utility, {0x0800, 0x0FFF},
                   pages(0, 7), true, 2, 0));
  v.push_back(hc12("NEVARD", "68HC912DP256", Family::Hc12Utility, {0x0000, 0x0FFF},
                   pages(0x30, 0x3F), true, 2, 0x4000));
  return v;
}

}  // namespace

const std::vector<Model>& allModels() {
  static const std::vector<Model> models = build();
  return models;
}

const Model* findModel(const std::string& name) {
  for (const Model& m : allModels())
    if (name == m.name) return &m;
  return nullptr;
}

bool Model::isFlash(uint32_t image) const {
  for (const Range& r : flash)
    if (r.contains(image)) return true;
  return false;
}

uint32_t Model::cpuToImage(uint16_t address, uint8_t page) const {
  const std::string n = name;
  uint32_t fixedLow = 0, fixedHigh = 0;
  if (n == "MARNOCK") {
    fixedLow = 6;
    fixedHigh = 7;
  } else if (n == "NEVARD") {
    fixedLow = 0x3E;
    fixedHigh = 0x3F;
  } else if (pagedFrames) {  // A4: the page selects external memory banks
    return static_cast<uint32_t>(page) << 16 | address;
  } else {
    return address;
  }
  if (address >= 0x4000 && address <= 0x7FFF) return fixedLow << 16 | (address + 0x4000);
  if (address >= 0xC000) return fixedHigh << 16 | (address - 0x4000);
  if (address >= 0x8000) return static_cast<uint32_t>(page) << 16 | address;
  return address;
}

}  // namespace boardsim
