// The S-record reader on any file, once for every address translation the
// models have (none, MARNOCK's, NEVARD's), and a load -> save -> load round
// trip that must give back the same image and range.

#include "FuzzSupport.h"
#include "board/MemoryImage.h"
#include "board/Models.h"
#include "board/SRecordFile.h"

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
    const board::ModelInfo* info = board::findModel(QString::fromLatin1(model));
    FUZZ_CHECK(info != nullptr);
    MemoryImage& image = loaded();
    image.clear();
    SilentUser user;
    board::AddressRange range;
    const board::Outcome result = board::loadSRecordFile(in, image, user, info->srecordWindows, &range);
    // A failure is shown to the user exactly once, as a file problem; a
    // success shows nothing.
    FUZZ_CHECK(result.ok() || result.kind == board::OutcomeKind::FileProblem);
    FUZZ_CHECK(user.messages == (result.ok() ? 0 : 1));
    if (!result.ok() || range.isEmpty()) continue;
    FUZZ_CHECK(range.last <= MemoryImage::LastAddress);
    FUZZ_CHECK(image.defines(range.first) && image.defines(range.last));
    if (range.last - range.first + 1 > kRoundTripLimit) continue;

    FUZZ_CHECK(board::saveSRecordFile(out, image, range, user).ok());
    MemoryImage& again = reloaded();
    again.clear();
    board::AddressRange rangeAgain;
    FUZZ_CHECK(board::loadSRecordFile(out, again, user, {}, &rangeAgain).ok());
    FUZZ_CHECK(user.messages == 0);
    FUZZ_CHECK(rangeAgain == range);
    FUZZ_CHECK(std::memcmp(image.constData() + range.first, again.constData() + range.first,
                           range.last - range.first + 1) == 0);
  }
  return 0;
}
