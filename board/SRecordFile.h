#pragma once
// Motorola S-record files and the hex conversions they use.
//
// loadSRecordFile lays a file out in the memory image for programming;
// saveSRecordFile writes a range of the image after a read. Both return Done
// or a FileProblem naming the file (and the line to blame), which has been
// reported to the user (caption "ERROR") before they return.

#include "board/Models.h"
#include "board/Outcome.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace board {

class MemoryImage;
class UserInteraction;

// Value of one hex digit. The character counts as a signed 8-bit value and the
// result is taken modulo 65536: '0'..'9' give 0..9, 'A'..'F' and 'a'..'f' give
// 10..15; any other character gives a meaningless value (no error).
quint16 hexDigitValue(char c);

enum HexFieldKind { ByteField = 1, WordField = 2 };

// The number written in hex digits at position pos of text: four digits for a
// word field, two for a byte field, fewer when the text ends sooner (a word
// field with three characters left reads three, one character left reads one).
// Characters past the end of text read as NUL; nothing outside text is read.
quint16 hexField(QByteArrayView text, qsizetype pos, int kind);

// Reads an S-record file into the image (which the caller has cleared) and
// sets *loaded (when given) to the lowest and the highest address stored (an
// empty range when no byte was stored; a record without data counts for
// nothing). S0 is ignored, an
// S7/S8/S9 record ends the load, records may come in any order and overlap.
// Every record's hex digits, length and checksum are checked before it is
// used; a damaged record fails the load naming its line. Bytes in the fixed
// Flash windows 0x4000-0x7FFF and 0xC000-0xFFFF of the 16-bit map are stored
// where `windows` (the board model's) puts them. Lines are read 254 characters
// at a time: a longer line continues as the next.
Outcome loadSRecordFile(const QString& path, MemoryImage& image, UserInteraction& ui,
                        const FixedFlashWindows& windows = {}, AddressRange* loaded = nullptr);

// Writes `range` of the image as S1 records of 32 bytes (upper-case hex, CR LF
// line ends, no header or end record). Addresses above 0xFFFF get S2 (24-bit)
// or S3 (32-bit) records instead, and a range that does not end on a 32-byte
// boundary gets a shorter last record. An empty range writes an empty file.
Outcome saveSRecordFile(const QString& path, const MemoryImage& image, AddressRange range, UserInteraction& ui);

}  // namespace board
