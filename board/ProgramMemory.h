#pragma once
// Program Memory: writes an S-record file into a board's memory and has the
// target confirm every block.
//
//  1. The Program dialog asks for the file and the target memory; the file is
//     laid out in the memory image and its range rounded to whole 256-byte
//     pages.
//  2. The target side starts: an HC11 loader through the bootstrap download,
//     the HC12 A4 bootloader, or the resident utilities of the other HC12
//     boards (which may erase their Flash first).
//  3. Either the HC11 internal-EEPROM byte loop (every byte read back), or the
//     block walk: each 64-byte block the file says something about goes out
//     as a frame (HC12: a command byte and, on paged boards, the page; then
//     the 16-bit address and the data) and the target answers with the
//     complement of the frame's 8-bit sum.
//  4. A completion message tells the user how to put the board back into run
//     mode.
//
// Failures are reported to the user where they happen; the tool then returns
// them.

#include "board/AddressRange.h"
#include "board/Outcome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace board {

struct ToolContext;
struct ModelInfo;
class Link;
class MemoryImage;

// The memory the dialog's radio buttons choose (the stored choice of the
// model's group uses the same numbers).
enum ProgramTarget : int {
  kOnChipEprom = 1,     // "Program On-Chip EPROM": the EPROM of a 68HC711E part
  kExternalMemory = 2,  // "Program External EEPROM": outside the HC11; all HC12 programming
  kInternalEeprom = 3,  // "Program Internal EEPROM": the HC11's 512 bytes at 0xB600
};

// The Program dialog's values. The tool fills them before each showing (the
// history and its first entry, the checked and the enabled choices); the
// dialog hands back the file name and the checked choice.
struct ProgramDialogData {
  QString prompt;        // the label above the file box
  QStringList history;   // the file box's list, most recent first
  QString fileName;      // the file box's text
  int target = kExternalMemory;  // the checked radio button
  bool epromEnabled = true;      // "Program On-Chip EPROM"
  bool externalEnabled = true;   // "Program External EEPROM"
  bool internalEnabled = true;   // "Program Internal EEPROM"
  // Browse: given the box's text, the chosen existing file (full name), or
  // nothing when the user cancelled or named no existing file.
  std::function<std::optional<QString>(const QString& current)> browse;
};

// The settings the tool keeps.
inline QString programChoiceSection() { return QStringLiteral("Globals"); }

// What the Program dialog settled: the memory, and the file's addresses in
// the image rounded to whole 256-byte pages.
struct ProgramSelection {
  int target = kExternalMemory;
  AddressRange range;
};

// Shows the dialog until a file loads (a load failure or a file without data
// offers it again) into the image and stores the chosen target under the
// model's group. Done with *selection set; Cancelled when the user cancelled,
// or NotSupported when the model has no programming ("Memory Programming not
// available for this part").
Outcome selectProgramFile(ToolContext& ctx, const QString& boardModel, MemoryImage& image, ProgramSelection* selection);

// Memory erased in this run (image addresses): it holds 0xFF already.
using ErasedAreas = QList<AddressRange>;

// Whether the walk sends the 64-byte block at `block`. A block the file
// defines no byte of is left alone; so is one whose bytes are all 0xFF when
// the memory behind it was erased in this run. Every other block goes out
// whole: bytes the file leaves out go as 0xFF, and a 0xFF the file sets
// overwrites what the memory held. Costs a look at the image only.
bool blockToSend(const MemoryImage& image, quint32 block, const ErasedAreas& erased);
// How many blocks of `range` the walk sends.
qint64 blocksToSend(const MemoryImage& image, AddressRange range, const ErasedAreas& erased);

// The block walk, once the target program runs: every block of `range` that
// blockToSend names goes out as a frame (HC12: the
// command byte 0x30 or, for the board's EEPROM window, 0x32, and on paged
// boards the page; then the 16-bit address and the data) and must be
// answered with the complement of the frame's 8-bit sum. Progress goes to the
// message window, Cancel is taken after a block. Done when the whole range
// went out; a wrong answer is a VerifyFailed at the block's address.
Outcome programBlocks(Link& link, const ModelInfo& model, const MemoryImage& image, AddressRange range,
                      const ErasedAreas& erased = {});

// The whole tool as the main window's "Program Memory" runs it. Uses the
// context's memory image (a private one when the context has none). Done when
// everything was programmed and verified.
Outcome programMemory(ToolContext& ctx, const QString& boardModel);

}  // namespace board
