/*
 * Exercises an INI-backed settings store through real files in a temporary directory. Typed writes
 * are checked by typed reads, by raw text reads and by a second store object on the same path, so
 * the file itself is the shared state. Hand-written file contents drive the conversion and damage
 * cases, where a value that cannot be used must give way to the caller's default. The free
 * functions come last and work on one process-wide store, which has to be redirected before they
 * are called.
 */
#include "app/IniSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString ini() const { return dir.filePath("Corvent.ini"); }
  // WriteOnly truncates, so the bytes replace any earlier content, and the QFile destructor closes
  // the file before a store reads it. A failed ASSERT here leaves only this helper, not the
  // calling test.
  void writeFile(const QByteArray& bytes) {
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

TEST_F(SettingsTest, EmptyStoreGivesDefaultsAndFirstWriteCreatesFile) {
  app::IniSettings s(ini());
  EXPECT_EQ(s.readInteger("TermForm", "Top", 25), 25);
  EXPECT_EQ(s.readInteger("COM", "Port", -1), -1);
  EXPECT_TRUE(s.readBool("COM", "Dtr", true));
  EXPECT_EQ(s.readString("HC11EX", "StartRange", "0xE000"), "0xE000");
  EXPECT_FALSE(QFile::exists(ini())) << "a reader never creates a section";
  // The value equals the default used above, yet it must still be written: a default is not the
  // same as a stored value.
  s.writeInteger("COM", "Port", -1);
  EXPECT_TRUE(QFile::exists(ini()));
  EXPECT_EQ(s.read("COM", "Port"), QString("-1"));
}

TEST_F(SettingsTest, TextEncodingsRoundTripAndReadBackAtOnce) {
  app::IniSettings s(ini());
  s.writeInteger("TermForm", "Left", -12);
  s.writeBool("TERM", "Bold", true);
  s.writeBool("TERM", "Wrap", false);
  // Commas, semicolons, equals signs and line breaks all have a meaning in INI syntax, so this
  // text comes back intact only if the store escapes it.
  const QString history = "/home/u/a b,c.s19\r\n/tmp/x=1;y.s19\r\n";
  s.writeString("Paths", "ProgHistory", history);
  // A second store on the same file sees every value: nothing is cached.
  app::IniSettings other(ini());
  EXPECT_EQ(other.read("TermForm", "Left"), QString("-12"));
  EXPECT_EQ(other.read("TERM", "Bold"), QString("1"));
  EXPECT_EQ(other.read("TERM", "Wrap"), QString("0"));
  EXPECT_EQ(other.readString("Paths", "ProgHistory", ""), history);
  s.writeInteger("TermForm", "Left", 7);
  EXPECT_EQ(other.readInteger("TermForm", "Left", 0), 7);
}

TEST_F(SettingsTest, ConversionRules) {
  struct Case {
    const char* stored;
    int intDefault;
    int asInt;
    bool boolDefault;
    bool asBool;
  };
  // A number counts only if the whole text, apart from outer blanks, fits an int: "12x" and
  // "99999999999" give the default 4. A bool is true for any nonzero number, so "2" and "-1" are
  // true, while "yes" is no number and gives the default. The lowest int is spelled as a
  // subtraction because 2147483648 does not fit an int.
  const Case cases[] = {
      {"-1", 5, -1, false, true},       {"2", 5, 2, false, true},
      {"0", 5, 0, true, false},         {"abc", 5, 5, true, true},
      {"yes", 5, 5, false, false},      {"", 9, 9, true, true},
      {" 42 ", 0, 42, false, true},     {"+3", 0, 3, false, true},
      {"12x", 4, 4, false, false},      {"99999999999", 4, 4, true, true},
      {"-2147483648", 0, -2147483647 - 1, false, true},
  };
  app::IniSettings s(ini());
  for (const auto& c : cases) {
    s.writeString("Globals", "V", c.stored);
    EXPECT_EQ(s.readInteger("Globals", "V", c.intDefault), c.asInt) << c.stored;
    EXPECT_EQ(s.readBool("Globals", "V", c.boolDefault), c.asBool) << c.stored;
  }
}

TEST_F(SettingsTest, DamagedFilesGiveDefaults) {
  // The explicit length 24 is needed because the leading zero byte would otherwise end the array
  // at once.
  const QByteArray files[] = {
      QByteArray(),
      QByteArray("\x00\xff\xfe garbage \n[[[ = ]]\n=\n", 24),
      QByteArray("[COM\nPort=3\n"),
      QByteArray("[COM]\nPort\n"),
  };
  for (const auto& bytes : files) {
    writeFile(bytes);
    app::IniSettings s(ini());
    EXPECT_EQ(s.readInteger("COM", "Port", -1), -1) << bytes.toHex().constData();
    EXPECT_EQ(s.readInteger("TermForm", "Width", 600), 600);
  }
}

TEST_F(SettingsTest, UnreadableFileGivesDefaults) {
  writeFile("[COM]\nPort=3\n");
  QFile::setPermissions(ini(), QFileDevice::Permissions());
  app::IniSettings s(ini());
  // Some users can open the file despite the removed permissions, so this probe decides whether
  // the check below means anything.
  if (QFile(ini()).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running as root: permissions do not apply";
  EXPECT_EQ(s.readInteger("COM", "Port", -1), -1);
}

// Writers report nothing, but the store keeps the first write it could not
// keep: the file and the reason. A damaged file is rewritten, not a failure.
TEST_F(SettingsTest, WriteProblemNamesTheFileAndTheReason) {
  app::IniSettings good(ini());
  good.writeInteger("COM", "Baud", 1200);
  EXPECT_EQ(good.writeProblem(), QString());

  writeFile(QByteArray("\x00\xff\xfe garbage \n[[[ = ]]\n", 20));
  app::IniSettings damaged(ini());
  damaged.writeInteger("COM", "Baud", 2400);
  EXPECT_EQ(damaged.writeProblem(), QString());
  EXPECT_EQ(damaged.readInteger("COM", "Baud", 0), 2400);

  // The folder for the file is a plain file: nothing can be written there.
  QFile blocker(dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString path = dir.filePath("blocker/Corvent.ini");
  app::IniSettings lost(path);
  lost.writeInteger("COM", "Baud", 4800);
  lost.writeInteger("COM", "Port", 3);
  // The 2 added below is the length of the ": " separator, so a larger size proves that some text
  // follows it.
  EXPECT_TRUE(lost.writeProblem().startsWith(path + ": ")) << lost.writeProblem().toStdString();
  EXPECT_GT(lost.writeProblem().size(), path.size() + 2) << "a reason follows";
}

TEST_F(SettingsTest, HandEditedListValueReadsAsText) {
  writeFile("[Paths]\nUpHistory=a,b\n");
  app::IniSettings s(ini());
  EXPECT_EQ(s.readString("Paths", "UpHistory", ""), "a,b");
}

TEST_F(SettingsTest, FreeFunctionsUseTheRedirectedStore) {
  app::setSettingsFile(ini());
  app::WriteRegInteger("COM", "Baud", 1200);
  app::WriteRegBool("COM", "Echo", true);
  app::WriteRegString("HC11EX", "EndRange", "0xE200");
  EXPECT_EQ(app::ReadRegInteger("COM", "Baud", 9600), 1200);
  EXPECT_TRUE(app::ReadRegBool("COM", "Echo", false));
  EXPECT_EQ(app::ReadRegString("HC11EX", "EndRange", ""), "0xE200");
  // The redirect would outlive the fixture's directory, so it is replaced here. The checks above
  // are EXPECT, not ASSERT, so this line runs even after a mismatch.
  app::setSettingsFile(QString());
}

}  // namespace
