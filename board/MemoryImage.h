#pragma once
// The program's one picture of target memory: a byte array indexed by target
// address, 0xFF meaning erased. HC11 and non-paged HC12 memory use the 16-bit
// CPU address; paged HC12 Flash uses page * 0x10000 + window address. The
// extra 256 bytes past 16 MiB let a record that starts just below 16 MiB end
// inside the array. Which part of it a tool works on is the tool's own
// AddressRange, handed on as a parameter.
//
// Beside each byte the image keeps whether it was written since the last
// clear (by a file, or by a read), one bit a byte: a 0xFF the file sets must
// be told from memory the file says nothing about.
//
// Clearing is cheap: writes go through the members below, which note the
// 4 KiB pages they touch, and clear() refills only those pages.

#include <QByteArray>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace board {

class MemoryImage {
 public:
  static constexpr quint32 Size = 0x1000100;       // 16 MiB + 256
  static constexpr quint32 LastAddress = Size - 1;  // 0x10000FF
  static constexpr quint8 Erased = 0xFF;
  static constexpr quint32 BlockSize = 64;   // one programming / read block
  static constexpr quint32 PageSize = 256;   // ranges are rounded to whole pages

  // Allocated once, filled with 0xFF.
  MemoryImage();
  MemoryImage(const MemoryImage&) = delete;
  MemoryImage& operator=(const MemoryImage&) = delete;

  // Every byte back to 0xFF and undefined (only the pages written since the
  // last clear are touched).
  void clear();

  // True when [address, address + length) lies inside the image.
  static bool contains(quint32 address, quint32 length = 1) {
    return address < Size && length <= Size - address;
  }

  // Byte access. Reads outside the image give 0xFF; writes outside are dropped.
  quint8 at(quint32 address) const { return address < Size ? data_[address] : Erased; }
  quint8 operator[](quint32 address) const { return at(address); }
  void set(quint32 address, quint8 value);
  // Copies length bytes to address; the part that falls outside the image is dropped.
  void write(quint32 address, const quint8* bytes, quint32 length);
  void write(quint32 address, const QByteArray& bytes) {
    write(address, reinterpret_cast<const quint8*>(bytes.constData()), quint32(bytes.size()));
  }
  // length bytes from address; bytes outside the image read as 0xFF.
  QByteArray bytes(quint32 address, quint32 length) const;

  // Direct access for a caller that fills [address, address + length) itself
  // (a port read straight into the image). Marks the span written (and
  // defined); nullptr when the span does not lie inside the image.
  quint8* span(quint32 address, quint32 length);
  const quint8* constData() const { return data_.get(); }

  // All bytes of [address, address + length) are 0xFF (outside the image counts as blank).
  bool isBlank(quint32 address, quint32 length = BlockSize) const;
  // Sum modulo 256 of [address, address + length) (outside the image counts as 0xFF).
  quint8 sum(quint32 address, quint32 length = BlockSize) const;

  // Whether the byte was written since the last clear (outside: never).
  bool defines(quint32 address) const {
    return address < Size && (defined_[address >> 6] >> (address & 63) & 1u) != 0;
  }
  // Whether any byte of [address, address + length) was written since the
  // last clear. An aligned 64-byte block costs one word.
  bool definesAny(quint32 address, quint32 length = BlockSize) const;

 private:
  static constexpr quint32 DirtyShift = 12;  // 4 KiB pages
  static constexpr quint32 DefinedWords = (Size + 63) / 64;
  void markWritten(quint32 address, quint32 length);

  std::unique_ptr<quint8[]> data_;
  std::unique_ptr<quint64[]> defined_;  // bit (a & 63) of word a / 64: byte a was written
  std::vector<bool> dirty_;
  bool anyDirty_ = false;
};

}  // namespace board
