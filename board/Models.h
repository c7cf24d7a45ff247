#pragma once
// The thirteen board models as data. Every board tool looks its model up here
// (by the exact, case-sensitive text of the board list) and reads what differs
// between boards from the fields instead of comparing names: the chip, the
// family, how a loader gets running, the port speed, the instructions for the
// user and the loader image per tool. A text that names no row is a board no
// tool supports.

#include <QString>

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

// What a tool does to get its target-side program running on one model.
struct LoaderStep {
  LoaderPath path = LoaderPath::None;
  // Port speed the tool sets before a bootstrap download; 0 keeps the speed
  // the port has. (The HC12 paths set 9600 themselves.)
  int baud = 0;
  // Bootstrap: the instructions put into the message window before the
  // download. Utilities: the text of the "HC12 Utilities" box.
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
