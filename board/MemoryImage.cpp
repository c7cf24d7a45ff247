#include "MemoryImage.h"

#include <algorithm>
#include <cstring>

namespace board {

MemoryImage::MemoryImage()
    : data_(new quint8[Size]), dirty_(((Size - 1) >> DirtyShift) + 1, false) {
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
