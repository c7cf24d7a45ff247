// The address texts of the Read Range dialog and the command line, from any
// characters: compared with a plain reading of the rule (decimal digits, or
// hex digits after 0x; blanks around ignored; at most 0xFFFFFFFF), and the
// read range made of two of them must be whole pages in 16 bits.

#include "FuzzSupport.h"
#include "board/AddressText.h"

#include <charconv>
#include <optional>
#include <string>

namespace {

std::optional<quint32> reference(const QString& text) {
  const QString t = text.trimmed();
  std::string s;
  for (QChar c : t) {
    if (c.unicode() >= 0x80) return std::nullopt;  // no digit outside ASCII counts
    s.push_back(char(c.unicode()));
  }
  int base = 10;
  std::string_view digits = s;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return std::nullopt;
  unsigned long long v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  if (ec != std::errc() || end != digits.data() + digits.size() || v > 0xFFFFFFFFull) return std::nullopt;
  return quint32(v);
}

QString textOf(const uint8_t* data, size_t size, int how) {
  const char* p = reinterpret_cast<const char*>(data);
  switch (how) {
    case 0: return QString::fromUtf8(p, qsizetype(size));
    case 1: return QString::fromLatin1(p, qsizetype(size));
    default: return QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));  // any UTF-16
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CpuBudget budget;
  if (size < 1) return 0;
  const int how = data[0] % 3;
  ++data;
  --size;
  // Two texts, split at the first NUL (the second may be empty).
  size_t cut = 0;
  while (cut < size && data[cut] != 0) ++cut;
  const QString first = textOf(data, cut, how);
  const QString second = cut < size ? textOf(data + cut + 1, size - cut - 1, how) : QString();

  for (const QString* t : {&first, &second}) {
    QString error;
    const auto value = board::parseAddressText(*t, &error);
    FUZZ_CHECK(value == reference(*t));
    FUZZ_CHECK(value.has_value() == error.isEmpty());
    FUZZ_CHECK(value || error.contains(*t));
  }

  QString error;
  const auto range = board::readRangeFromTexts(first, second, &error);
  const auto a = reference(first), b = reference(second);
  FUZZ_CHECK(range.has_value() == (a && b));
  if (range) {
    FUZZ_CHECK(range->start % 0x100 == 0 && range->end % 0x100 == 0xFF);
    FUZZ_CHECK(range->start <= range->end && range->end <= 0xFFFF);
    const quint32 lo = std::min(*a & 0xFFFF, *b & 0xFFFF), hi = std::max(*a & 0xFFFF, *b & 0xFFFF);
    FUZZ_CHECK(range->start <= lo && hi <= range->end);
    FUZZ_CHECK(range->byteCount() == range->blockCount() * 64);
  }
  return 0;
}
