#include "AddressText.h"

#include <utility>

namespace board {

std::optional<quint32> parseAddressText(const QString& text, QString* error) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  int base = 10;
  if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
    base = 16;
    i = 2;
  }
  quint64 value = 0;
  bool ok = i < t.size();
  for (; ok && i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    int d = -1;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    if (d < 0) {
      ok = false;
      break;
    }
    value = value * quint64(base) + quint64(d);
    if (value > 0xFFFFFFFFull) ok = false;
  }
  if (!ok) {
    if (error)
      *error = QStringLiteral(
                   "'%1' is not a valid address. Enter a decimal number, or a hexadecimal "
                   "number after 0x (ex: 0xC000).")
                   .arg(text);
    return std::nullopt;
  }
  return quint32(value);
}

ReadRange readRangeFromValues(quint32 first, quint32 second) {
  quint32 start = first & 0xFFFF;
  quint32 end = second & 0xFFFF;
  if (end < start) std::swap(start, end);
  return ReadRange{start & 0xFF00u, end | 0xFFu};
}

std::optional<ReadRange> readRangeFromTexts(const QString& startText, const QString& endText,
                                            QString* error) {
  const auto first = parseAddressText(startText, error);
  if (!first) return std::nullopt;
  const auto second = parseAddressText(endText, error);
  if (!second) return std::nullopt;
  return readRangeFromValues(*first, *second);
}

}  // namespace board
