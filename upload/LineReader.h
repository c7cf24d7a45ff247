#pragma once
// Reads a text file the way the upload sends it: pieces of at most 254
// characters, each ending at the first line end or at the size limit. A CR LF
// line end reads as a single LF; a lone CR is an ordinary character. A last
// line without a line end comes back as a piece of its own.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace upload {

class LineReader {
 public:
  static constexpr int MaxPiece = 254;

  explicit LineReader(const QString& path);
  // Opens the file, which must be a regular file (a FIFO or device is
  // refused rather than waited on); errorString() says why it failed.
  bool open();
  QString errorString() const { return error_.isEmpty() ? file_.errorString() : error_; }

  // The next piece into `piece`; false at the end of the file (or on a read
  // error, see failed()).
  bool next(QByteArray& piece);
  bool failed() const { return failed_; }

 private:
  bool fill();
  int peekByte();

  QString path_;
  QString error_;
  QFile file_;
  QByteArray buf_;
  qsizetype pos_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

}  // namespace upload
