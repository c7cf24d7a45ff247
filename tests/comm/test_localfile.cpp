// Opening files by the bytes of their names, without waiting on FIFOs, and
// the trace's write errors.

#include "comm/LocalFile.h"
#include "comm/PortTrace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LocalFile, NamesKeepTheirBytes) {
  // Every byte string comes back unchanged; valid UTF-8 reads as Qt reads it.
  const QByteArray cases[] = {
      "plain.s19",
      "caf\xc3\xa9.s19",                      // valid two-byte sequence
      "\xf0\x9f\x92\xbe disk",                // valid four-byte sequence (a surrogate pair)
      "\xf0\x90\x82\x80",                     // U+10080: its low surrogate looks like an escape
      "a\xff" "b",                            // a byte that is never UTF-8
      "\xc3",                                 // a sequence cut short at the end
      "\xc3(",                                // ... and in the middle
      "\xc0\xaf",                             // an overlong '/'
      "\xed\xa0\x80",                         // an encoded surrogate
      "\xf4\x90\x80\x80",                     // above U+10FFFF
      "\x80\x81\xfe\xff",                     // lone continuation bytes
  };
  for (const QByteArray& raw : cases) {
    const QString text = comm::decodeLocalBytes(raw);
    EXPECT_EQ(comm::encodeLocalBytes(text), raw) << raw.toHex().toStdString();
    if (QString::fromUtf8(raw).toUtf8() == raw) {
      EXPECT_EQ(text, QString::fromUtf8(raw)) << raw.toHex().toStdString();
    }
  }
  const QChar held[] = {QChar(u'a'), QChar(char16_t(0xDCFF))};
  EXPECT_EQ(comm::decodeLocalBytes(QByteArray("a\xff")), QString(held, 2));

  // A real file under such a name: written, found and read back under its bytes.
  QTemporaryDir dir;
  const QByteArray name = QFile::encodeName(dir.path()) + "/prog\xff\xfe.s19";
  const QString path = comm::decodeLocalBytes(name);
  QFile out;
  QString why;
  ASSERT_TRUE(comm::openFileForWriting(out, path, &why)) << why.toStdString();
  EXPECT_EQ(out.write("S9030000FC\r\n"), 12);
  out.close();
  struct stat st {};
  ASSERT_EQ(::stat(name.constData(), &st), 0);
  EXPECT_EQ(st.st_size, 12);
  EXPECT_EQ(comm::fileKind(path), comm::FileKind::Regular);
  EXPECT_TRUE(comm::writeProblem(path).isEmpty());
  QFile in;
  ASSERT_TRUE(comm::openRegularFileForReading(in, path, &why)) << why.toStdString();
  EXPECT_EQ(in.readAll(), QByteArray("S9030000FC\r\n"));
  ::unlink(name.constData());  // QTemporaryDir would miss it, as QFile would
}

TEST(LocalFile, RefusalsSayWhy) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString missing = dir.filePath(QStringLiteral("missing"));
  const QString inMissingFolder = dir.filePath(QStringLiteral("none/x.s19"));
  struct Case {
    bool forWriting;
    QString path;
    const char* reason;
  };
  const Case cases[] = {
      {false, missing, "no such file"},
      {false, dir.path(), "it is a folder, not a file"},
      {false, QStringLiteral("/dev/zero"), "it is a device, not a regular file"},
      // Nobody writes to it: refused at once, not waited on.
      {false, fifo, "it is a FIFO (named pipe), not a regular file"},
      {false, QString(), "no file name given"},
      {true, dir.path(), "it is a folder, not a file"},
      {true, inMissingFolder, "its folder does not exist"},
      // Nobody reads it: refused at once, not waited on.
      {true, fifo, "no program is reading from this FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + (c.forWriting ? " (writing)" : " (reading)"));
    QFile f;
    QString why;
    EXPECT_FALSE(c.forWriting ? comm::openFileForWriting(f, c.path, &why)
                              : comm::openRegularFileForReading(f, c.path, &why));
    EXPECT_EQ(why, QLatin1String(c.reason));
    EXPECT_FALSE(f.isOpen());
  }
  // Checked without creating anything.
  EXPECT_EQ(comm::writeProblem(dir.path()), QStringLiteral("it is a folder, not a file"));
  EXPECT_EQ(comm::writeProblem(inMissingFolder), QStringLiteral("its folder does not exist"));
  EXPECT_TRUE(comm::writeProblem(missing).isEmpty());
  EXPECT_TRUE(comm::writeProblem(fifo).isEmpty());
  EXPECT_EQ(comm::fileKind(missing), comm::FileKind::Missing);
}

// A trace whose file stops taking lines ends there and says why, once: at
// the start (a full disk) or later (the program reading a FIFO went away).
TEST(PortTraceFile, WriteErrorsEndTheTrace) {
  comm::PortTrace full;
  EXPECT_FALSE(full.setFile(QStringLiteral("/dev/full")));
  EXPECT_FALSE(full.active());
  EXPECT_EQ(full.errorString(), QStringLiteral("No space left on device"));

  std::signal(SIGPIPE, SIG_IGN);  // as corvent-cli does: a write error, not the end of the program
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("trace"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  comm::PortTrace trace;
  int failures = 0;
  trace.onFailure([&] { ++failures; });
  ASSERT_TRUE(trace.setFile(fifo)) << trace.errorString().toStdString();
  const uint8_t data[] = {0x41, 0x42};
  trace.data("TX", 9600, data, 2);
  char buf[512];
  EXPECT_GT(::read(reader, buf, sizeof buf), 0);  // the header and the bytes arrived
  ::close(reader);
  trace.data("TX", 9600, data, 2);
  trace.event(9600, QStringLiteral("after the end"));
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(trace.active());
  EXPECT_FALSE(trace.errorString().isEmpty());
  std::signal(SIGPIPE, SIG_DFL);
}

}  // namespace
