// S-record reader and writer, memory image. srec_cat (package srecord) serves
// as an independent oracle where a file's meaning is not obvious by hand.

#include "board/MemoryImage.h"
#include "board/Models.h"
#include "board/SRecordFile.h"
#include "tests/support/ScriptedUser.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using board::MemoryImage;

namespace {

// One S-record line (without line end), built independently of the reader.
std::string rec(char type, quint32 address, const std::vector<int>& data, int checksumDelta = 0) {
  const int addressBytes = (type == '2' || type == '8') ? 3 : (type == '3' || type == '7') ? 4 : 2;
  std::vector<int> bytes;
  bytes.push_back(addressBytes + int(data.size()) + 1);
  for (int k = addressBytes - 1; k >= 0; --k) bytes.push_back(int(address >> (8 * k)) & 0xFF);
  bytes.insert(bytes.end(), data.begin(), data.end());
  int sum = 0;
  for (int b : bytes) sum += b;
  bytes.push_back((~sum + checksumDelta) & 0xFF);
  std::string out = "S";
  out += type;
  char hex[3];
  for (int b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    out += hex;
  }
  return out;
}

std::vector<int> seq(int first, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back((first + i) & 0xFF);
  return v;
}

std::string lines(const std::vector<std::string>& ls, const char* eol = "\n") {
  std::string out;
  for (const auto& l : ls) out += l + eol;
  return out;
}

class SRecordTest : public ::testing::Test {
 protected:
  static MemoryImage& image() {
    static MemoryImage img;  // 16 MiB: allocated once for the whole suite
    return img;
  }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    image().clear();
  }
  QString write(const std::string& content, const QString& name = QStringLiteral("f.s19")) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content.data(), qint64(content.size()));
    return path;
  }
  // 0 loaded, 1 refused as a file problem (naming the file), -1 anything else.
  static int code(const board::Outcome& o, const QString& path) {
    if (o.ok()) return 0;
    return o.kind == board::OutcomeKind::FileProblem && o.path == path ? 1 : -1;
  }
  int load(const std::string& content, const QString& model = QStringLiteral("ELSWICK")) {
    const QString path = write(content);
    loaded = {0x12345, 0x54321};  // the reader must set both
    last = board::loadSRecordFile(path, image(), user, windowsOf(model), &loaded);
    return code(last, path);
  }
  board::Outcome last;
  board::AddressRange loaded;  // what the last load() reported
  // The model's fixed-window placement (none for a text that names no model).
  static board::FixedFlashWindows windowsOf(const QString& model) {
    const board::ModelInfo* m = board::findModel(model);
    return m ? m->srecordWindows : board::FixedFlashWindows();
  }
  QByteArray at(quint32 address, quint32 n) { return image().bytes(address, n); }
  static QByteArray bytesOf(const std::vector<int>& v) {
    QByteArray b;
    for (int x : v) b.append(char(x));
    return b;
  }

  QTemporaryDir dir;
  testsupport::ScriptedUser user;
};

const QString kNotValid = QStringLiteral("This is not a valid S-Record formatted file");

TEST(HexConversions, DigitAndFieldValues) {
  struct Digit { char c; quint16 v; };
  for (const Digit d : {Digit{'0', 0}, Digit{'9', 9}, Digit{'A', 10}, Digit{'F', 15}, Digit{'a', 10},
                        Digit{'f', 15}, Digit{'G', 0xFFF0}, Digit{'\xFF', 0xFFA8}})
    EXPECT_EQ(board::hexDigitValue(d.c), d.v) << d.c;

  struct Field { const char* text; int pos; int kind; quint16 v; };
  for (const Field f : {Field{"S1ABCD", 2, board::WordField, 0xABCD}, Field{"ABC", 0, board::WordField, 0xABC},
                        Field{"xAB", 1, board::WordField, 0xAB}, Field{"ABCD", 1, board::ByteField, 0xBC},
                        Field{"A", 0, board::ByteField, 0xA}, Field{"7f", 0, board::ByteField, 0x7F}})
    EXPECT_EQ(board::hexField(QByteArrayView(f.text), f.pos, f.kind), f.v) << f.text;
  // Past the end the text reads as NUL, never beyond it.
  EXPECT_EQ(board::hexField(QByteArrayView("AB"), 2, board::WordField), board::hexDigitValue('\0'));
}

TEST(MemoryImageTest, ClearRestoresEveryWrittenPageAndAccessStaysInside) {
  MemoryImage img;
  EXPECT_TRUE(img.isBlank(0, MemoryImage::Size));
  img.set(0, 1);
  img.write(0x3E8FFE, QByteArray("\x01\x02\x03\x04", 4));  // across a 4 KiB boundary
  img.write(MemoryImage::LastAddress - 1, QByteArray("\x05\x06\x07", 3));  // the byte past the end is dropped
  std::memset(img.span(0x8000, 64), 0x00, 64);
  EXPECT_EQ(img.span(MemoryImage::LastAddress, 2), nullptr);
  EXPECT_EQ(img.at(MemoryImage::LastAddress), 6);
  EXPECT_EQ(img.at(MemoryImage::Size), 0xFF);
  EXPECT_FALSE(img.isBlank(0x8000));
  EXPECT_EQ(img.sum(0x3E8FFE, 4), 10);
  EXPECT_EQ(img.sum(MemoryImage::LastAddress, 2), quint8(6 + 0xFF));  // outside counts as erased
  EXPECT_EQ(img.bytes(MemoryImage::LastAddress, 2), QByteArray("\x06\xFF", 2));

  img.clear();
  EXPECT_TRUE(img.isBlank(0, MemoryImage::Size));
}

// The image tells a 0xFF that was written from one nobody wrote.
TEST(MemoryImageTest, KeepsWhichBytesWereWrittenUntilCleared) {
  MemoryImage img;
  img.write(0x3E8FFE, QByteArray(4, char(0xFF)));  // 0xFF, across a 4 KiB boundary
  img.set(MemoryImage::LastAddress, 0xFF);
  EXPECT_TRUE(img.isBlank(0x3E8FFE, 4));
  struct Case {
    quint32 address, length;
    bool any;
  };
  const Case cases[] = {
      {0x3E8FFE, 1, true},  {0x3E8FFD, 1, false}, {0x3E9002, 1, false}, {0x3E8FC0, 64, true},
      {0x3E9000, 64, true}, {0x3E9040, 64, false}, {0x3E8F00, 0xFE, false}, {0x3E8F00, 0xFF, true},
      {MemoryImage::LastAddress - 63, 64, true}, {MemoryImage::Size, 64, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(img.definesAny(c.address, c.length), c.any) << std::hex << c.address << " " << c.length;
  EXPECT_TRUE(img.defines(0x3E9001));
  EXPECT_FALSE(img.defines(0x3E9002));

  img.clear();
  EXPECT_FALSE(img.definesAny(0x3E8FC0, 128));
  EXPECT_FALSE(img.defines(MemoryImage::LastAddress));
}

TEST_F(SRecordTest, HeaderDataAndEndRecordLoadAndNothingAfterTheEndIsRead) {
  ASSERT_EQ(load(lines({rec('0', 0, {'h', 'd', 'r'}), rec('1', 0x1010, seq(0x20, 4)),
                        rec('1', 0x1000, seq(0, 16)), rec('1', 0x1008, {0xAA, 0xBB}), rec('9', 0, {}),
                        "garbage after the end", "S5030000FC"})),
            0);
  EXPECT_TRUE(user.messages.empty());
  // Records in any order; the later one overwrites 0x1008..0x1009.
  std::vector<int> expected = seq(0, 16);
  expected[8] = 0xAA;
  expected[9] = 0xBB;
  EXPECT_EQ(at(0x1000, 16), bytesOf(expected));
  EXPECT_EQ(at(0x1010, 5), bytesOf({0x20, 0x21, 0x22, 0x23, 0xFF}));  // checksum never stored
  EXPECT_EQ(loaded.first, 0x1000u);
  EXPECT_EQ(loaded.last, 0x1013u);
  EXPECT_TRUE(image().isBlank(0, 0x1000));
  // What the records hold is marked as defined by the file, nothing else.
  EXPECT_TRUE(image().defines(0x1000));
  EXPECT_TRUE(image().defines(0x1013));
  EXPECT_FALSE(image().defines(0x1014));
  EXPECT_FALSE(image().definesAny(0, 0x1000));
}

// The Part's cases that matter, each a small file and what the image holds after it.
TEST_F(SRecordTest, TableOfFiles) {
  struct Case {
    const char* name;
    std::string content;
    const char* model;
    int result;
    QString message;                       // empty: no message
    quint32 rangeStart, rangeEnd;          // checked when result is 0
    std::map<quint32, QByteArray> bytes;   // address -> expected bytes
  };
  const std::string crlfFile = lines({rec('1', 0xE000, {1, 2}), rec('9', 0, {})}, "\r\n");
  std::string lower = rec('1', 0xC000, {0xAB, 0xCD});
  for (char& c : lower) c = char(std::tolower(c));
  lower[0] = 'S';
  const std::vector<Case> cases = {
      {"S2 and S3 store count-4 and count-5 bytes", lines({rec('2', 0x012345, {1, 2, 3, 4}), rec('3', 0x00ABCDEF, {5, 6, 7, 8})}),
       "ELSWICK", 0, {}, 0x12345, 0xABCDF2, {{0x12345, bytesOf({1, 2, 3, 4, 0xFF})}, {0xABCDEF, bytesOf({5, 6, 7, 8, 0xFF})}}},
      {"S8 ends an S2 file", lines({rec('2', 0x020000, {9}), rec('8', 0, {}), rec('2', 0x030000, {9})}),
       "ELSWICK", 0, {}, 0x20000, 0x20000, {{0x30000, bytesOf({0xFF})}}},
      {"S5 is not supported", lines({rec('1', 0, {1}), "S5030001FB"}), "ELSWICK", 1,
       QStringLiteral("This is not a supported S-Record format"), 0, 0, {{0, bytesOf({1})}}},
      {"lower-case digits", lower + "\n", "ELSWICK", 0, {}, 0xC000, 0xC001, {{0xC000, bytesOf({0xAB, 0xCD})}}},
      {"CR LF line ends", crlfFile, "ELSWICK", 0, {}, 0xE000, 0xE001, {{0xE000, bytesOf({1, 2})}}},
      {"no end record, no final line end", rec('1', 0x10, {7}), "ELSWICK", 0, {}, 0x10, 0x10, {{0x10, bytesOf({7})}}},
      {"only header and end", lines({rec('0', 0, {}), rec('9', 0, {})}), "ELSWICK", 0, {}, 0xFFFFFFFF, 0, {}},
      {"empty file", "", "ELSWICK", 0, {}, 0xFFFFFFFF, 0, {}},
      // A record without data defines nothing, wherever it lies (at 0x0000 it
      // once made the range 0..0 and programming went on).
      {"record without data beside data", lines({rec('1', 0x3000, {1}), rec('1', 0x2000, {}), rec('2', 0x40000, {})}),
       "ELSWICK", 0, {}, 0x3000, 0x3000, {}},
      {"record without data alone", lines({rec('1', 0x2000, {})}), "ELSWICK", 0, {}, 0xFFFFFFFF, 0, {}},
      {"record without data at 0x0000", "S1030000FC\n", "ELSWICK", 0, {}, 0xFFFFFFFF, 0, {}},
      {"MARNOCK record without data in a window", lines({rec('1', 0xC000, {})}), "MARNOCK", 0, {}, 0xFFFFFFFF, 0, {}},
      {"blank line before the end", lines({rec('1', 0, {1}), "", rec('9', 0, {})}), "ELSWICK", 1, kNotValid, 0, 0, {}},
      {"leading blank", " " + rec('1', 0, {1}) + "\n", "ELSWICK", 1, kNotValid, 0, 0, {}},
      {"lower-case s", "s" + rec('1', 0, {1}).substr(1) + "\n", "ELSWICK", 1, kNotValid, 0, 0, {}},
      {"S3 above the image", lines({rec('3', 0x01000101, {})}), "ELSWICK", 1,
       QStringLiteral("Address in file to be programmed too large."), 0, 0, {}},
      {"S3 ending at the last byte", lines({rec('3', 0x010000F0, seq(0, 16))}), "ELSWICK", 0, {}, 0x010000F0,
       0x010000FF, {{0x010000FF, bytesOf({15})}}},
      {"S3 one byte past the image", lines({rec('3', 0x010000F0, seq(0, 17))}), "ELSWICK", 1,
       QStringLiteral("Address in file to be programmed too large."), 0, 0, {}},
      {"NEVARD moves S1 windows, not S2", lines({rec('1', 0xC000, {1}), rec('1', 0x4000, {2}), rec('2', 0x00C000, {3})}),
       "NEVARD", 0, {}, 0xC000, 0x3F8000, {{0x3F8000, bytesOf({1})}, {0x3E8000, bytesOf({2})}, {0xC000, bytesOf({3})}}},
      {"NEVARD S1 start is the paged one", lines({rec('1', 0xC000, {1})}), "NEVARD", 0, {}, 0x3F8000, 0x3F8000, {}},
      {"MARNOCK moves every data record", lines({rec('1', 0x4000, {1}), rec('2', 0x004001, {2}), rec('3', 0xC000, {3}), rec('1', 0x8000, {4})}),
       "MARNOCK", 0, {}, 0x8000, 0x78000, {{0x68000, bytesOf({1, 2})}, {0x78000, bytesOf({3})}, {0x8000, bytesOf({4})}}},
      {"model names are case-sensitive", lines({rec('1', 0x4000, {1})}), "marnock", 0, {}, 0x4000, 0x4000,
       {{0x4000, bytesOf({1})}}},
      // A record running across a window edge: each byte goes where it belongs.
      {"MARNOCK record across 0xC000", lines({rec('1', 0xBFFE, {1, 2, 3, 4})}), "MARNOCK", 0, {}, 0xBFFE, 0x78001,
       {{0xBFFE, bytesOf({1, 2, 0xFF})}, {0x78000, bytesOf({3, 4})}}},
      {"NEVARD record across 0x8000", lines({rec('1', 0x7FFF, {1, 2})}), "NEVARD", 0, {}, 0x8000, 0x3EBFFF,
       {{0x3EBFFF, bytesOf({1, 0xFF})}, {0x8000, bytesOf({2})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    image().clear();
    user.messages.clear();
    ASSERT_EQ(load(c.content, QString::fromLatin1(c.model)), c.result);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(user.messages.empty()) << user.texts().join(" | ").toStdString();
    } else {
      ASSERT_EQ(user.messages.size(), 1u);
      EXPECT_EQ(user.messages[0].text.section(u'\n', 0, 0), c.message);
      EXPECT_EQ(user.messages[0].caption, QStringLiteral("ERROR"));
      EXPECT_EQ(user.messages[0].buttons, board::Buttons::Ok);
      EXPECT_EQ(user.messages[0].icon, board::Icon::None);
    }
    if (c.result == 0) {
      EXPECT_EQ(loaded.first, c.rangeStart);
      EXPECT_EQ(loaded.last, c.rangeEnd);
    }
    for (const auto& [address, expected] : c.bytes) EXPECT_EQ(at(address, quint32(expected.size())), expected);
  }
}

// A record the reader does not take is named with its line, so that the
// user knows the file is an S-record file and what in it to change.
TEST_F(SRecordTest, RefusedRecordsNameTheirTypeAndLine) {
  struct Case {
    std::string content;
    QString text;
  };
  const Case cases[] = {
      {lines({rec('0', 0, {}), rec('1', 0, {1}), "S5030001FB"}),
       "This is not a supported S-Record format\nLine 3 is an S5 record (a count of the data records); only S0, S1, "
       "S2, S3, S7, S8 and S9 records are read."},
      {lines({"S4030001FB"}),
       "This is not a supported S-Record format\nLine 1 is an S4 record; only S0, S1, S2, S3, S7, S8 and S9 records "
       "are read."},
      {lines({rec('1', 0, {1}), "", rec('9', 0, {})}),
       "This is not a valid S-Record formatted file\nLine 2 does not begin with \"S\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    user.messages.clear();
    ASSERT_EQ(load(c.content), 1);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, c.text);
  }
}

// Damaged records never reach the image: the load fails naming the line, and
// the image keeps what the records before it stored.
TEST_F(SRecordTest, DamagedRecordsFailNamingTheLine) {
  const std::string good = rec('1', 0x1000, {0x11, 0x22});
  std::string badDigit = rec('1', 0x2000, {0x33, 0x44});
  badDigit[9] = 'G';
  const std::string shortLine = "S1132000";  // count promises 16 data bytes
  const std::string shortAddress = "S203";     // count too small for an S2 address
  struct Case { std::string line; QString detail; };
  const std::vector<Case> cases = {
      {rec('1', 0x2000, {0x33, 0x44}, 1), QStringLiteral("checksum error")},
      {badDigit, QStringLiteral("bad hex digit")},
      {shortLine, QStringLiteral("record shorter than its count")},
      {shortAddress, QStringLiteral("count too small for its address")},
      {rec('1', 0x2000, {0x33}) + "00", QStringLiteral("record longer than its count")},
      {rec('9', 0, {}, 1), QStringLiteral("checksum error")},  // end records are checked too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    image().clear();
    user.messages.clear();
    ASSERT_EQ(load(lines({rec('0', 0, {}), good, c.line, rec('1', 0x3000, {0x55})}, "\r\n")), 1);
    EXPECT_EQ(last.line, 3);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, kNotValid + QStringLiteral(": ") + c.detail + QStringLiteral(" in line 3"));
    EXPECT_EQ(at(0x1000, 2), QByteArray("\x11\x22"));
    EXPECT_TRUE(image().isBlank(0x2000, 0x1100));
  }
  // Trailing blanks after the checksum are not part of the record.
  image().clear();
  user.messages.clear();
  EXPECT_EQ(load(good + " \t\r\n"), 0);
  EXPECT_TRUE(user.messages.empty());
}

// Lines are read 254 characters at a time.
TEST_F(SRecordTest, LongLines) {
  // 253 characters and a line end: read whole (count 0x7C, 121 data bytes).
  const std::string r253 = rec('1', 0x4000, seq(0, 121));
  ASSERT_EQ(r253.size(), 252u);  // one trailing blank makes 253
  EXPECT_EQ(load(lines({r253 + " ", rec('9', 0, {})}, "\r\n")), 0);
  EXPECT_TRUE(user.messages.empty());
  EXPECT_EQ(loaded.last, 0x4000u + 120);

  // 254 characters: the line end is read as a blank line of its own.
  const std::string r254 = r253 + "  ";
  ASSERT_EQ(r254.size(), 254u);
  user.messages.clear();
  EXPECT_EQ(load(lines({r254, rec('9', 0, {})})), 1);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.messages[0].text, kNotValid + QStringLiteral("\nLine 1 is longer than 253 characters."));
  // ... unless the file ends right there.
  user.messages.clear();
  EXPECT_EQ(load(r254), 0);

  // A longer record is cut at 254 characters: never read past, always refused.
  user.messages.clear();
  EXPECT_EQ(load(lines({rec('1', 0x4000, seq(0, 200))})), 1);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.messages[0].text, kNotValid + QStringLiteral(": record shorter than its count in line 1"));
}

// Only a regular file is read: a folder or a device (which would never end)
// is refused, and the message names the file and the reason.
TEST_F(SRecordTest, FilesThatCannotBeOpened) {
  const QString missing = dir.filePath(QStringLiteral("missing.s19"));
  const struct {
    QString path;
    QString secondLine;
  } cases[] = {
      {missing, missing + QStringLiteral(": no such file")},
      {QString(), QStringLiteral("no file name given")},
      {dir.path(), dir.path() + QStringLiteral(": it is a folder, not a file")},
      {QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero: it is a device, not a regular file")},
  };
  for (const auto& c : cases) {
    user.messages.clear();
    EXPECT_EQ(code(board::loadSRecordFile(c.path, image(), user), c.path), 1) << c.path.toStdString();
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, QStringLiteral("Cannot Open File\n") + c.secondLine);
    EXPECT_EQ(user.messages[0].caption, QStringLiteral("ERROR"));
  }
}

QString srecCat() { return QStandardPaths::findExecutable(QStringLiteral("srec_cat")); }

// srec_cat's binary picture of the first `size` bytes of an S-record file, holes 0xFF.
QByteArray oracleImage(const QString& file, quint32 size, const QString& binPath) {
  QProcess p;
  p.start(srecCat(), {file, QStringLiteral("-motorola"), QStringLiteral("-fill"), QStringLiteral("0xFF"),
                      QStringLiteral("0"), QString::number(size), QStringLiteral("-o"), binPath,
                      QStringLiteral("-binary")});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << p.readAllStandardError().toStdString();
    return {};
  }
  QFile f(binPath);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.read(size);
}

TEST_F(SRecordTest, RandomFileAgreesWithSrecCat) {
  if (srecCat().isEmpty()) GTEST_SKIP() << "srec_cat not installed";
  // Non-overlapping records of all three data types in shuffled order, random
  // lengths, some with lower-case digits.
  QRandomGenerator rng(1234);
  std::vector<std::string> records;
  for (quint32 address = 0x100; address < 0x2F000;) {
    const int n = rng.bounded(1, 40);
    std::vector<int> data;
    for (int i = 0; i < n; ++i) data.push_back(int(rng.bounded(256)));
    const char type = address + quint32(n) > 0x10000 ? (rng.bounded(2) ? '2' : '3') : char('1' + rng.bounded(3));
    std::string r = rec(type, address, data);
    if (rng.bounded(4) == 0)
      for (size_t i = 2; i < r.size(); ++i) r[i] = char(std::tolower(r[i]));
    records.push_back(r);
    address += quint32(n) + (rng.bounded(3) == 0 ? rng.bounded(300) : 0);
  }
  for (size_t i = records.size() - 1; i > 0; --i) std::swap(records[i], records[rng.bounded(quint32(i + 1))]);
  const QString path = write(lines(records, "\r\n"));

  ASSERT_TRUE(board::loadSRecordFile(path, image(), user, {}, &loaded).ok());
  EXPECT_EQ(loaded.first, 0x100u);
  const QByteArray expected = oracleImage(path, 0x30000, dir.filePath(QStringLiteral("o.bin")));
  ASSERT_EQ(expected.size(), 0x30000);
  EXPECT_TRUE(image().bytes(0, 0x30000) == expected);
  EXPECT_TRUE(image().isBlank(0x30000, 0x10000));
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(SRecordTest, WriterProducesExactS1Records) {
  image().set(0xE000, 0x41);
  image().set(0xE001, 0x00);
  const QString path = dir.filePath(QStringLiteral("out.s19"));
  ASSERT_TRUE(board::saveSRecordFile(path, image(), {0xE000, 0xE0FF}, user).ok());
  EXPECT_TRUE(user.messages.empty());
  const QByteArray text = readAll(path);
  const QList<QByteArray> ls = text.split('\n');
  ASSERT_EQ(ls.size(), 9);  // 8 records, each ending in CR LF
  EXPECT_EQ(ls[0], "S123E0004100" + QByteArray(60, 'F') + "D9\r");
  EXPECT_EQ(ls[1], "S123E020" + QByteArray(64, 'F') + "FC\r");
  EXPECT_TRUE(ls[7].startsWith("S123E0E0"));
  EXPECT_EQ(ls[8], "");

  // Read back by the reader and by srec_cat: the same bytes.
  MemoryImage& img = image();
  img.clear();
  ASSERT_TRUE(board::loadSRecordFile(path, img, user, {}, &loaded).ok());
  EXPECT_EQ(loaded, (board::AddressRange{0xE000, 0xE0FF}));
  EXPECT_EQ(img.bytes(0xE000, 3), QByteArray("\x41\x00\xFF", 3));
  if (!srecCat().isEmpty()) {
    const QByteArray o = oracleImage(path, 0x10000, dir.filePath(QStringLiteral("o.bin")));
    EXPECT_TRUE(o == img.bytes(0, 0x10000));
  }
}

// Ranges no read produces still give a faithful file: a short last record,
// wider addresses above 0xFFFF, nothing for an empty range.
TEST_F(SRecordTest, WriterHandlesRangesBeyondWholePages) {
  if (srecCat().isEmpty()) GTEST_SKIP() << "srec_cat not installed";
  for (quint32 i = 0; i < 0x50; ++i) image().set(0xFFD8 + i, quint8(i));
  const QString path = dir.filePath(QStringLiteral("wide.s19"));
  ASSERT_TRUE(board::saveSRecordFile(path, image(), {0xFFD8, 0xFFD8 + 0x4F}, user).ok());
  const QList<QByteArray> ls = readAll(path).split('\n');
  ASSERT_EQ(ls.size(), 4);
  EXPECT_TRUE(ls[0].startsWith("S123FFD8"));
  EXPECT_TRUE(ls[1].startsWith("S22400FFF8"));
  EXPECT_TRUE(ls[2].startsWith("S214010018"));  // 16 bytes left
  const QByteArray o = oracleImage(path, 0x20000, dir.filePath(QStringLiteral("o.bin")));
  EXPECT_TRUE(o == image().bytes(0, 0x20000));

  ASSERT_TRUE(board::saveSRecordFile(path, image(), board::AddressRange(), user).ok());
  EXPECT_TRUE(readAll(path).isEmpty());
}

// A file that cannot be created, or that takes nothing (a full disk), is a
// failure naming the file and the reason, never a silent success.
TEST_F(SRecordTest, WriterReportsFileThatCannotBeCreatedOrWritten) {
  const QString unwritable = dir.filePath(QStringLiteral("no/such/folder/x.s19"));
  const struct {
    QString path;
    QString text;
  } cases[] = {
      {unwritable, QStringLiteral("Cannot Create File\n") + unwritable + QStringLiteral(": its folder does not exist")},
      {dir.path(), QStringLiteral("Cannot Create File\n") + dir.path() + QStringLiteral(": it is a folder, not a file")},
      {QStringLiteral("/dev/full"), QStringLiteral("Cannot Write File\n/dev/full: No space left on device")},
  };
  for (const auto& c : cases) {
    user.messages.clear();
    EXPECT_EQ(code(board::saveSRecordFile(c.path, image(), {0xE000, 0xE0FF}, user), c.path), 1);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].text, c.text);
    EXPECT_EQ(user.messages[0].caption, QStringLiteral("ERROR"));
  }
}

}  // namespace
