// Read Memory end to end on the virtual board, answered by a scripted user:
// one model of each download path compared with the board's memory, the
// range rules as they reach the line, a data time-out that still saves and
// shows, Cancel between blocks, the saved file's exact bytes, and the paths
// on which nothing is sent.

#include "board/Link.h"
#include "board/MemoryImage.h"
#include "board/ReadMemory.h"
#include "sim/boardsim/VirtualBoard.h"
#include "BoardPause.h"
#include "test_link_rig.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class RecordingMemoryWindow : public board::MemoryWindow {
 public:
  QStringList dumps;
  void showDump(const QString& text) override { dumps << text; }
};

// The memory window's line, written out by hand.
TEST(HexDump, LineLayoutAndCharacters) {
  board::MemoryImage image;
  image.set(0xE000, 0x41);
  image.set(0xE001, 0x00);
  const QString ff14 = QStringLiteral("FF ").repeated(14);
  const QString y14 = QString(14, QChar(0xFF));
  EXPECT_EQ(board::hexDumpText(image, 0xE000, 0xE00F),
            QStringLiteral("E000: 41 00 ") + ff14 + QStringLiteral(" A.") + y14 + QStringLiteral("\r\n"));

  // Below 0x20 a dot; 0x20 and up (0x7F, 0x80, 0xA9 too) the Latin-1 character.
  const quint8 bytes[16] = {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xA9, 0x0D, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0x30};
  image.write(0x0010, bytes, 16);
  const QString line = board::hexDumpText(image, 0x0010, 0x001F);
  EXPECT_TRUE(line.startsWith(QStringLiteral("0010: 1F 20 7E 7F 80 A9 0D 0A 00 00 00 00 00 00 00 30  ")));
  EXPECT_EQ(line.mid(55), QStringLiteral(". ~") + QChar(0x7F) + QChar(0x80) + QChar(0xA9) +
                               QStringLiteral(".........0\r\n"))
      << line.toStdString();

  // The last line of the address space ends the dump; nothing wraps to 0000.
  const QString top = board::hexDumpText(image, 0xFF00, 0xFFFF);
  EXPECT_EQ(top.count(QStringLiteral("\r\n")), 16);
  EXPECT_TRUE(top.endsWith(QChar(0xFF) + QStringLiteral("\r\n")));
  EXPECT_TRUE(top.contains(QStringLiteral("\r\nFFF0: ")));
}

using boardsim::ResetMode;

// A virtual board and the tool's surroundings, with the user's hands: RESET
// is pressed when the tool asks for it, the range dialog is answered with
// the texts and boxes set here.
struct ReadRig {
  explicit ReadRig(boardsim::Options options) : vb(std::move(options)) {
    std::string error;
    started = vb.start(&error);
    EXPECT_TRUE(started) << error;
    if (started) {
      EXPECT_TRUE(rig.open(QString::fromStdString(vb.slavePath()), 19200));
    }
    rig.ctx.image = &image;
    rig.ctx.memoryWindow = &memoryWindow;
    for (testsupport::RecordingWindow* window : {&rig.mesForm, &rig.mesForm2}) {
      window->onShow = [this](testsupport::RecordingWindow& w) {
        if (!w.captions.isEmpty() && w.captions.last() == QLatin1String("Sending Bootloader Code"))
          vb.pressReset(ResetMode::Bootstrap);
      };
    }
    testsupport::keepPauseAfterImage(rig, vb);
    rig.user.onMessage = [this](const testsupport::ShownMessage& m) {
      if (m.caption == QLatin1String("HC12 Utilities")) vb.pressReset(ResetMode::Bootstrap);
    };
    rig.user.onReadRangeDialog = [this](board::ReadRangeData& d) {
      dialogShown = d;
      if (!dialogOk) return false;
      d.startText = startText;
      d.endText = endText;
      d.saveAsFile = save;
      d.viewInMemoryWindow = view;
      return true;
    };
  }

  board::Outcome read(const char* model) { return board::readMemory(rig.ctx, QString::fromLatin1(model)); }

  // Distinct values over [from, to] on the board (address mixed into each byte).
  void fill(quint32 from, quint32 to) {
    for (quint32 a = from; a <= to; ++a) vb.poke(a, quint8((a * 7 + (a >> 8)) ^ 0x5A));
  }
  // Addresses in [from, to] where the image differs from the board.
  int mismatches(quint32 from, quint32 to) const {
    int n = 0;
    for (quint32 a = from; a <= to; ++a) n += image.at(a) != vb.peek(a);
    return n;
  }
  // Bytes the host sent once the board's program was ready; waits a moment
  // for at least `atLeast` of them (the last ones may still be on their way).
  QByteArray sentAfter(size_t skip, size_t atLeast = 0) const {
    board::Waiter::waitUntil([&] { return vb.hostBytes().size() >= skip + atLeast; }, 2000);
    const std::vector<uint8_t> all = vb.hostBytes();
    if (all.size() <= skip) return {};
    return QByteArray(reinterpret_cast<const char*>(all.data() + skip), qsizetype(all.size() - skip));
  }
  QString savePath() const { return rig.home.filePath(QStringLiteral("read.s19")); }

  boardsim::VirtualBoard vb;
  linktest::Rig rig;
  board::MemoryImage image;
  RecordingMemoryWindow memoryWindow;
  bool started = false;

  QString startText = QStringLiteral("0xE000");
  QString endText = QStringLiteral("0xE0FF");
  bool save = false, view = true, dialogOk = true;
  board::ReadRangeData dialogShown;
};

boardsim::Options onBoard(const char* model) {
  boardsim::Options o;
  o.board = model;
  o.loaderRole = "read";
  return o;
}

// One model of each download path: the image matches the board over the
// range, the rest of the image stays erased, the window shows the range.
TEST(ReadOnBoard, EachFamilyReadsTheBoardsMemory) {
  struct Case {
    const char* model;
    const char* image;  // loader image the tool downloads ("" none)
    int imageSize;      // the A series' boot ROM takes exactly 256 bytes
  };
  const Case cases[] = {
      {"BRENVIK", "LDR06.DAT", 48},   // HC11 E9: download at 1200, loader at 9600
      {"FARNLEY", "LDR05.DAT", 256},  // HC11 A: the loader's answer is any byte
      {"ELSWICK", "LDR07.DAT", 48},   // HC711E: 9600 throughout
      {"HALVERN", "ldr01.dat", 48},   // HC12 A4 bootloader, 32-bit block addresses
      {"KELMARSH", "", 0},            // resident utilities
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ReadRig r(onBoard(c.model));
    ASSERT_TRUE(r.started);
    if (*c.image) r.rig.writeImage(QString::fromLatin1(c.image), c.imageSize);
    r.fill(0xC000, 0xC2FF);
    r.startText = QStringLiteral("0xC0A0");
    r.endText = QStringLiteral("0xC1F0");
    r.image.set(0x2000, 0x12);  // left from an earlier read: cleared

    EXPECT_EQ(r.read(c.model).kind, board::OutcomeKind::Done) << r.rig.user.texts().join('|').toStdString();
    EXPECT_TRUE(r.rig.user.messages.size() <= 1u) << r.rig.user.texts().join('|').toStdString();
    EXPECT_EQ(r.mismatches(0xC000, 0xC1FF), 0);
    EXPECT_EQ(r.image.at(0xBFFF), 0xFF);
    EXPECT_EQ(r.image.at(0xC200), 0xFF);
    EXPECT_EQ(r.image.at(0x2000), 0xFF);
    EXPECT_EQ(r.rig.mesForm.captions.last(), QStringLiteral("Reading addresses C000 - C1FF "));
    EXPECT_EQ(r.rig.mesForm.lastDone, 512);
    EXPECT_EQ(r.rig.port.baudRate(), 9600);  // the loaders all talk at 9600
    ASSERT_EQ(r.memoryWindow.dumps.size(), 1);
    EXPECT_EQ(r.memoryWindow.dumps[0], board::hexDumpText(r.image, 0xC000, 0xC1FF));
    EXPECT_TRUE(r.rig.user.fileRequests.empty());
  }
}

// The range as it reaches the line (on the utilities, whose requests carry
// every block address): texts swapped and widened to whole pages, only the
// low 16 bits kept, and a range that ends at the top of the address space.
TEST(ReadOnBoard, RangeRulesOnTheLine) {
  struct Case {
    QString start, end;
    quint32 first, last;
  };
  const Case cases[] = {
      {QStringLiteral("0xE010"), QStringLiteral("0xE005"), 0xE000, 0xE0FF},
      {QStringLiteral("0x1E000"), QStringLiteral("0xE0FF"), 0xE000, 0xE0FF},
      {QStringLiteral("0XFF80"), QStringLiteral("65535"), 0xFF00, 0xFFFF},
      {QStringLiteral("057344"), QStringLiteral("57344"), 0xE000, 0xE0FF},  // a leading 0 is decimal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.start + QLatin1Char(' ') + c.end).toStdString());
    ReadRig r(onBoard("LORVANE"));
    ASSERT_TRUE(r.started);
    r.fill(c.first, c.last);
    r.startText = c.start;
    r.endText = c.end;
    r.save = true;
    r.rig.user.files.push_back(r.savePath());

    EXPECT_EQ(r.read("LORVANE").kind, board::OutcomeKind::Done);
    QByteArray expected;
    for (quint32 a = c.first; a <= c.last; a += 64) expected += QByteArray{"\x31"} + char(a >> 8) + char(a);
    EXPECT_EQ(r.sentAfter(1).toHex(' ').toStdString(), expected.toHex(' ').toStdString());  // after the 0xAA wake-up
    EXPECT_EQ(r.mismatches(c.first, c.last), 0);
    EXPECT_EQ(r.rig.mesForm.captions.last(),
              QStringLiteral("Reading addresses %1 - %2 ").arg(QString::number(c.first, 16).toUpper(),
                                                                QString::number(c.last, 16).toUpper()));
    ASSERT_EQ(r.memoryWindow.dumps.size(), 1);
    EXPECT_EQ(r.memoryWindow.dumps[0].count(QStringLiteral("\r\n")), 16);
    QFile f(r.savePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("\r\n"), 8);
    // The texts are remembered as typed.
    EXPECT_EQ(r.rig.settings.readString(QStringLiteral("HC11EX"), QStringLiteral("StartRange"), QString()), c.start);
    EXPECT_EQ(r.rig.settings.readString(QStringLiteral("HC11EX"), QStringLiteral("EndRange"), QString()), c.end);
  }
}

// The dialog is filled from the stored texts (defaults on a first run) and
// its label is the tool's; the HC11 loader gets the widened range.
TEST(ReadOnBoard, DialogTextsAndTheHC11Range) {
  ReadRig r(onBoard("CALDOR"));
  ASSERT_TRUE(r.started);
  r.rig.writeImage(QStringLiteral("LDR06.DAT"), 32);
  r.startText = QStringLiteral("0xB7F0");
  r.endText = QStringLiteral("0xB610");
  EXPECT_EQ(r.read("CALDOR").kind, board::OutcomeKind::Done);
  EXPECT_EQ(r.dialogShown.label, QStringLiteral("Enter the starting and ending address range:"));
  EXPECT_EQ(r.dialogShown.startText, QStringLiteral("0xE000"));
  EXPECT_EQ(r.dialogShown.endText, QStringLiteral("0xE200"));
  EXPECT_FALSE(r.dialogShown.saveAsFile);
  EXPECT_TRUE(r.dialogShown.viewInMemoryWindow);
  EXPECT_EQ(r.mismatches(0xB600, 0xB7FF), 0);
  // After the download (0xFF, 32 image bytes, handshake 0x30): start and end
  // words, then per block the two echoed address bytes and the acknowledge.
  QByteArray expected("\xB6\x00\xB7\xFF", 4);
  for (quint32 a = 0xB600; a <= 0xB7FF; a += 64) expected += QByteArray{} + char(a >> 8) + char(a) + '\0';
  EXPECT_EQ(r.sentAfter(34, size_t(expected.size())).toHex(' ').toStdString(), expected.toHex(' ').toStdString());

  r.startText = QStringLiteral("0xE000");
  r.dialogOk = false;
  EXPECT_EQ(r.read("CALDOR").kind, board::OutcomeKind::Cancelled);
  EXPECT_EQ(r.dialogShown.startText, QStringLiteral("0xB7F0"));
  EXPECT_EQ(r.dialogShown.endText, QStringLiteral("0xB610"));
  EXPECT_EQ(r.rig.settings.readString(QStringLiteral("HC11EX"), QStringLiteral("StartRange"), QString()),
            QStringLiteral("0xB7F0"));
}

// Nothing reaches the line when the dialog is cancelled, a text is not a
// number or the model is not in the list; only the first two keep the port.
TEST(ReadOnBoard, NothingSent) {
  struct Case {
    const char* model;
    bool dialogOk;
    QString start;
    QString message;
    board::OutcomeKind kind;
  };
  const Case cases[] = {
      {"KELMARSH", false, QStringLiteral("0xE000"), QString(), board::OutcomeKind::Cancelled},
      {"KELMARSH", true, QStringLiteral("0xE0G0"), QStringLiteral("'0xE0G0' is not a valid address"),
       board::OutcomeKind::BadInput},
      {"KELMARSH", true, QStringLiteral("0x"), QStringLiteral("'0x' is not a valid address"),
       board::OutcomeKind::BadInput},
      {"kelmarsh", true, QStringLiteral("0xE000"), QStringLiteral("Memory Reading not available for this part"),
       board::OutcomeKind::NotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.toStdString() + " " + c.model);
    ReadRig r(onBoard("KELMARSH"));
    ASSERT_TRUE(r.started);
    r.dialogOk = c.dialogOk;
    r.startText = c.start;
    EXPECT_EQ(r.read(c.model).kind, c.kind);
    EXPECT_EQ(r.rig.user.messages.size(), c.message.isEmpty() ? 0u : 1u);
    if (!c.message.isEmpty() && !r.rig.user.messages.empty()) {
      EXPECT_TRUE(r.rig.user.messages[0].text.startsWith(c.message)) << r.rig.user.messages[0].text.toStdString();
    }
    EXPECT_TRUE(r.vb.hostBytes().empty());
    EXPECT_EQ(r.rig.port.baudRate(), 19200);
    EXPECT_EQ(r.rig.mesForm.showCount, 0);
    EXPECT_TRUE(r.memoryWindow.dumps.isEmpty());
    // The texts are stored once OK is pressed, whatever follows.
    EXPECT_EQ(r.rig.settings.contains(QStringLiteral("HC11EX"), QStringLiteral("StartRange")), c.dialogOk);
  }
}

// No data for the third of four blocks: the time-out is reported, and the
// save and the window cover the whole range, 0xFF where nothing came.
TEST(ReadOnBoard, DataTimeOutInTheThirdBlockStillSavesAndShows) {
  boardsim::Options o = onBoard("JARLOW");
  o.faultMuteAfter = 1 + 3 * 3;  // wake-up, three block requests; the third goes unanswered
  ReadRig r(o);
  ASSERT_TRUE(r.started);
  r.fill(0xE000, 0xE0FF);
  r.save = true;
  r.rig.user.files.push_back(r.savePath());

  const board::Outcome end = r.read("JARLOW");
  EXPECT_EQ(end.kind, board::OutcomeKind::TimedOut);
  EXPECT_EQ(end.awaited, QStringLiteral("data"));
  EXPECT_EQ(end.address, 0xE080u);
  ASSERT_EQ(r.rig.user.messages.size(), 2u);
  EXPECT_EQ(r.rig.user.messages[1].text, QStringLiteral("Timeout waiting to receive data"));
  EXPECT_EQ(r.rig.user.messages[1].caption, QStringLiteral("Corvent"));
  EXPECT_EQ(r.mismatches(0xE000, 0xE07F), 0);
  for (quint32 a = 0xE080; a <= 0xE0FF; ++a) ASSERT_EQ(r.image.at(a), 0xFF) << a;
  EXPECT_EQ(r.sentAfter(1).size(), 9);  // no fourth request

  ASSERT_EQ(r.rig.user.fileRequests.size(), 1u);
  EXPECT_EQ(r.rig.user.fileRequests[0].caption, QStringLiteral("Save File As:"));
  EXPECT_TRUE(r.rig.user.fileRequests[0].forSaving);
  QFile f(r.savePath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  ASSERT_EQ(lines.size(), 9);  // 8 records and nothing after the last line end
  EXPECT_EQ(lines[7], QByteArray("S123E0E0") + QByteArray(64, 'F') + "3C\r");
  ASSERT_EQ(r.memoryWindow.dumps.size(), 1);
  EXPECT_EQ(r.memoryWindow.dumps[0], board::hexDumpText(r.image, 0xE000, 0xE0FF));
}

// An HC11 loader that sends no block address: the read ends at once, with
// the link's time-out message, and nothing is saved or shown.
TEST(ReadOnBoard, HC11BlockAddressTimeOutShowsNothing) {
  boardsim::Options o = onBoard("GARMOND");
  o.faultMuteAfter = 1 + 256 + 1 + 4;  // 0xFF, image, handshake, range words
  ReadRig r(o);
  ASSERT_TRUE(r.started);
  r.rig.writeImage(QStringLiteral("LDR05.DAT"), 256);
  r.save = true;
  r.rig.user.files.push_back(r.savePath());
  EXPECT_EQ(r.read("GARMOND").kind, board::OutcomeKind::TimedOut);
  ASSERT_EQ(r.rig.user.messages.size(), 1u);
  EXPECT_EQ(r.rig.user.messages[0].text, QStringLiteral("Timeout waiting to receive First byte of word"));
  EXPECT_TRUE(r.rig.user.fileRequests.empty());
  EXPECT_TRUE(r.memoryWindow.dumps.isEmpty());
  EXPECT_FALSE(r.rig.mesForm.shown);
}

// Cancel pressed while the first block is read: the read stops after the
// next block's data; nothing is saved or shown.
TEST(ReadOnBoard, CancelBetweenBlocks) {
  ReadRig r(onBoard("NEVARD"));
  ASSERT_TRUE(r.started);
  r.save = true;
  r.rig.user.files.push_back(r.savePath());
  r.rig.mesForm.onText = [&](testsupport::RecordingWindow&, const QString& t) {
    if (t.contains(QLatin1String("Block 1 of 4"))) r.rig.flags.cancelRequested = true;
  };
  EXPECT_EQ(r.read("NEVARD").kind, board::OutcomeKind::Cancelled);
  EXPECT_EQ(r.sentAfter(1).toHex(' '), QByteArray("\x31\xE0\x00\x31\xE0\x40", 6).toHex(' '));
  EXPECT_TRUE(r.rig.user.fileRequests.empty());
  EXPECT_TRUE(r.memoryWindow.dumps.isEmpty());
  EXPECT_FALSE(QFile::exists(r.savePath()));
  EXPECT_FALSE(r.rig.mesForm.shown);
  EXPECT_EQ(r.rig.user.messages.size(), 1u);  // the "HC12 Utilities" box only
}

// The saved file, byte for byte: S1 records of 32 bytes, upper-case hex,
// CR LF, no header or end record.
TEST(ReadOnBoard, SavedFileExactBytes) {
  ReadRig r(onBoard("ISTOWE"));
  ASSERT_TRUE(r.started);
  r.rig.writeImage(QStringLiteral("ldr01.dat"), 64);
  r.vb.poke(0xE000, 0x41);
  r.vb.poke(0xE001, 0x00);
  r.vb.poke(0xE0FF, 0xab);
  r.startText = QStringLiteral("0xE0FF");
  r.endText = QStringLiteral("0xE0FF");
  r.save = true;
  r.view = false;
  r.rig.user.files.push_back(r.savePath());

  EXPECT_EQ(r.read("ISTOWE").kind, board::OutcomeKind::Done);
  const QByteArray ff(64, 'F');
  const QByteArray expected = QByteArray("S123E0004100") + QByteArray(60, 'F') + "D9\r\n" +  //
                              "S123E020" + ff + "FC\r\n" + "S123E040" + ff + "DC\r\n" +      //
                              "S123E060" + ff + "BC\r\n" + "S123E080" + ff + "9C\r\n" +      //
                              "S123E0A0" + ff + "7C\r\n" + "S123E0C0" + ff + "5C\r\n" +      //
                              "S123E0E0" + QByteArray(62, 'F') + "AB" + "90\r\n";
  QFile f(r.savePath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), expected);
  EXPECT_TRUE(r.memoryWindow.dumps.isEmpty());
  // The A4 bootloader is asked with 32-bit addresses.
  EXPECT_EQ(r.sentAfter(r.vb.hostBytes().size() - 20).toHex(' '),
            QByteArray("\x31\0\0\xE0\x00\x31\0\0\xE0\x40\x31\0\0\xE0\x80\x31\0\0\xE0\xC0", 20).toHex(' '));
}

}  // namespace
