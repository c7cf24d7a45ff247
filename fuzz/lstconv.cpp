// lstconv's reader and converter on any listing: the reader's buffered,
// word-at-a-time line splitting and tab expansion must give the lines a plain
// character-by-character reading gives, whatever its buffer size, and the
// conversion of those lines must give the same two files.

#include "FuzzCheck.h"
#include "lstconv/ListingConverter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The listing's reading rules, plainly: a raw piece is at most 149
// characters; a line feed among the first 150 ends it (and a CR before the
// line feed is dropped) if what it ends fits; tabs go to the next multiple of 8.
std::vector<std::string> referenceLines(std::string_view in) {
  constexpr size_t limit = lstconv::kRawPieceLimit;
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < in.size()) {
    size_t lf = std::string_view::npos;
    for (size_t i = pos; i < in.size() && i - pos <= limit; ++i)
      if (in[i] == '\n') {
        lf = i;
        break;
      }
    std::string_view raw;
    if (lf != std::string_view::npos) {
      size_t text = lf - pos;
      if (text > 0 && in[lf - 1] == '\r') --text;
      if (text < limit) {
        raw = in.substr(pos, text);
        pos = lf + 1;
      } else {
        raw = in.substr(pos, limit);
        pos += limit;
      }
    } else {
      raw = in.substr(pos, std::min(limit, in.size() - pos));
      pos += raw.size();
    }
    std::string line;
    for (char c : raw) {
      if (c == '\t') line.append(8 - line.size() % 8, ' ');
      else line.push_back(c);
    }
    lines.push_back(line);
  }
  return lines;
}

// Output collected in memory through the converter's own output class.
struct MemoryOutput {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  std::string take() {
    std::fclose(file);
    std::string s(buffer, size);
    std::free(buffer);
    return s;
  }
};

struct Converted {
  std::string pdx, dbg;
};

template <typename Feed>
Converted convert(bool codeBytes, Feed feed) {
  MemoryOutput pdxMem, dbgMem;
  {
    // The smallest buffers, so that full buffers change hands often.
    lstconv::OutputFile pdx(pdxMem.file, lstconv::OutputFile::kMinBuffer);
    lstconv::OutputFile dbg(dbgMem.file, lstconv::OutputFile::kMinBuffer);
    lstconv::Converter converter(pdx, dbg, codeBytes);
    converter.begin("x.DBG");
    feed(converter);
    converter.finish("x.S19");
    FUZZ_CHECK(pdx.flush() && dbg.flush());
  }
  return {pdxMem.take(), dbgMem.take()};
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// readHex against the rule: blanks, then hex digits (the value keeps the low 32 bits).
void hexField(std::string_view field) {
  std::uint32_t value = 0x12345678;
  const bool ok = lstconv::readHex(field, value);
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  std::uint64_t v = 0;
  size_t digits = 0;
  for (; i < field.size() && digitValue(field[i]) >= 0; ++i, ++digits)
    v = (v << 4 | std::uint64_t(digitValue(field[i]))) & 0xFFFFFFFFu;
  FUZZ_CHECK(ok == (digits > 0));
  FUZZ_CHECK(value == (ok ? std::uint32_t(v) : 0x12345678u));
}

// The listing as a file the reader can read (fmemopen takes no empty buffer).
std::FILE* openListing(std::string& buffer) {
  return buffer.empty() ? std::fopen("/dev/null", "rb") : fmemopen(buffer.data(), buffer.size(), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CpuBudget budget;
  if (size < 1) return 0;
  // First byte: the -B switch and the reader's buffer size.
  const bool codeBytes = data[0] & 1;
  const size_t bufferSize = 4 * lstconv::kRawPieceLimit + (data[0] >> 1) * 7;
  const std::string_view listing(reinterpret_cast<const char*>(data + 1), size - 1);

  hexField(listing.substr(0, 12));
  const std::string path(listing.substr(0, 40));
  FUZZ_CHECK(path.starts_with(lstconv::baseName(path)));

  const std::vector<std::string> expected = referenceLines(listing);
  std::string buffer(listing);

  std::vector<std::string> lines;
  std::FILE* in = openListing(buffer);
  FUZZ_CHECK(in != nullptr);
  {
    lstconv::ListingReader reader(in, bufferSize);
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    FUZZ_CHECK(!reader.failed());
  }
  std::fclose(in);
  FUZZ_CHECK(lines == expected);

  // The fast path: the converter pulls the lines from the reader itself.
  in = openListing(buffer);
  FUZZ_CHECK(in != nullptr);
  const Converted fast = convert(codeBytes, [&](lstconv::Converter& c) {
    lstconv::ListingReader reader(in, bufferSize);
    c.takeAll(reader);
  });
  std::fclose(in);
  const Converted plain = convert(codeBytes, [&](lstconv::Converter& c) {
    for (const std::string& l : expected) c.take(l);
  });
  FUZZ_CHECK(fast.pdx == plain.pdx);
  FUZZ_CHECK(fast.dbg == plain.dbg);
  return 0;
}
