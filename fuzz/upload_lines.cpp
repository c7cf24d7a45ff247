// The upload's line reader on any file: the pieces put back together are the
// file with its CR LF line ends as LF, no piece is empty or longer than the
// limit, and a piece ends at its line end, at the limit or at the end of the
// file.

#include "FuzzSupport.h"
#include "upload/LineReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CpuBudget budget;
  const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString path = fuzzsupport::writeScratch("upload.txt", content.constData(), size_t(content.size()));
  upload::LineReader reader(path);
  FUZZ_CHECK(reader.open());
  QByteArray joined, piece;
  bool shortPieceBefore = false;  // only the last piece may end otherwise
  while (reader.next(piece)) {
    FUZZ_CHECK(!shortPieceBefore);
    FUZZ_CHECK(!piece.isEmpty() && piece.size() <= upload::LineReader::MaxPiece);
    const qsizetype lf = piece.indexOf('\n');
    FUZZ_CHECK(lf < 0 || lf == piece.size() - 1);
    shortPieceBefore = lf < 0 && piece.size() < upload::LineReader::MaxPiece;
    joined += piece;
  }
  FUZZ_CHECK(!reader.failed());
  QByteArray expected = content;
  expected.replace("\r\n", "\n");
  FUZZ_CHECK(joined == expected);
  return 0;
}
