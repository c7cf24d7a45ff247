#include "Models.h"

#include <array>

namespace board {
namespace {

// Instruction pieces shared by several rows.
const QString kPressReset = QStringLiteral("- Press and release the RESET button on the board to begin...");
const QString kModaModb = QStringLiteral("- Make sure MODA and MODB jumpers are installed\n");
const QString kJp1Jp2 = QStringLiteral("- Make sure JP1 and JP2 are installed\n");
const QString kUtilitiesBD = QStringLiteral(
    " - Make sure CONFIG SWITCH 1,2,3 and 4 are ON \n - Press RESET on the board then select OK to begin...");
const QString kUtilitiesBDProgram = QStringLiteral(
    " - Make sure CONFIG SWITCH 1,2,3,4 and 5 (VPP) are ON \n - Press RESET on the board then select OK to begin...");
const QString kUtilitiesDx = QStringLiteral(
    " - Make sure CONFIG SWITCH 1,2 are ON and MODE SWITCH 1,2 are ON\n - Press RESET on the board then select OK to begin...");

// What Program Memory says at the end, by board.
const QString kHc11Failure = QStringLiteral(" Bad Checksum.  Programing Failed.");
const QString kHc12Failure = QStringLiteral(" Bad Checksum");
const QString kVerified = QStringLiteral("Programing complete and verified OK\n\n");
const QString kEepromVerified = QStringLiteral("HC11 EEPROM programing complete and verified OK\n\n");
const QString kUtilitiesDone =
    kVerified + QStringLiteral("If finished programming, remove VPP_EN to protect the micro");

LoaderStep boot(int baud, const QString& instructions, const char* image) {
  return LoaderStep{LoaderPath::BootstrapHC11, baud, instructions, QString::fromLatin1(image)};
}
LoaderStep hc12Bootloader(const QString& instructions) {
  return LoaderStep{LoaderPath::HC12Bootloader, 9600, instructions, QString::fromLatin1(loaderimages::kHC12Bootloader)};
}
LoaderStep utilities(const QString& text) { return LoaderStep{LoaderPath::HC12Utilities, 9600, text, QString()}; }

// HC11 rows. The E9 and A-series boards download at 1200 baud (their boot ROM
// is switched there by the garbled 0xFF) and talk to the loader at 9600;
// ELSWICK's boot ROM runs at 9600 and never changes speed.
ModelInfo hc11(int index, const char* name, const char* chip, LoaderGroup group, const char* programGroup) {
  ModelInfo m;
  m.index = index;
  m.name = QString::fromLatin1(name);
  m.chip = QString::fromLatin1(chip);
  m.family = Family::HC11;
  m.assembler = QStringLiteral("as11");
  m.group = group;
  m.programGroup = QString::fromLatin1(programGroup);
  m.downloadsAt9600 = group == LoaderGroup::HC711E;
  m.anyLoaderAnswer = group == LoaderGroup::HC11A;
  m.checksumFailure = kHc11Failure;
  // How to put the board back into run mode, by its mode jumpers or switches.
  if (group == LoaderGroup::HC711E) {
    const QString switches =
        QStringLiteral("If you are finished programming, return the Mode Switches to normal (default ALL OFF)");
    m.programDone = QStringLiteral("Code memory programing complete and verified OK\n\n") + switches;
    m.eepromDone = kEepromVerified + switches;
  } else if (m.programGroup == QLatin1String("HC11A")) {
    m.programDone = kVerified + QStringLiteral("If finished programming, remove JP1 and JP2 to return to run mode.");
    m.eepromDone =
        kEepromVerified + QStringLiteral("If you are finished programming, remove JP1 and JP2 to return to run mode.");
  } else {
    m.programDone = kVerified + QStringLiteral(
                                    "If finished programming, remove MODA and MODB to return to run mode "
                                    "and WRITE_EN to protect memory.");
    m.eepromDone = kEepromVerified +
                   QStringLiteral("If you are finished programming, remove MODA and MODB to return to run mode.");
  }
  return m;
}

// HC12 rows: the EEPROM window of the image (programmed with its own frame
// command) and whether Flash frames carry the page.
ModelInfo hc12(int index, const char* name, const char* chip, LoaderGroup group, AddressRange eeprom, bool pagedFlash) {
  ModelInfo m;
  m.index = index;
  m.name = QString::fromLatin1(name);
  m.chip = QString::fromLatin1(chip);
  m.family = Family::HC12;
  m.assembler = QStringLiteral("as12");
  m.group = group;
  m.programGroup = QStringLiteral("HC12A");
  m.busWidthChoice = group == LoaderGroup::HC12A4Bus;
  m.readAddress32 = group == LoaderGroup::HC12A4 || group == LoaderGroup::HC12A4Bus;
  m.eepromWindow = eeprom;
  m.pagedFlash = pagedFlash;
  m.checksumFailure = kHc12Failure;
  m.programDone = kUtilitiesDone;
  return m;
}

std::array<ModelInfo, 13> buildTable() {
  std::array<ModelInfo, 13> t;

  // 0 BRENVIK
  {
    ModelInfo m = hc11(0, "BRENVIK", "68HC11E9", LoaderGroup::HC11E9, "HC11EX");
    m.configure = boot(1200, kModaModb + kPressReset, "LDR04.DAT");
    m.read = boot(1200, kModaModb + kPressReset, "LDR06.DAT");
    m.programEprom = boot(1200,
                          QStringLiteral(" - Make sure MODA and MODB jumpers are installed\n"
                                         " - The ROMON configuration bit should be Enabled\n\n"
                                         " - Press and release the RESET button on the board to begin..."),
                          "LDR08.DAT");
    m.programExternal = boot(1200,
                             QStringLiteral("- Make sure MODA and MODB jumpers are installed\n"
                                            "- Make sure the WRITE_EN jumper is installed\n"
                                            "- The ROMON configuration bit should be Disabled\n") +
                                 kPressReset,
                             "LDR11.DAT");
    m.programEeprom = boot(1200, kModaModb + kPressReset, "LDR14.DAT");
    t[0] = m;
  }
  // 1 CALDOR, 2 DUNMERE: the E9 loader set on 68HC11E1 boards; they differ
  // only in the jumpers that enable writes to external memory.
  {
    ModelInfo m = hc11(1, "CALDOR", "68HC11E1", LoaderGroup::HC11E9, "HC11A");
    m.configure = boot(1200, kJp1Jp2 + kPressReset, "LDR04.DAT");
    m.read = boot(1200, kJp1Jp2 + kPressReset, "LDR06.DAT");
    m.programExternal = boot(1200,
                             QStringLiteral("- Make sure JP1, JP2 and JP10 are installed\n"
                                            "- The ROMON configuration bit should be Disabled\n") +
                                 kPressReset,
                             "LDR11.DAT");
    m.programEeprom = boot(1200, kJp1Jp2 + kPressReset, "LDR14.DAT");
    t[1] = m;

    ModelInfo d = m;
    d.index = 2;
    d.name = QStringLiteral("DUNMERE");
    d.programExternal = boot(1200,
                             QStringLiteral("- Make sure JP1, JP2 and JP6 are installed\n"
                                            "- The ROMON configuration bit should be Disabled\n") +
                                 kPressReset,
                             "LDR11.DAT");
    t[2] = d;
  }
  // 3 ELSWICK
  {
    ModelInfo m = hc11(3, "ELSWICK", "68HC711E series", LoaderGroup::HC711E, "HC11EX");
    m.configure = boot(9600, QStringLiteral("- Make sure Mode Switches 1 & 2 are ON\n") + kPressReset, "LDR02.DAT");
    m.read = boot(9600,
                  QStringLiteral(" - Make sure Mode Switches 1 & 2 are ON \n"
                                 " - Press and release the RESET button on the board to begin..."),
                  "LDR07.DAT");
    m.programEprom = boot(0,
                          QStringLiteral(" - Make sure Mode Switches 1,2,7 and 8 are all ON\n"
                                         " - The ROMON configuration bit should be Enabled\n\n"
                                         " - Press and release the RESET button on the board to begin..."),
                          "LDR08.DAT");
    m.programExternal = boot(9600,
                             QStringLiteral("- Make sure Mode Switches 1, 2 and 3 are ON\n"
                                            "- The ROMON configuration bit should be Disabled\n\n"
                                            "- Press and release the RESET button on the board to begin..."),
                             "LDR09.DAT");
    m.programEeprom = boot(0,
                           QStringLiteral("- Make sure Mode Switches 1 & 2 are ON\n"
                                          "- The EEON configuration bit should be Enabled\n"
                                          "- Press and release the RESET button on the board to begin...\n\n"
                                          "WARNING:\nThis will erase the current contents of the HC11 EEPROM"),
                           "LDR12.DAT");
    t[3] = m;
  }
  // 4 FARNLEY, 5 GARMOND: the A-series loader set.
  {
    ModelInfo m = hc11(4, "FARNLEY", "68HC11A series", LoaderGroup::HC11A, "HC11A");
    m.configure = boot(1200, kJp1Jp2 + kPressReset, "LDR03.DAT");
    m.read = boot(1200, kJp1Jp2 + kPressReset, "LDR05.DAT");
    m.programExternal = boot(1200,
                             QStringLiteral("- Make sure JP1, JP2 and JP10 are installed\n"
                                            "- The ROMON configuration bit should be Disabled\n") +
                                 kPressReset,
                             "LDR10.DAT");
    m.programEeprom = boot(1200, kJp1Jp2 + kPressReset, "LDR13.DAT");
    t[4] = m;

    ModelInfo g = m;
    g.index = 5;
    g.name = QStringLiteral("GARMOND");
    t[5] = g;
  }
  // 6 HALVERN, 7 ISTOWE: the A4 bootloader; ISTOWE lets the user choose the bus width.
  {
    ModelInfo m = hc12(6, "HALVERN", "68HC12A4", LoaderGroup::HC12A4, {0x1000, 0x1FFF}, true);
    m.read = m.programExternal =
        hc12Bootloader(QStringLiteral(" - Make sure MODA jumper is ON\n"
                                      " - Install U7_SELECT jumper 10 if programming\n"
                                      " - Press and release the RESET button on the board to begin..."));
    m.fixedBusWidth = 8;
    m.checksumFailure = QStringLiteral(" Bad Checksum.\n  Verify U7_SELECT Jumper 10 is installed.");
    m.programDone = kVerified + QStringLiteral(
                                    "If finished programming, remove MODA and U7_SELCT 10 to return to run "
                                    "mode and protect EEPROM");
    t[6] = m;
  }
  {
    ModelInfo m = hc12(7, "ISTOWE", "68HC12A4", LoaderGroup::HC12A4Bus, {0x1000, 0x1FFF}, true);
    m.read = m.programExternal =
        hc12Bootloader(QStringLiteral(" - Set the MODE SWITCH to Program Mode - all ON except:\n"
                                      "     16-bit: 3,5 off\n"
                                      "      8-bit: 5 off\n"
                                      " - Install ROM_SEL jumper 10 if programming\n\n"
                                      " - Press and release the RESET button on the board to begin..."));
    m.busWidths = {QStringLiteral("8-bit, Narrow Mode"), QStringLiteral("16-bit, Wide Mode")};
    m.checksumFailure = QStringLiteral(" Bad Checksum.\n  Verify ROM_SEL Jumper 10 is installed.");
    m.programDone = kVerified + QStringLiteral("If finished programming, return MODE SWITCHES to normal mode (off)");
    t[7] = m;
  }
  // 8..12: resident utilities.
  {
    struct Row {
      int index;
      const char* name;
      const char* chip;
      const QString* readText;
      const QString* programText;
      AddressRange eeprom;
      bool pagedFlash;
      FlashErase erase;
    };
    const Row rows[] = {
        {8,
         "JARLOW",
         "68HC12B series",
         &kUtilitiesBD,
         &kUtilitiesBDProgram,
         {0x0D00, 0x0FFF},
         false,
         FlashErase::NotAvailable},
        {9,
         "KELMARSH",
         "68HC12D60",
         &kUtilitiesBD,
         &kUtilitiesBDProgram,
         {0x0C00, 0x0FFF},
         false,
         FlashErase::PerArray},
        {10, "LORVANE", "68HC912D60", &kUtilitiesDx, &kUtilitiesDx, {0x0C00, 0x0FFF}, false, FlashErase::PerArray},
        {11, "MARNOCK", "68HC912DG128", &kUtilitiesDx, &kUtilitiesDx, {0x0800, 0x0FFF}, true, FlashErase::AllFlash},
        {12, "NEVARD", "68HC912DP256", &kUtilitiesDx, &kUtilitiesDx, {0x0000, 0x0FFF}, true, FlashErase::AllFlash},
    };
    for (const Row& r : rows) {
      ModelInfo m = hc12(r.index, r.name, r.chip, LoaderGroup::HC12Utilities, r.eeprom, r.pagedFlash);
      m.read = utilities(*r.readText);
      m.programExternal = utilities(*r.programText);
      m.erase = r.erase;
      t[r.index] = m;
    }
    // The D60 parts: two Flash arrays, each erased by its own command.
    for (int i : {9, 10}) t[i].flashArrays = {{0x1000, 0x7FFF}, {0x8000, 0xFFFF}};
    // The paged parts erase all their Flash pages (16 KiB each, seen through
    // the window 0x8000-0xBFFF): pages 0-7 of the DG128, 0x30-0x3F of the DP256.
    auto pages = [](quint32 firstPage, quint32 lastPage) {
      QList<AddressRange> list;
      for (quint32 p = firstPage; p <= lastPage; ++p) list.append({p << 16 | 0x8000, p << 16 | 0xBFFF});
      return list;
    };
    t[11].flashArrays = pages(0x00, 0x07);
    t[12].flashArrays = pages(0x30, 0x3F);
    // Code linked for the fixed Flash windows lives on the last two pages:
    // every data record is moved on MARNOCK, only S1 records on NEVARD.
    t[11].srecordWindows = {true, false, 0x06, 0x07};
    // NEVARD's EEPROM answers 0x4000 above the image's window.
    t[12].srecordWindows = {true, true, 0x3E, 0x3F};
    t[12].eepromFrameOffset = 0x4000;
  }
  return t;
}

const std::array<ModelInfo, 13>& table() {
  static const std::array<ModelInfo, 13> t = buildTable();
  return t;
}

}  // namespace

std::span<const ModelInfo> models() { return table(); }

const ModelInfo* findModel(const QString& name) {
  for (const ModelInfo& m : table()) {
    if (m.name == name) return &m;  // QString == is exact and case-sensitive
  }
  return nullptr;
}

const ModelInfo* modelAt(int index) {
  if (index < 0 || index >= int(table().size())) return nullptr;
  return &table()[size_t(index)];
}

}  // namespace board
