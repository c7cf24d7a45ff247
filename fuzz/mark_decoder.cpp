// The serial port's decoder of marked input (0xFF 0xFF a data 0xFF, 0xFF 0x00
// 0x00 a break, 0xFF 0x00 c a character with an error): any byte stream, cut
// into reads anywhere, decodes as a plain reading of the whole stream does.

#include "FuzzCheck.h"
#include "comm/MarkDecoder.h"

namespace {

// The whole stream at once; an escape cut off by the end is left undecoded.
comm::RxResult reference(const uint8_t* d, size_t n) {
  comm::RxResult r;
  size_t i = 0;
  while (i < n) {
    if (d[i] != 0xFF) {
      r.data.append(char(d[i++]));
      continue;
    }
    if (i + 1 >= n) break;
    if (d[i + 1] == 0xFF) {
      r.data.append(char(0xFF));
      i += 2;
    } else if (d[i + 1] != 0x00) {
      r.data.append(char(0xFF));
      r.data.append(char(d[i + 1]));
      i += 2;
    } else {
      if (i + 2 >= n) break;
      if (d[i + 2] == 0x00) ++r.markedBreaks;
      else r.data.append(char(d[i + 2]));
      i += 3;
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CpuBudget budget;
  if (size < 1) return 0;
  // The first byte seeds the read lengths (1 to 8 bytes, or all at once).
  unsigned seed = data[0];
  ++data;
  --size;
  comm::MarkDecoder whole, pieces;
  comm::RxResult a, b;
  whole.feed(data, int(size), a);
  for (size_t at = 0; at < size;) {
    const size_t n = seed == 0 ? size : std::min<size_t>(size - at, 1 + (seed & 7));
    seed = seed * 37 + 11;
    pieces.feed(data + at, int(n), b);
    at += n;
  }
  const comm::RxResult r = reference(data, size);
  FUZZ_CHECK(a.data == r.data && a.markedBreaks == r.markedBreaks);
  FUZZ_CHECK(b.data == r.data && b.markedBreaks == r.markedBreaks);
  return 0;
}
