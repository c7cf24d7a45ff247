#pragma once
// The thirteen board models as data. Every board tool looks its model up here
// (by the exact, case-sensitive text of the board list) and reads what differs
// between boards from the fields instead of comparing names: the chip, the
// family, how a loader gets running, the port speed, the instructions for the
// user, the loader image per tool, how programming frames address the
// board's memories, where S-record addresses land, and what the user is told
// when programming ends or fails. A text that names no row is a board no tool
// supports.

#include "board/AddressRange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <span>

namespace board {

enum class Family { HC11, HC12 };

// How the target side of a tool gets running (the download paths).
enum class LoaderPath {
  None,            // the tool is not available on this model
  BootstrapHC11,   // reset into bootstrap mode, 0xFF + loader image, answer check
  HC12Bootloader,  // wait for the firmware's "?", send the bootloader, wake it, bus mode
  HC12Utilities,   // utilities already resident: wake them with 0xAA
};

// The loader groups: boards that share their loader images.
enum class LoaderGroup {
  HC11E9,         // 68HC11E9 / E1 boards
  HC711E,         // 68HC711E series
  HC11A,          // 68HC11A series
  HC12A4,         // 68HC12A4 bootloader
  HC12A4Bus,      // 68HC12A4 bootloader with the bus-width choice
  HC12Utilities,  // resident utilities
};

// Where the 16-bit map's fixed Flash windows (0x4000-0x7FFF and 0xC000-0xFFFF)
// lie in the paged image: code linked for them is stored at the window's
// page * 0x10000 + 0x8000 onwards.
struct FixedFlashWindows {
  bool used = false;
  bool s1Only = false;  // only S1 (16-bit address) records are moved
  quint8 lowPage = 0;   // the page behind 0x4000-0x7FFF
  quint8 highPage = 0;  // the page behind 0xC000-0xFFFF

  // The image address of byte `address` of a record of type `recordType`
  // ('1', '2', '3').
  quint32 imageAddress(quint32 address, char recordType) const {
    if (!used || (s1Only && recordType != '1')) return address;
    if (address >= 0x4000 && address <= 0x7FFF) return quint32(lowPage) * 0x10000 + 0x8000 + (address - 0x4000);
    if (address >= 0xC000 && address <= 0xFFFF) return quint32(highPage) * 0x10000 + 0x8000 + (address - 0xC000);
    return address;
  }
  // The first address above `address` at which imageAddress() may jump.
  static quint32 nextEdge(quint32 address) {
    if (address < 0x4000) return 0x4000;
    if (address < 0x8000) return 0x8000;
    if (address < 0xC000) return 0xC000;
    if (address < 0x10000) return 0x10000;
    return 0xFFFFFFFFu;
  }
};

// What Program Memory does about erasing an HC12 board's Flash first.
enum class FlashErase {
  NoQuestion,    // not asked (the A4 bootloader boards, the HC11 boards)
  NotAvailable,  // asked, but the utilities have no erase command: programs without
  PerArray,      // one command per Flash array the file touches (below 0x8000, from 0x8000)
  AllFlash,      // one command erases all Flash
};

// What a tool does to get its target-side program running on one model.
struct LoaderStep {
  LoaderPath path = LoaderPath::None;
  // Port speed the tool sets before a bootstrap download; 0 keeps the speed
  // the port has. (The HC12 paths set 9600 themselves.)
  int baud = 0;
  // Bootstrap and HC12 bootloader: the instructions put into the message
  // window before the download. Utilities: the text of the "HC12 Utilities" box.
  QString instructions;
  // Loader image file name inside the DAT folder, exactly as written
  // (empty for the resident utilities).
  QString image;

  bool available() const { return path != LoaderPath::None; }
};

struct ModelInfo {
  int index = -1;        // position in the board list (the stored "BoardType")
  QString name;          // the board list text
  QString chip;          // target microcontroller
  Family family = Family::HC11;
  QString assembler;     // cross-assembler program name
  LoaderGroup group = LoaderGroup::HC11E9;
  QString programGroup;  // the Program Memory tool's group and setting name: "HC11EX", "HC11A", "HC12A"

  // Bootstrap download details (HC11 only).
  bool downloadsAt9600 = false;   // the boot ROM runs at 9600: no speed change after the image
  bool anyLoaderAnswer = false;   // loader answers 0x00 with any byte (else 0x30 -> 0xCF)
  // HC12 bootloader details.
  bool busWidthChoice = false;    // the user picks the external bus width (second message window)
  QStringList busWidths;          // the choices, index = the bus mode byte sent
  int fixedBusWidth = 0;          // bits of a bus the user does not choose (0: none to speak of)
  bool readAddress32 = false;     // block reads carry 32-bit addresses

  // Program Memory.
  bool pagedFlash = false;        // Flash frames carry the page: image addresses up to 24 bits
  AddressRange eepromWindow;      // HC12: image addresses programmed as EEPROM frames
  quint16 eepromFrameOffset = 0;  // HC12: added to the address of an EEPROM frame
  FlashErase erase = FlashErase::NoQuestion;
  // HC12: the Flash the erase commands clear, in image addresses. PerArray:
  // the array below 0x8000, then the one from 0x8000; AllFlash: every part
  // of the one command's erase.
  QList<AddressRange> flashArrays;
  FixedFlashWindows srecordWindows;  // where S-record addresses in the fixed windows land
  QString checksumFailure;           // a block the target did not confirm
  QString programDone;               // the block walk finished (EPROM, external memory, HC12)
  QString eepromDone;                // HC11: the internal EEPROM finished

  // The target-side program of each tool.
  LoaderStep configure;        // Configure Processor
  LoaderStep read;             // Read Memory
  LoaderStep programEprom;     // Program Memory, on-chip EPROM
  LoaderStep programExternal;  // Program Memory, external memory (all HC12 programming)
  LoaderStep programEeprom;    // Program Memory, internal EEPROM

  bool isHC11() const { return family == Family::HC11; }
  bool isHC12() const { return family == Family::HC12; }
};

// All thirteen models in board-list order.
std::span<const ModelInfo> models();

// The model whose name is exactly `name` (case-sensitive, whole text), or
// nullptr for any other text.
const ModelInfo* findModel(const QString& name);

// The model at board-list index `index`, or nullptr outside 0..12.
const ModelInfo* modelAt(int index);

// Image names and texts shared by several rows or tools.
namespace loaderimages {
inline constexpr const char* kHC12Bootloader = "ldr01.dat";
}

}  // namespace board
