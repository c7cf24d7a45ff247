#include "MemoryImage.h"

#include <algorithm>
#include <cstring>

namespace board {

namespace {

// Sets bits [first, first + count) of a bit array of 64-bit words.
void setBits(quint64* words, quint32 first, quint32 count) {
  while (count > 0) {
    const quint32 bit = first & 63;
    const quint32 n = std::min<quint32>(count, 64 - bit);
    const quint64 mask = n == 64 ? ~quint64(0) : ((quint64(1) << n) - 1) << bit;
    words[first >> 6] |= mask;
    first += n;
    count -= n;
  }
}

// Whether any of bits [first, first + count) is set.
bool anyBit(const quint64* words, quint32 first, quint32 count) {
  while (count > 0) {
    const quint32 bit = first & 63;
    const quint32 n = std::min<quint32>(count, 64 - bit);
    const quint64 mask = n == 64 ? ~quint64(0) : ((quint64(1) << n) - 1) << bit;
    if (words[first >> 6] & mask) return true;
    first += n;
    count -= n;
  }
  return false;
}

}  // namespace

MemoryImage::MemoryImage()
    : data_(new quint8[Size]), defined_(new quint64[DefinedWords]()), dirty_(((Size - 1) >> DirtyShift) + 1, false) {
  std::memset(data_.get(), Erased, Size);
}

void MemoryImage::clear() {
  if (!anyDirty_) return;
  const quint32 pages = quint32(dirty_.size());
  quint32 p = 0;
  while (p < pages) {
    if (!dirty_[p]) {
      ++p;
      continue;
    }
    // Clear a run of consecutive written pages with one memset.
    quint32 q = p;
    while (q < pages && dirty_[q]) dirty_[q++] = false;
    const quint32 from = p << DirtyShift;
    const quint32 to = std::min<quint32>(q << DirtyShift, Size);
    std::memset(data_.get() + from, Erased, to - from);
    // Pages are whole words of the defined bits (4096 bytes = 64 words).
    const quint32 wordTo = std::min<quint32>((to + 63) / 64, DefinedWords);
    std::memset(defined_.get() + from / 64, 0, (wordTo - from / 64) * sizeof(quint64));
    p = q;
  }
  anyDirty_ = false;
}

void MemoryImage::markWritten(quint32 address, quint32 length) {
  if (length == 0) return;
  const quint32 first = address >> DirtyShift;
  const quint32 last = (address + length - 1) >> DirtyShift;
  for (quint32 p = first; p <= last; ++p) dirty_[p] = true;
  anyDirty_ = true;
  setBits(defined_.get(), address, length);
}

void MemoryImage::set(quint32 address, quint8 value) {
  if (address >= Size) return;
  data_[address] = value;
  markWritten(address, 1);
}

void MemoryImage::write(quint32 address, const quint8* bytes, quint32 length) {
  if (address >= Size || length == 0) return;
  const quint32 n = std::min(length, Size - address);
  std::memcpy(data_.get() + address, bytes, n);
  markWritten(address, n);
}

QByteArray MemoryImage::bytes(quint32 address, quint32 length) const {
  QByteArray out(static_cast<qsizetype>(length), static_cast<char>(Erased));
  if (address < Size) {
    const quint32 n = std::min(length, Size - address);
    std::memcpy(out.data(), data_.get() + address, n);
  }
  return out;
}

quint8* MemoryImage::span(quint32 address, quint32 length) {
  if (!contains(address, length)) return nullptr;
  markWritten(address, length);
  return data_.get() + address;
}

bool MemoryImage::isBlank(quint32 address, quint32 length) const {
  if (address >= Size) return true;
  const quint32 n = std::min(length, Size - address);
  const quint8* p = data_.get() + address;
  return std::all_of(p, p + n, [](quint8 b) { return b == Erased; });
}

bool MemoryImage::definesAny(quint32 address, quint32 length) const {
  if (address >= Size || length == 0) return false;
  if ((address & 63) == 0 && length == 64) return defined_[address >> 6] != 0;
  return anyBit(defined_.get(), address, std::min(length, Size - address));
}

quint8 MemoryImage::sum(quint32 address, quint32 length) const {
  unsigned total = 0;
  quint32 inside = 0;
  if (address < Size) {
    inside = std::min(length, Size - address);
    const quint8* p = data_.get() + address;
    for (quint32 i = 0; i < inside; ++i) total += p[i];
  }
  total += (length - inside) * unsigned(Erased);
  return quint8(total);
}

}  // namespace board
