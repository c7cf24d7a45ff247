/*
 * Cuts pieces byte by byte from a chunked buffer: next() looks ahead through peekByte(), which has
 * fill() read more once the buffer is used up, so open() must succeed first.
 */
#include "LineReader.h"

#include "comm/LocalFile.h"

namespace upload {

namespace {
constexpr qint64 kChunk = 64 * 1024;
}

LineReader::LineReader(const QString& path) : path_(path) {}

bool LineReader::open() {
  error_.clear();
  return comm::openRegularFileForReading(file_, path_, &error_);
}

bool LineReader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    buf_.remove(0, pos_);
    pos_ = 0;
  }
  const qsizetype had = buf_.size();
  buf_.resize(had + kChunk);
  const qint64 n = file_.read(buf_.data() + had, kChunk);
  if (n <= 0) {
    buf_.resize(had);
    eof_ = true;
    if (n < 0) failed_ = true;
    return false;
  }
  buf_.resize(had + n);
  return true;
}

int LineReader::peekByte() {
  if (pos_ >= buf_.size() && !fill()) return -1;
  return static_cast<unsigned char>(buf_[pos_]);
}

bool LineReader::next(QByteArray& piece) {
  piece.clear();
  while (piece.size() < MaxPiece) {
    const int c = peekByte();
    if (c < 0) break;
    ++pos_;
    // This peek may refill and shift the buffer, so a CR LF split across two chunks is still
    // recognised.
    if (c == '\r' && peekByte() == '\n') continue;  // CR LF: the LF ends the line
    piece.append(char(c));
    if (c == '\n') break;
  }
  // Bytes gathered before a read error still come back as a piece; the following call returns
  // false.
  return !piece.isEmpty();
}

}  // namespace upload
