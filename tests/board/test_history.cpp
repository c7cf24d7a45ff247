// The recent-file history shared by the program, upload and assemble dialogs.

#include "board/FileHistory.h"
#include "board/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using board::FileHistory;

namespace {

QStringList numbered(int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out << QStringLiteral("/p/f%1.s19").arg(i);
  return out;
}

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(FileHistoryTest, StoredTextRoundTrip) {
  EXPECT_EQ(FileHistory::parse(QStringLiteral("/a/x.s19\r\n/b/y.s19\r\n")),
            QStringList({QStringLiteral("/a/x.s19"), QStringLiteral("/b/y.s19")}));
  EXPECT_EQ(FileHistory::parse(QStringLiteral("/a/x.s19\n\n/b/y.s19")),  // LF alone, no final line end
            QStringList({QStringLiteral("/a/x.s19"), QStringLiteral("/b/y.s19")}));
  EXPECT_TRUE(FileHistory::parse(QString()).isEmpty());
  EXPECT_EQ(FileHistory::format({QStringLiteral("/a/x.s19"), QStringLiteral("/b/y.s19")}),
            QStringLiteral("/a/x.s19\r\n/b/y.s19\r\n"));
  EXPECT_EQ(FileHistory::format({}), QString());
}

TEST(FileHistoryTest, MoveToTopKeepsAtMostTwenty) {
  const QStringList five = numbered(5);
  // Fifth entry moves to the top, the others keep their order.
  EXPECT_EQ(FileHistory::movedToTop(five, five[4]),
            QStringList({five[4], five[0], five[1], five[2], five[3]}));
  // Already at the top: unchanged.
  EXPECT_EQ(FileHistory::movedToTop(five, five[0]), five);
  // A new path into a full list pushes the oldest out.
  const QStringList full = numbered(20);
  const QStringList after = FileHistory::movedToTop(full, QStringLiteral("/p/new.s19"));
  ASSERT_EQ(after.size(), 20);
  EXPECT_EQ(after.first(), QStringLiteral("/p/new.s19"));
  EXPECT_EQ(after.last(), full[18]);
  // An over-long stored list is cut back to 20.
  EXPECT_EQ(FileHistory::movedToTop(numbered(25), QStringLiteral("/p/f1.s19")).size(), 20);
}

// On a case-sensitive file system a.s19 and A.s19 are two files and two entries:
// typing a.s19 while A.s19 heads the list must put a.s19 at the top.
TEST(FileHistoryTest, LetterCaseMattersWhereTheFileSystemSaysSo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString upper = dir.filePath(QStringLiteral("A.s19"));
  const QString lower = dir.filePath(QStringLiteral("a.s19"));
  touch(upper);
  if (QFileInfo::exists(lower)) {
    // Case-insensitive file system: both texts name one file, one entry.
    EXPECT_TRUE(FileHistory::samePath(upper, lower));
    EXPECT_EQ(FileHistory::movedToTop({upper}, lower).size(), 1);
    return;
  }
  touch(lower);
  EXPECT_FALSE(FileHistory::samePath(upper, lower));
  EXPECT_EQ(FileHistory::movedToTop({upper}, lower), QStringList({lower, upper}));

  board::MemorySettings settings;
  settings.writeString(QStringLiteral("Paths"), QStringLiteral("ProgHistory"), upper + QStringLiteral("\r\n"));
  ASSERT_TRUE(FileHistory::confirm(settings, FileHistory::programValue(), lower));
  EXPECT_EQ(FileHistory::load(settings, FileHistory::programValue()).first(), lower);
}

TEST(FileHistoryTest, ConfirmStoresOnlyForAnExistingFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("prog.s19"));
  touch(file);
  board::MemorySettings settings;
  for (const QString& path : {dir.filePath(QStringLiteral("missing.s19")), dir.path(), QString()}) {
    EXPECT_FALSE(FileHistory::confirm(settings, FileHistory::uploadValue(), path));
    EXPECT_FALSE(settings.contains(QStringLiteral("Paths"), QStringLiteral("UpHistory")));
  }
  settings.writeString(QStringLiteral("Paths"), QStringLiteral("UpHistory"),
                       QStringLiteral("/old/one.txt\r\n") + file + QStringLiteral("\r\n"));
  ASSERT_TRUE(FileHistory::confirm(settings, FileHistory::uploadValue(), file));
  EXPECT_EQ(settings.readString(QStringLiteral("Paths"), QStringLiteral("UpHistory"), QString()),
            file + QStringLiteral("\r\n/old/one.txt\r\n"));
}

TEST(FileHistoryTest, BrowseStartsInTheFolderPartOfTheText) {
  struct Case { QString text, folder; };
  const Case cases[] = {
      {QStringLiteral("/home/u/prog.s19"), QStringLiteral("/home/u/")},
      {QStringLiteral("/prog.s19"), QStringLiteral("/")},
      {QStringLiteral("src/"), QStringLiteral("src/")},
      {QStringLiteral("prog.s19"), QString()},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(FileHistory::initialFolder(c.text), c.folder) << c.text.toStdString();
#ifndef Q_OS_WIN
  EXPECT_EQ(FileHistory::initialFolder(QStringLiteral("C:\\work\\prog.s19")), QString());  // not a separator here
#endif
}

}  // namespace
