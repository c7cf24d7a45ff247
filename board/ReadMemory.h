#pragma once
// Read Memory: copy a range of the target's memory into the memory image,
// 64-byte block by block, through a program running in the target, then
// optionally save the range as S-records and show it in the memory window.
//
// On the line, once the target program runs:
//   HC11 loaders        PC: start word, end word. Per block the loader sends
//                       the block address (each byte echoed back by the PC),
//                       64 data bytes, and waits for an acknowledge 0x00.
//                       The loader chooses the block addresses; the read ends
//                       with the block that ends at the range's end.
//   HC12 A4 bootloader  per block PC: 0x31, 0x00, 0x00, address high, low;
//                       target: 64 data bytes and a checksum byte.
//   resident utilities  per block PC: 0x31, address high, low; target: 64
//                       data bytes and a checksum byte.
// The checksum byte is awaited but its value is not examined.

#include "board/AddressText.h"
#include "board/Outcome.h"

#include <QString>
#include <QtGlobal>

namespace board {

struct ToolContext;
class MemoryImage;

// The values of the "Read Range" dialog. The tool fills the label and the
// texts last confirmed (section "HC11EX", "StartRange" / "EndRange"); the
// dialog gives back what the user confirmed with OK.
struct ReadRangeData {
  QString label;
  QString startText = QStringLiteral("0xE000");
  QString endText = QStringLiteral("0xE200");
  bool saveAsFile = false;         // "Save as a file"
  bool viewInMemoryWindow = true;  // "View in Memory Window"
};

inline constexpr int kReadBlockSize = 64;
inline constexpr int kReadDataTimeoutMs = 10000;

// The memory window's text for [start, end] of the image: one line per 16
// bytes, "AAAA: " then each byte as two upper-case hex digits and a blank,
// one more blank, then the 16 bytes as characters (a byte below 0x20 as ".",
// every other byte as its Latin-1 character), each line ending in CR LF.
// start and end are taken as a read leaves them (start on a 16-byte
// boundary, end at the last byte of a line).
QString hexDumpText(const MemoryImage& image, quint32 start, quint32 end);

// The tool, for every board model of the list. Asks for the range, gets the
// target program running, reads the blocks, then saves and shows as the
// dialog's boxes say. Done when every block of the range was read (and the
// file, if one was chosen, written); otherwise the first failure. Every
// failure has been reported to the user; a data or checksum time-out still
// saves and shows what was read, a Cancel shows and saves nothing.
Outcome readMemory(ToolContext& ctx, const QString& boardModel);

}  // namespace board
