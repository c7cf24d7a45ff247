// The download paths end to end on the virtual board: Retry after a wrong
// loader answer, Cancel, the HC12 A4 bus width, the resident utilities.

#include "board/LoaderDownload.h"
#include "sim/boardsim/VirtualBoard.h"
#include "test_link_rig.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct OnBoard {
  explicit OnBoard(boardsim::Options options) : vb(std::move(options)) {
    std::string error;
    started = vb.start(&error);
    EXPECT_TRUE(started) << error;
    if (started) {
      EXPECT_TRUE(rig.open(QString::fromStdString(vb.slavePath()), 9600));
    }
  }
  boardsim::VirtualBoard vb;
  linktest::Rig rig;
  bool started = false;
};

boardsim::Options boardOptions(const char* model) {
  boardsim::Options o;
  o.board = model;
  o.loaderRole = "config";
  return o;
}

TEST(DownloadOnBoard, WrongAnswerRetryWaitsForResetThenCancel) {
  boardsim::Options o = boardOptions("ELSWICK");
  o.faultWrongAnswer = true;
  OnBoard b(o);
  ASSERT_TRUE(b.started);
  const QString path = b.rig.writeImage(QStringLiteral("LDR02.DAT"), 256);
  b.rig.mesForm.onShow = [&](auto&) { b.vb.pressReset(boardsim::ResetMode::Bootstrap); };
  b.rig.user.answers = {board::Answer::Retry, board::Answer::Cancel};
  size_t sentAtRetry = 0, sentBeforeReset = 0;
  b.rig.user.onMessage = [&](const testsupport::ShownMessage&) {
    if (b.rig.user.messages.size() != 1) return;
    sentAtRetry = b.vb.hostBytes().size();
    QTimer::singleShot(300, [&] {  // the user presses RESET a moment later
      sentBeforeReset = b.vb.hostBytes().size();
      b.vb.pressReset(boardsim::ResetMode::Bootstrap);
    });
  };

  board::Link link(b.rig.ctx);
  EXPECT_EQ(board::bootstrapHC11(link, linktest::model(QStringLiteral("ELSWICK")), path).kind,
            board::OutcomeKind::BoardRefused);
  ASSERT_EQ(b.rig.user.messages.size(), 2u);
  EXPECT_EQ(b.rig.user.messages[0].text, QStringLiteral(" Bootloader code was not executed."));
  EXPECT_EQ(b.rig.user.messages[1].text, QStringLiteral(" Bootloader code was not executed."));
  EXPECT_EQ(sentBeforeReset, sentAtRetry);
  EXPECT_EQ(b.vb.hostBytes().size(), 2 * sentAtRetry);  // the second download equals the first
  EXPECT_FALSE(b.rig.mesForm.shown);
}

// A 1200-baud board answers wrongly once. The retry's 0xFF and image must
// reach the boot ROM at the download speed again (sent at 9600 they arrive
// garbled and the loader never runs), and the loader then answers at 9600.
TEST(DownloadOnBoard, RetryAfterWrongAnswerDownloadsAtTheCallersSpeed) {
  boardsim::Options o = boardOptions("DUNMERE");
  o.faultWrongAnswer = true;
  o.faultWrongAnswerTimes = 1;
  OnBoard b(o);
  ASSERT_TRUE(b.started);
  b.rig.port.setBaudRate(1200);
  const QString path = b.rig.writeImage(QStringLiteral("LDR04.DAT"), 32);
  b.rig.mesForm.onShow = [&](auto&) { b.vb.pressReset(boardsim::ResetMode::Bootstrap); };
  b.rig.user.answers = {board::Answer::Retry};
  int baudAtReset = -1;
  b.rig.user.onMessage = [&](const testsupport::ShownMessage&) {
    QTimer::singleShot(100, [&] {  // the user presses RESET again
      baudAtReset = b.rig.port.baudRate();
      b.vb.pressReset(boardsim::ResetMode::Bootstrap);
    });
  };

  board::Link link(b.rig.ctx);
  EXPECT_EQ(board::bootstrapHC11(link, linktest::model(QStringLiteral("DUNMERE")), path).kind,
            board::OutcomeKind::Done)
      << b.rig.user.texts().join('|').toStdString() << " board: " << b.vb.state();
  ASSERT_EQ(b.rig.user.messages.size(), 1u);
  EXPECT_EQ(b.rig.user.messages[0].text, QStringLiteral(" Bootloader code was not executed."));
  EXPECT_EQ(baudAtReset, 1200);
  EXPECT_EQ(b.vb.state(), "loader-config");
  EXPECT_EQ(b.rig.port.baudRate(), 9600);
}

TEST(DownloadOnBoard, CancelWhileWaitingForReset) {
  OnBoard b(boardOptions("BRENVIK"));
  ASSERT_TRUE(b.started);
  b.rig.port.setBaudRate(1200);
  const QString path = b.rig.writeImage(QStringLiteral("LDR04.DAT"), 256);
  b.rig.mesForm.onShow = [&](auto&) { b.rig.flags.cancelRequested = true; };
  board::Link link(b.rig.ctx);
  EXPECT_EQ(board::bootstrapHC11(link, linktest::model(QStringLiteral("BRENVIK")), path).kind,
            board::OutcomeKind::Cancelled);
  EXPECT_TRUE(b.vb.hostBytes().empty());
  EXPECT_TRUE(b.rig.user.messages.empty());
  EXPECT_FALSE(b.rig.mesForm.shown);
}

TEST(DownloadOnBoard, BootloaderBusWidth) {
  struct Case {
    const char* model;
    int pick;         // ISTOWE's list choice
    bool statusMute;  // the board says nothing after the bus-mode byte
    int busOnBoard;
    int stored;       // "Globals"/"HC12Bus" afterwards, 99: untouched
  };
  const Case cases[] = {
      {"ISTOWE", 1, false, 1, 1},
      {"ISTOWE", 1, true, 1, 1},  // stored even though the status byte times out
      {"HALVERN", 1, false, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.statusMute ? " mute" : ""));
    const int imageSize = 128;
    boardsim::Options o = boardOptions(c.model);
    if (c.statusMute) o.faultMuteAfter = imageSize + 2;  // image, 0xAA, bus mode
    OnBoard b(o);
    ASSERT_TRUE(b.started);
    b.rig.port.setBaudRate(2400);
    b.rig.writeImage(QStringLiteral("ldr01.dat"), imageSize);
    for (auto* w : {&b.rig.mesForm, &b.rig.mesForm2}) {
      w->onShow = [&](testsupport::RecordingWindow& shown) {
        shown.selected = c.pick;
        b.vb.pressReset(boardsim::ResetMode::Bootstrap);
      };
    }

    board::Link link(b.rig.ctx);
    EXPECT_EQ(linktest::loadHC12Bootloader(link, QString::fromLatin1(c.model)).kind,
              c.statusMute ? board::OutcomeKind::TimedOut : board::OutcomeKind::Done);
    EXPECT_EQ(b.vb.hc12BusMode(), c.busOnBoard);
    EXPECT_EQ(b.rig.settings.readInteger(QStringLiteral("Globals"), QStringLiteral("HC12Bus"), 99), c.stored);
    EXPECT_EQ(b.rig.port.baudRate(), 9600);
    EXPECT_FALSE(b.rig.mesForm.shown || b.rig.mesForm2.shown);
    EXPECT_EQ(b.rig.user.messages.size(), c.statusMute ? 1u : 0u) << b.rig.user.texts().join('|').toStdString();
  }
}

TEST(DownloadOnBoard, UtilitiesStart) {
  struct Case {
    bool wrongAnswer;
    bool mute;
    board::OutcomeKind result;
    QString message;
  };
  const Case cases[] = {
      {false, false, board::OutcomeKind::Done, QString()},
      {true, false, board::OutcomeKind::BoardRefused, QStringLiteral("Utilities did not start.  Try again.")},
      {false, true, board::OutcomeKind::TimedOut, QStringLiteral("Timeout waiting to receive start byte")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    boardsim::Options o = boardOptions("JARLOW");
    o.faultWrongAnswer = c.wrongAnswer;
    if (c.mute) o.faultMuteAfter = 0;
    OnBoard b(o);
    ASSERT_TRUE(b.started);
    b.rig.port.setBaudRate(1200);
    b.rig.user.onMessage = [&](const testsupport::ShownMessage& m) {
      if (m.caption == QLatin1String("HC12 Utilities")) b.vb.pressReset(boardsim::ResetMode::Bootstrap);
    };
    board::Link link(b.rig.ctx);
    const board::ModelInfo* model = board::findModel(QStringLiteral("JARLOW"));
    EXPECT_EQ(board::startTargetProgram(link, *model, model->read).kind, c.result);
    ASSERT_EQ(b.rig.user.messages.size(), c.message.isEmpty() ? 1u : 2u);
    EXPECT_EQ(b.rig.user.messages[0].text, model->read.instructions);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(b.rig.user.messages[1].text, c.message);
    }
    EXPECT_EQ(b.rig.port.baudRate(), 9600);
  }
}

}  // namespace
