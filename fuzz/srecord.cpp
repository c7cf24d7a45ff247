// The S-record reader on any file, once for every address translation the
// models have (none, MARNOCK's, NEVARD's), and a load -> save -> load round
// trip that must give back the same image and range.

#include "FuzzSupport.h"
#include "board/Hexlib.h"
#include "board/MemoryImage.h"

#include <cstring>

using board::MemoryImage;
using fuzzsupport::SilentUser;

namespace {

// 16 MiB each: allocated once; clearing refills only the pages written.
MemoryImage& loaded() {
  static MemoryImage image;
  return image;
}
MemoryImage& reloaded() {
  static MemoryImage image;
  return image;
}

// A saved range is written out whole (gaps as 0xFF), so a file with records
// megabytes apart would make a slow input; those only go through the load.
constexpr quint32 kRoundTripLimit = 256 * 1024;

void hexConversions(const uint8_t* data, size_t size) {
  const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
  for (qsizetype pos = -2; pos <= qsizetype(std::min<size_t>(size, 6)) + 1; ++pos) {
    board::hexField(text, pos, board::ByteField);
    board::hexField(text, pos, board::WordField);
  }
  if (size > 0) board::hexDigitValue(char(data[0]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CpuBudget budget;
  hexConversions(data, size);
  const QString in = fuzzsupport::writeScratch("in.s19", reinterpret_cast<const char*>(data), size);
  const QString out = fuzzsupport::scratchPath("out.s19");
  for (const char* model : {"ELSWICK", "MARNOCK", "NEVARD"}) {
    MemoryImage& image = loaded();
    image.clear();
    SilentUser user;
    const int result = board::loadSRecordFile(in, QString::fromLatin1(model), image, user);
    // A failure is shown to the user exactly once; a success shows nothing.
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(user.messages == result);
    if (result != 0 || !image.hasRange()) continue;
    const quint32 start = image.rangeStart, end = image.rangeEnd;
    FUZZ_CHECK(end <= MemoryImage::LastAddress);
    if (end - start + 1 > kRoundTripLimit) continue;

    FUZZ_CHECK(board::saveSRecordFile(out, image, user) == 0);
    MemoryImage& again = reloaded();
    again.clear();
    FUZZ_CHECK(board::loadSRecordFile(out, QStringLiteral("ELSWICK"), again, user) == 0);
    FUZZ_CHECK(user.messages == 0);
    FUZZ_CHECK(again.rangeStart == start && again.rangeEnd == end);
    FUZZ_CHECK(std::memcmp(image.constData() + start, again.constData() + start, end - start + 1) == 0);
  }
  return 0;
}
