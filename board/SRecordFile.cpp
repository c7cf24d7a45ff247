#include "SRecordFile.h"

#include "Interaction.h"
#include "MemoryImage.h"
#include "Models.h"
#include "comm/LocalFile.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace board {

quint16 hexDigitValue(char c) {
  const int v = static_cast<signed char>(c);
  if (v >= 0x30 && v <= 0x39) return quint16(v - 0x30);
  if (v >= 0x41 && v <= 0x46) return quint16(v - 0x37);
  return quint16(v - 0x57);  // 'a'..'f' give 10..15; other characters wrap modulo 65536
}

quint16 hexField(QByteArrayView text, qsizetype pos, int kind) {
  const qsizetype n = text.size() - pos;
  auto d = [&](qsizetype i) -> unsigned {
    const qsizetype at = pos + i;
    return hexDigitValue(at >= 0 && at < text.size() ? text[at] : '\0');
  };
  unsigned v;
  if (kind == WordField && n >= 4)
    v = d(0) * 0x1000 + d(1) * 0x100 + d(2) * 0x10 + d(3);
  else if (kind == WordField && n == 3)
    v = d(0) * 0x100 + d(1) * 0x10 + d(2);
  else if (n >= 2)
    v = d(0) * 0x10 + d(1);
  else
    v = d(0);
  return quint16(v);
}

namespace {

const QString kError = QStringLiteral("ERROR");

// Hex digit values for validation: -1 for a character that is not a hex digit.
constexpr std::array<qint8, 256> makeHexTable() {
  std::array<qint8, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[c] = qint8(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = qint8(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = qint8(c - 'a' + 10);
  return t;
}
constexpr std::array<qint8, 256> kHex = makeHexTable();

// Hands out a file's lines the way a 255-byte line buffer reads them: at most
// 254 characters a read, a CR LF line end counting as one character. A line of
// up to 253 characters comes whole (without its line end); a longer one comes
// in pieces of 254 characters, the rest following as the next piece. Reads the
// file in large chunks so that a big file costs one pass.
class LineReader {
 public:
  explicit LineReader(QFile& file) : file_(file) {}

  // The next piece, without its line end; false at the end of the file.
  // endsLine tells whether a line end followed the piece.
  bool next(QByteArrayView& piece, bool& endsLine) {
    fill();
    if (pos_ >= buf_.size()) return false;
    const char* raw = buf_.constData();
    const qsizetype end = buf_.size();
    qsizetype i = pos_;
    int count = 0;
    endsLine = false;
    qsizetype contentEnd = -1;
    while (count < MaxChars && i < end) {
      if (raw[i] == '\n') {
        contentEnd = i;
        i += 1;
        endsLine = true;
        break;
      }
      if (raw[i] == '\r' && i + 1 < end && raw[i + 1] == '\n') {
        contentEnd = i;
        i += 2;
        endsLine = true;
        break;
      }
      ++i;
      ++count;
    }
    if (contentEnd < 0) contentEnd = i;
    piece = QByteArrayView(raw + pos_, contentEnd - pos_);
    pos_ = i;
    return true;
  }

  bool failed() const { return failed_; }

 private:
  static constexpr int MaxChars = 254;
  static constexpr qsizetype Lookahead = MaxChars + 3;  // a full piece and a CR LF
  static constexpr qsizetype Chunk = 64 * 1024;

  // Reads into the one buffer, whose room stays allocated from read to read.
  void fill() {
    if (eof_ || buf_.size() - pos_ >= Lookahead) return;
    buf_.remove(0, pos_);
    pos_ = 0;
    while (!eof_ && buf_.size() < Lookahead) {
      const qsizetype had = buf_.size();
      buf_.resize(had + Chunk);
      const qint64 got = file_.read(buf_.data() + had, Chunk);
      buf_.resize(had + qsizetype(std::max<qint64>(got, 0)));
      if (got <= 0) {
        eof_ = true;
        failed_ = got < 0 || file_.error() != QFileDevice::NoError;
      }
    }
  }

  QFile& file_;
  QByteArray buf_;
  qsizetype pos_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

// Which record of which line the reader does not take, and which it takes.
QString unsupportedRecord(char type, int lineNo) {
  if (type == '\0') return QStringLiteral("Line %1 holds no record type after the \"S\".").arg(lineNo);
  const bool printable = type > ' ' && type < 0x7F;
  QString what = printable ? QStringLiteral("an S%1 record").arg(QLatin1Char(type))
                           : QStringLiteral("a record of type 0x%1").arg(quint8(type), 2, 16, QLatin1Char('0'));
  if (type == '5' || type == '6') what += QStringLiteral(" (a count of the data records)");
  return QStringLiteral("Line %1 is %2; only S0, S1, S2, S3, S7, S8 and S9 records are read.").arg(lineNo).arg(what);
}

}  // namespace

Outcome loadSRecordFile(const QString& path, MemoryImage& image, UserInteraction& ui, const FixedFlashWindows& windows,
                        AddressRange* loaded) {
  AddressRange scratch;
  AddressRange& range = loaded ? *loaded : scratch;
  range = AddressRange();
  int lineNo = 0;
  auto fail = [&](const QString& text) {
    return report(
        ui, Outcome::failure(OutcomeKind::FileProblem, ToolStep::ProgramFile, {text, kError}).inFile(path, lineNo));
  };
  const QString notValid = QStringLiteral("This is not a valid S-Record formatted file");
  const QString notSupported = QStringLiteral("This is not a supported S-Record format");
  const QString tooLarge = QStringLiteral("Address in file to be programmed too large.");
  const QString cannotOpen = QStringLiteral("Cannot Open File");

  QFile file;
  if (QString why; !comm::openRegularFileForReading(file, path, &why))
    return fail(cannotOpen + u'\n' + comm::fileProblem(path, why));

  LineReader reader(file);
  QByteArrayView piece;
  bool endsLine = false;
  bool lastEnded = true;  // the piece before ended its line (none before the first)
  int nextLineNo = 1;
  std::array<quint8, 256> data{};

  while (reader.next(piece, endsLine)) {
    const bool continuation = !lastEnded;  // the last piece was a line's first 254 characters
    lastEnded = endsLine;
    lineNo = nextLineNo;
    if (endsLine) ++nextLineNo;
    auto damaged = [&](const char* what) {
      return fail(QStringLiteral("%1: %2 in line %3").arg(notValid, QLatin1String(what)).arg(lineNo));
    };

    if (piece.isEmpty() || piece[0] != 'S')
      return fail((continuation ? QStringLiteral("%1\nLine %2 is longer than 253 characters.")
                                : QStringLiteral("%1\nLine %2 does not begin with \"S\"."))
                      .arg(notValid)
                      .arg(lineNo));
    const char type = piece.size() > 1 ? piece[1] : '\0';
    int addressBytes;
    switch (type) {
      case '0': case '1': case '9': addressBytes = 2; break;
      case '2': case '8': addressBytes = 3; break;
      case '3': case '7': addressBytes = 4; break;
      default: return fail(QStringLiteral("%1\n%2").arg(notSupported, unsupportedRecord(type, lineNo)));
    }

    // A record must be whole and undamaged before anything of it is used:
    // count digits, address, data and checksum, then nothing but blanks.
    QByteArrayView rec = piece;
    while (!rec.isEmpty() && (rec.back() == ' ' || rec.back() == '\t' || rec.back() == '\r'))
      rec.chop(1);
    if (rec.size() < 4) return damaged("record shorter than its count");
    const auto digit = [&](qsizetype i) { return kHex[static_cast<unsigned char>(rec[i])]; };
    if (digit(2) < 0 || digit(3) < 0) return damaged("bad hex digit");
    const int count = digit(2) * 16 + digit(3);
    if (count < addressBytes + 1) return damaged("count too small for its address");
    const qsizetype needed = 4 + 2 * qsizetype(count);
    if (rec.size() < needed) return damaged("record shorter than its count");
    if (rec.size() > needed) return damaged("record longer than its count");
    unsigned sum = unsigned(count);
    quint32 address = 0;
    const int n = count - addressBytes - 1;  // data bytes; at most 125 in a 254-character piece
    for (int k = 0; k < count; ++k) {
      const int hi = digit(4 + 2 * k), lo = digit(5 + 2 * k);
      if (hi < 0 || lo < 0) return damaged("bad hex digit");
      const unsigned b = unsigned(hi * 16 + lo);
      sum += b;
      if (k < addressBytes)
        address = (address << 8) | b;
      else if (k < addressBytes + n)
        data[size_t(k - addressBytes)] = quint8(b);
    }
    if ((sum & 0xFF) != 0xFF) return damaged("checksum error");

    if (type == '7' || type == '8' || type == '9') return Outcome::done();  // nothing after an end record is read
    if (type == '0') continue;

    // The limit applies to the address as written, before any translation.
    if (address > MemoryImage::Size || (n > 0 && quint64(address) + quint64(n) - 1 > MemoryImage::LastAddress))
      return fail(tooLarge);

    // A record without data stores nothing, so it defines no part of the range
    // either (at 0x0000 it would otherwise pass for one byte to program).
    if (n == 0) continue;
    // Translate window by window, so that a record running across a window edge
    // puts each byte where that byte belongs.
    int i = 0;
    while (i < n) {
      const quint32 from = address + quint32(i);
      const int len = int(std::min<quint64>(quint64(n - i), quint64(FixedFlashWindows::nextEdge(from)) - from));
      const quint32 at = windows.imageAddress(from, type);
      image.write(at, data.data() + i, quint32(len));
      range.first = std::min(range.first, at);
      range.last = std::max(range.last, at + quint32(len) - 1);
      i += len;
    }
  }
  if (reader.failed()) {
    lineNo = 0;
    return fail(cannotOpen + u'\n' + comm::fileProblem(path, file.errorString()));
  }
  return Outcome::done();
}

Outcome saveSRecordFile(const QString& path, const MemoryImage& image, AddressRange range, UserInteraction& ui) {
  auto fail = [&](const QString& text) {
    return report(ui, Outcome::failure(OutcomeKind::FileProblem, ToolStep::SavedFile, {text, kError}).inFile(path));
  };
  QFile file;
  if (QString why; !comm::openFileForWriting(file, path, &why))
    return fail(QStringLiteral("Cannot Create File\n") + comm::fileProblem(path, why));
  static const char digits[] = "0123456789ABCDEF";
  QByteArray out;
  bool written = true;
  auto flushOut = [&] {
    written = written && file.write(out) == out.size();
    out.clear();
  };
  const quint64 first = range.first;
  const quint64 last = range.last;
  for (quint64 at = first; at <= last; at += 32) {
    const quint64 end = std::min(last, at + 31);
    const int n = int(end - at + 1);
    // S1 for 16-bit addresses (all a read produces); wider ones need S2 or S3.
    const int addressBytes = end <= 0xFFFF ? 2 : end <= 0xFFFFFF ? 3 : 4;
    const int count = addressBytes + n + 1;
    unsigned sum = 0;
    auto put = [&](unsigned b) {
      out.append(digits[(b >> 4) & 0xF]);
      out.append(digits[b & 0xF]);
      sum += b;
    };
    out.append('S');
    out.append(char('1' + addressBytes - 2));
    put(unsigned(count));
    for (int k = addressBytes - 1; k >= 0; --k) put(unsigned(at >> (8 * k)) & 0xFF);
    for (int k = 0; k < n; ++k) put(image.at(quint32(at + quint64(k))));
    const unsigned checksum = ~sum & 0xFF;
    out.append(digits[checksum >> 4]);
    out.append(digits[checksum & 0xF]);
    out.append("\r\n");
    if (out.size() >= (1 << 20)) flushOut();
  }
  flushOut();
  if (!written || !file.flush())
    return fail(QStringLiteral("Cannot Write File\n") + comm::fileProblem(path, file.errorString()));
  return Outcome::done();
}

}  // namespace board
