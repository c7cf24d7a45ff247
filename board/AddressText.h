#pragma once
// Address texts typed into the Read Range dialog (or given to the command-line
// tool) and the rules that turn two of them into a read range.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace board {

// Decimal digits, or hexadecimal digits after "0x" / "0X"; blanks around the
// text are ignored. A leading 0 is still decimal (not octal). Values up to
// 0xFFFFFFFF. Anything else gives nothing and, when error is given, a message
// that names the text.
std::optional<quint32> parseAddressText(const QString& text, QString* error = nullptr);

// A read range: whole 256-byte pages inside the 16-bit address space.
struct ReadRange {
  quint32 start = 0;  // a multiple of 0x100
  quint32 end = 0;    // inclusive, ends in 0xFF

  quint32 byteCount() const { return end - start + 1; }
  quint32 blockCount() const { return byteCount() / 64; }   // 64-byte read blocks
  quint32 lineCount() const { return byteCount() / 16; }    // memory window lines
  quint32 recordCount() const { return byteCount() / 32; }  // S-records of a saved file
  // The block starting at blockStart is the last one of the range.
  bool isLastBlock(quint32 blockStart) const { return blockStart + 63 == end; }
  // The block after blockStart, stepping in 16 bits (after 0xFFC0 comes 0x0000).
  static quint32 nextBlock(quint32 blockStart) { return (blockStart + 64) & 0xFFFF; }
};

// Keeps the low 16 bits of each value, puts them in order, and widens the range
// to whole pages: the start's low 8 bits cleared, the end's low 8 bits set.
ReadRange readRangeFromValues(quint32 first, quint32 second);

// Both texts converted as parseAddressText does, then readRangeFromValues.
// Nothing (with the message of the first text that does not convert) on error.
std::optional<ReadRange> readRangeFromTexts(const QString& startText, const QString& endText,
                                            QString* error = nullptr);

}  // namespace board
