// How a file is cut into the pieces the upload sends.

#include "upload/LineReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> piecesOf(const QByteArray& content) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("in.txt"));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return {};
  f.write(content);
  f.close();
  upload::LineReader reader(path);
  EXPECT_TRUE(reader.open());
  QList<QByteArray> out;
  QByteArray piece;
  while (reader.next(piece)) out << piece;
  EXPECT_FALSE(reader.failed());
  return out;
}

TEST(UploadLineReader, Pieces) {
  const QByteArray l600(600, 'x');
  const QByteArray l253(253, 'y');
  const QByteArray l254(254, 'z');
  struct Case {
    const char* name;
    QByteArray content;
    QList<QByteArray> pieces;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"CR LF lines read as LF", "a\r\nbc\r\n\r\n", {"a\n", "bc\n", "\n"}},
      {"LF lines as read", "a\nb\n", {"a\n", "b\n"}},
      {"lone CR is a character", "a\rb\n", {"a\rb\n"}},
      {"last line without a line end", "a\nlast", {"a\n", "last"}},
      {"600 characters: 254, 254, 92 with the line end",
       l600 + "\r\n",
       {l600.left(254), l600.mid(254, 254), l600.mid(508) + "\n"}},
      {"line end fits the first piece", l253 + "\r\n", {l253 + "\n"}},
      {"line end after a full piece", l254 + "\r\nq\n", {l254, "\n", "q\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(piecesOf(c.content), c.pieces);
  }
}

TEST(UploadLineReader, LongFileAcrossReadChunks) {
  QByteArray content;
  QList<QByteArray> expected;
  for (int i = 0; i < 20000; ++i) {
    const QByteArray line = QByteArray::number(i) + QByteArray(i % 7, 'a');
    content += line + "\r\n";
    expected << line + "\n";
  }
  EXPECT_EQ(piecesOf(content), expected);
}

}  // namespace
