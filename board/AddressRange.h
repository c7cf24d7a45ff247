#pragma once
// An inclusive range of target or image addresses. The default range is empty
// (first above last), so that taking the minimum of the firsts and the
// maximum of the lasts collects a range.

#include <QtGlobal>

namespace board {

struct AddressRange {
  quint32 first = 0xFFFFFFFFu;
  quint32 last = 0;

  bool isEmpty() const { return first > last; }
  bool contains(quint32 address) const { return address >= first && address <= last; }
  bool operator==(const AddressRange&) const = default;
};

}  // namespace board
