// The three loader download paths against a target played by a script on a
// pseudo-terminal, so every byte on the line is accounted for.

#include "board/LoaderDownload.h"
#include "test_link_rig.h"

#include <QTimer>
#include <gtest/gtest.h>

using linktest::ScriptedTarget;
using Step = linktest::ScriptedTarget::Step;

namespace {

const QByteArray kNul(1, '\0');
// The user presses RESET: the board restarts and marks the reset with a NUL
// on a line that has been silent for a moment.
const Step kReset{true, 0, kNul, 20};

QByteArray imageBytes(int size) {
  QByteArray b(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) b[i] = char(i % 251);
  return b;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  void openAt(int baud) { ASSERT_TRUE(rig.open(pty.path(), baud)) << rig.port.lastError().toStdString(); }

  linktest::PtyTarget pty;
  linktest::Rig rig;
  ScriptedTarget target{pty};
};

// A good download per answer rule: the byte count (at most 512 image bytes),
// the speed after it, the window shown and hidden again.
TEST_F(DownloadTest, BootstrapSendsResetByteImageAndChecksAnswer) {
  struct Case {
    const char* model;
    int imageSize;
    int baudBefore;
    char probe;   // what the program sends to the loader
    char answer;  // what the loader answers
  };
  const Case cases[] = {
      {"ELSWICK", 600, 9600, 0x30, char(0xCF)},  // only the first 512 bytes go
      {"BRENVIK", 0, 1200, 0x30, char(0xCF)},    // an empty image sends 0xFF alone
      {"FARNLEY", 10, 1200, 0x00, 0x00},         // A series: any answer to 0x00 will do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    linktest::PtyTarget pty;
    linktest::Rig rig;
    ScriptedTarget target{pty};
    ASSERT_TRUE(rig.open(pty.path(), c.baudBefore));
    const QString path = rig.writeImage(QStringLiteral("LDR02.DAT"), c.imageSize);
    const int sent = std::min(c.imageSize, 512);
    target.run({kReset, Step{false, 1 + sent + 1, QByteArray(1, c.answer)}});
    rig.mesForm.onShow = [&](auto&) { target.go(); };
    rig.flags.cancelRequested = true;  // a click before the tool started does not count

    board::Link link(rig.ctx);
    EXPECT_EQ(board::bootstrapHC11(link, linktest::model(QString::fromLatin1(c.model)), path).kind,
              board::OutcomeKind::Done);

    EXPECT_EQ(target.finish(), QByteArray(1, char(0xFF)) + imageBytes(sent) + QByteArray(1, c.probe));
    EXPECT_EQ(rig.port.baudRate(), 9600);
    EXPECT_EQ(rig.mesForm.captions, QStringList{QStringLiteral("Sending Bootloader Code")});
    EXPECT_TRUE(rig.mesForm.textsShown.contains(QStringLiteral("Executing Bootloader..")));
    EXPECT_EQ(rig.mesForm.showCount, 1);
    EXPECT_FALSE(rig.mesForm.shown);
    EXPECT_TRUE(rig.user.messages.empty());
  }
}

// After a wrong answer, Retry waits for the user's next reset. The wrong
// answer is a 0x00 after a pause, which the port reads as a break; it must not
// pass for that reset.
TEST_F(DownloadTest, RetryAfterWrongAnswerWaitsForTheNextReset) {
  openAt(1200);
  const QString path = rig.writeImage(QStringLiteral("LDR04.DAT"), 8);
  target.run({kReset, Step{false, 10, kNul, 30}, kReset,
              Step{false, 10, QByteArray("\xCF", 1)}});
  rig.mesForm.onShow = [&](auto&) { target.go(); };
  int pendingWhileWaiting = -1;
  rig.user.answers = {board::Answer::Retry};
  rig.user.onMessage = [&](const testsupport::ShownMessage&) {
    // The user takes a moment before pressing RESET again.
    QTimer::singleShot(300, [&] {
      pendingWhileWaiting = pty.pending();
      target.go();
    });
  };

  board::Link link(rig.ctx);
  EXPECT_EQ(board::bootstrapHC11(link, linktest::model(QStringLiteral("CALDOR")), path).kind, board::OutcomeKind::Done);

  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_EQ(rig.user.messages[0].text, QStringLiteral(" Bootloader code was not executed."));
  EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("ERROR"));
  EXPECT_EQ(rig.user.messages[0].buttons, board::Buttons::RetryCancel);
  EXPECT_EQ(rig.user.messages[0].icon, board::Icon::Warning);
  EXPECT_EQ(pendingWhileWaiting, 0) << "the download was repeated without a reset";
  const QByteArray once = QByteArray(1, char(0xFF)) + imageBytes(8) + QByteArray(1, 0x30);
  EXPECT_EQ(target.finish(), once + once);
  EXPECT_FALSE(rig.mesForm.shown);
}

// A board (or adapter) that is slow with the echo of the download: the echo
// is over before the loader's answer is read, so no echo byte passes for the
// answer and none is left behind for the tool's first exchange. A reset break
// that crossed the tool's first byte may lead the echo: it does not count
// towards it, however late the echo's last byte comes.
TEST_F(DownloadTest, LateEchoIsNotTakenForTheAnswer) {
  struct Case {
    const char* model;
    char answer;
    bool breakFirst;
  };
  const Case cases[] = {
      {"CALDOR", char(0xCF), false},
      {"FARNLEY", char(0xFF), false},  // A series: any answer counts
      {"CALDOR", char(0xCF), true},
      {"FARNLEY", char(0xFF), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.breakFirst ? " break first" : ""));
    linktest::PtyTarget pty;
    linktest::Rig rig;
    ScriptedTarget target{pty};
    ASSERT_TRUE(rig.open(pty.path(), 1200));
    const QString path = rig.writeImage(QStringLiteral("LDR02.DAT"), 8);
    const QByteArray echo = imageBytes(8);
    if (c.breakFirst) {
      // All but the last echo byte at once, behind the stray break; the last
      // one well after the tool's own pauses would have ended.
      target.run({kReset, Step{false, 1 + 8, kNul + echo.left(7)}, Step{false, 0, echo.right(1), 300},
                  Step{false, 1, QByteArray(1, c.answer)}});
    } else {
      // The echo comes well after the tool's own pauses would have ended.
      target.run({kReset, Step{false, 1 + 8, echo, 300}, Step{false, 1, QByteArray(1, c.answer)}});
    }
    rig.mesForm.onShow = [&](auto&) { target.go(); };

    board::Link link(rig.ctx);
    EXPECT_EQ(board::bootstrapHC11(link, linktest::model(QString::fromLatin1(c.model)), path).kind,
              board::OutcomeKind::Done);
    EXPECT_EQ(link.lastByte(), quint8(c.answer));
    EXPECT_EQ(rig.port.bytesAvailable(), 0);
    EXPECT_TRUE(rig.user.messages.empty()) << rig.user.texts().join(QLatin1Char('|')).toStdString();
  }
}

TEST_F(DownloadTest, BootstrapFailuresHideTheWindowAndReturnOne) {
  openAt(9600);
  const QString path = rig.writeImage(QStringLiteral("LDR07.DAT"), 4);
  board::Link link(rig.ctx);

  // Cancel while waiting for the reset: nothing is sent, nothing is said.
  rig.mesForm.onShow = [&](auto&) { rig.flags.cancelRequested = true; };
  EXPECT_EQ(board::bootstrapHC11(link, linktest::model(QStringLiteral("ELSWICK")), path).kind,
            board::OutcomeKind::Cancelled);
  EXPECT_FALSE(rig.mesForm.shown);
  EXPECT_EQ(pty.pending(), 0);
  EXPECT_TRUE(rig.user.messages.empty());

  // Wrong answer, then Cancel.
  target.run({kReset, Step{false, 6, QByteArray("\x3F", 1)}, kReset,
              Step{false, 6, QByteArray()}});
  rig.mesForm.onShow = [&](auto&) { target.go(); };
  rig.user.answers = {board::Answer::Cancel};
  const board::Outcome refused = board::bootstrapHC11(link, linktest::model(QStringLiteral("ELSWICK")), path);
  EXPECT_EQ(refused.kind, board::OutcomeKind::BoardRefused);
  EXPECT_EQ(refused.step, board::ToolStep::LoaderStart);
  EXPECT_EQ(refused.byte, 0x3F);
  EXPECT_FALSE(rig.mesForm.shown);
  ASSERT_EQ(rig.user.messages.size(), 1u);

  // No answer at all: the time-out names the awaited byte.
  rig.user.messages.clear();
  const board::Outcome silent = board::bootstrapHC11(link, linktest::model(QStringLiteral("ELSWICK")), path);
  EXPECT_EQ(silent.kind, board::OutcomeKind::TimedOut);
  EXPECT_EQ(silent.awaited, QStringLiteral("Bootloader response character"));
  EXPECT_FALSE(rig.mesForm.shown);
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_EQ(rig.user.messages[0].text, QStringLiteral("Timeout waiting to receive Bootloader response character"));
  EXPECT_EQ(link.lastByte(), -1);
}

TEST_F(DownloadTest, MissingImageIsReportedWithItsPath) {
  openAt(9600);
  rig.writeImage(QStringLiteral("ldr02.dat"), 4);  // names are taken exactly as written
  rig.writeImage(QStringLiteral("LDR01.DAT"), 4);
  const QDir dat(rig.ctx.datFolder);
  board::Link link(rig.ctx);

  struct Case {
    std::function<board::Outcome()> run;
    QString path;
    QString reason;  // the message's second line
  };
  const Case cases[] = {
      {[&] {
         return board::bootstrapHC11(link, linktest::model(QStringLiteral("ELSWICK")),
                                     dat.filePath(QStringLiteral("LDR02.DAT")));
       },
       dat.filePath(QStringLiteral("LDR02.DAT")), QStringLiteral("no such file")},
      {[&] { return linktest::loadHC12Bootloader(link, QStringLiteral("HALVERN")); },
       dat.filePath(QStringLiteral("ldr01.dat")), QStringLiteral("no such file")},
      {[&] {
         return board::bootstrapHC11(link, linktest::model(QStringLiteral("BRENVIK")), rig.ctx.datFolder);
       },  // a folder
       rig.ctx.datFolder, QStringLiteral("it is a folder, not a file")},
  };
  for (const Case& c : cases) {
    rig.user.messages.clear();
    const board::Outcome end = c.run();
    EXPECT_EQ(end.kind, board::OutcomeKind::FileProblem);
    EXPECT_EQ(end.step, board::ToolStep::LoaderImage);
    EXPECT_EQ(end.path, c.path);
    ASSERT_EQ(rig.user.messages.size(), 1u);
    EXPECT_EQ(rig.user.messages[0].text, QStringLiteral("Cannot Open Config File: ") + c.path + u'\n' + c.reason);
    EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("ERROR"));
  }
  EXPECT_EQ(rig.mesForm.showCount + rig.mesForm2.showCount, 0);
  EXPECT_EQ(pty.pending(), 0);
}

// ISTOWE: the bus width preselected from the stored choice, sent after the
// wake-up answer and stored at that moment, even if the status byte never comes.
TEST_F(DownloadTest, IstoweBusWidthIsSentAndStored) {
  struct Case {
    const char* stored;  // "Globals"/"HC12Bus" before, nullptr: none
    int pick;            // the user's pick in the list, -2: leave the preselection
    int preselected;
    char busByte;
    bool statusComes;
    int storedAfter;
  };
  const Case cases[] = {
      {nullptr, -2, 0, 0x00, true, 0},
      {"0", 1, 0, 0x01, false, 1},          // stored although the status byte times out
      {"5", -2, -1, char(0xFF), true, -1},  // no entry selected: index -1, sent as 0xFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    linktest::PtyTarget pty;
    linktest::Rig rig;
    ScriptedTarget target{pty};
    ASSERT_TRUE(rig.open(pty.path(), 19200));
    rig.writeImage(QStringLiteral("ldr01.dat"), 20);
    if (c.stored) rig.settings.write(QStringLiteral("Globals"), QStringLiteral("HC12Bus"), QString::fromLatin1(c.stored));
    target.run({Step{true, 0, QByteArray("?")}, Step{false, 20 + 1, QByteArray("\x01", 1)},
                Step{false, 1, c.statusComes ? QByteArray("\x00", 1) : QByteArray()}});
    int preselected = -3;
    rig.mesForm2.onShow = [&](testsupport::RecordingWindow& w) {
      preselected = w.selected;
      if (c.pick != -2) w.selected = c.pick;
      target.go();
    };

    board::Link link(rig.ctx);
    EXPECT_EQ(linktest::loadHC12Bootloader(link, QStringLiteral("ISTOWE")).kind,
              c.statusComes ? board::OutcomeKind::Done : board::OutcomeKind::TimedOut);

    EXPECT_EQ(rig.port.baudRate(), 9600);
    EXPECT_EQ(rig.mesForm2.choices,
              (QStringList{QStringLiteral("8-bit, Narrow Mode"), QStringLiteral("16-bit, Wide Mode")}));
    EXPECT_EQ(preselected, c.preselected);
    EXPECT_EQ(rig.mesForm2.captions, QStringList{QStringLiteral("Sending Bootloader Code")});
    EXPECT_FALSE(rig.mesForm2.textsShown.contains(QStringLiteral("Executing Bootloader..")));
    EXPECT_FALSE(rig.mesForm2.shown);
    EXPECT_EQ(rig.mesForm.showCount, 0);
    EXPECT_EQ(target.finish(), imageBytes(20) + QByteArray("\xAA", 1) + QByteArray(1, c.busByte));
    EXPECT_EQ(rig.settings.readInteger(QStringLiteral("Globals"), QStringLiteral("HC12Bus"), 99), c.storedAfter);
    EXPECT_EQ(link.hc12BusMode(), uint8_t(c.busByte));
    if (!c.statusComes) {
      ASSERT_EQ(rig.user.messages.size(), 1u);
      EXPECT_EQ(rig.user.messages[0].text, QStringLiteral("Timeout waiting to receive AutoStart status byte"));
    }
  }
}

TEST_F(DownloadTest, HalvernAlwaysSendsNarrowBusAndLeavesTheChoiceAlone) {
  openAt(9600);
  rig.writeImage(QStringLiteral("ldr01.dat"), 3);
  rig.settings.writeInteger(QStringLiteral("Globals"), QStringLiteral("HC12Bus"), 1);
  target.run({Step{true, 0, QByteArray("?")}, Step{false, 4, QByteArray("\xAA", 1)}, Step{false, 1, QByteArray("\x00", 1)}});
  rig.mesForm.onShow = [&](auto&) { target.go(); };

  board::Link link(rig.ctx);
  EXPECT_EQ(linktest::loadHC12Bootloader(link, QStringLiteral("HALVERN")).kind, board::OutcomeKind::Done);
  EXPECT_EQ(target.finish(), imageBytes(3) + QByteArray("\xAA\x00", 2));
  EXPECT_TRUE(rig.mesForm.textsShown.first().startsWith(QStringLiteral(" - Make sure MODA jumper is ON\n")));
  EXPECT_TRUE(rig.mesForm.textsShown.contains(QStringLiteral("Executing Bootloader..")));
  EXPECT_FALSE(rig.mesForm.shown);
  EXPECT_EQ(rig.mesForm2.showCount, 0);
  EXPECT_EQ(rig.settings.readInteger(QStringLiteral("Globals"), QStringLiteral("HC12Bus"), 99), 1);
  EXPECT_EQ(rig.port.issueRxTriggerEvent(), 0);
}

TEST_F(DownloadTest, CancelBeforeThePromptSendsNothing) {
  openAt(9600);
  rig.writeImage(QStringLiteral("ldr01.dat"), 3);
  rig.mesForm2.onShow = [&](auto&) { rig.flags.cancelRequested = true; };
  board::Link link(rig.ctx);
  EXPECT_EQ(linktest::loadHC12Bootloader(link, QStringLiteral("ISTOWE")).kind, board::OutcomeKind::Cancelled);
  EXPECT_FALSE(rig.mesForm2.shown);
  EXPECT_EQ(pty.pending(), 0);
  EXPECT_TRUE(rig.user.messages.empty());
  EXPECT_EQ(rig.port.issueRxTriggerEvent(), 0);
  EXPECT_FALSE(rig.settings.contains(QStringLiteral("Globals"), QStringLiteral("HC12Bus")));
}

TEST_F(DownloadTest, UtilitiesStart) {
  const QString text = QStringLiteral(" - Press RESET on the board then select OK to begin...");
  struct Case {
    board::Answer user;
    QByteArray reply;
    board::OutcomeKind result;
    QString shown;  // message after the question, empty: none
    QString caption;
  };
  const Case cases[] = {
      {board::Answer::Ok, QByteArray("\xAA", 1), board::OutcomeKind::Done, QString(), QString()},
      {board::Answer::Ok, QByteArray("\x55", 1), board::OutcomeKind::BoardRefused,
       QStringLiteral("Utilities did not start.  Try again."), QStringLiteral("Corvent")},
      {board::Answer::Ok, QByteArray(), board::OutcomeKind::TimedOut,
       QStringLiteral("Timeout waiting to receive start byte"), QStringLiteral("ERROR")},
      {board::Answer::Cancel, QByteArray(), board::OutcomeKind::Cancelled, QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.toStdString());
    linktest::PtyTarget pty;
    linktest::Rig rig;
    ScriptedTarget target{pty};
    ASSERT_TRUE(rig.open(pty.path(), 1200));
    target.run({Step{false, 1, c.reply}});
    rig.user.answers = {c.user};

    board::Link link(rig.ctx);
    EXPECT_EQ(board::startHC12Utilities(link, text).kind, c.result);

    EXPECT_EQ(rig.port.baudRate(), 9600);
    ASSERT_GE(rig.user.messages.size(), 1u);
    EXPECT_EQ(rig.user.messages[0].text, text);
    EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("HC12 Utilities"));
    EXPECT_EQ(rig.user.messages[0].buttons, board::Buttons::OkCancel);
    EXPECT_EQ(rig.user.messages.size(), c.shown.isEmpty() ? 1u : 2u);
    if (!c.shown.isEmpty()) {
      EXPECT_EQ(rig.user.messages[1].text, c.shown);
      EXPECT_EQ(rig.user.messages[1].caption, c.caption);
    }
    EXPECT_EQ(target.finish(), c.user == board::Answer::Ok ? QByteArray("\xAA", 1) : QByteArray());
  }
}

}  // namespace
