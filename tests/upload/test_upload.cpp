// The upload end to end: a real serial port on the virtual board's
// pseudo-terminal, its run-mode monitor echoing what it is sent.

#include "upload/FileUpload.h"

#include "ScriptedUser.h"
#include "board/FileHistory.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"
#include "sim/boardsim/VirtualBoard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

// Readable failure output.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using board::OutcomeKind;

const QString kTimeout = QStringLiteral("Timeout waiting to receive echo character");

struct Rig {
  QTemporaryDir home;
  std::unique_ptr<boardsim::VirtualBoard> board;
  comm::SerialPort port;
  testsupport::ScriptedUser user;
  testsupport::RecordingWindow mesForm, mesForm2, status;
  board::MemorySettings settings;
  board::Waiter waiter;
  board::CancelFlags flags;
  board::ToolContext ctx{port, user, mesForm, mesForm2, status, settings, waiter, flags, nullptr, QString()};

  explicit Rig(int muteAfter = -1, int dropAfter = -1) {
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    boardsim::Options o;
    o.board = "JARLOW";
    o.pace = true;
    o.startMode = boardsim::ResetMode::Run;
    o.faultMuteAfter = muteAfter;
    o.faultDropAfter = dropAfter;
    board = std::make_unique<boardsim::VirtualBoard>(o);
    std::string error;
    EXPECT_TRUE(board->start(&error)) << error;
    port.setBaudRate(9600);
    EXPECT_GE(port.open(QString::fromStdString(board->slavePath())), 1) << port.lastError().toStdString();
    // The monitor greets with a prompt; the terminal would have shown it.
    // (Opening the port drops what had arrived, so the port may see only the
    // greeting's end: the board's own record counts from here on.)
    QByteArray seen;
    EXPECT_TRUE(board::Waiter::waitUntil(
        [&] {
          seen += port.takeReceived();
          return seen.endsWith("> ");
        },
        5000));
    board->clearHostBytes();
    board->clearBoardBytes();
  }

  QString writeFile(const QByteArray& content, const QString& name = QStringLiteral("up.txt")) {
    const QString path = home.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }

  QByteArray sent() const {
    const auto b = board->hostBytes();
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
  }
  // What the board received, once that is at least `n` bytes (or after 5 s):
  // the port only models the wire, and the board's own thread takes the bytes
  // from the pseudo-terminal whenever it gets to run.
  QByteArray sent(qsizetype n) const {
    board::Waiter::waitUntil([&] { return sent().size() >= n; }, 5000);
    return sent();
  }

  // Waits until the board has everything it was sent (the port models the wire).
  bool lineIdle() {
    return board::Waiter::waitUntil([&] { return port.txQueueCount() == 0; }, 10000) &&
           board::Waiter::waitUntil([&] { return board->state() == "run"; }, 1000);
  }
};

TEST(Upload, PiecesAndLineCounter) {
  const QByteArray l600(600, 'x');
  struct Case {
    const char* name;
    QByteArray content;
    QByteArray onWire;
    int lines;  // pieces sent
  };
  const Case cases[] = {
      {"empty file", "", "", 0},
      {"three CR LF lines", "md 0 1\r\nhelp\r\nmd 10 1\r\n", "md 0 1\nhelp\nmd 10 1\n", 3},
      {"last line without a line end", "help\r\nmd 0 1", "help\nmd 0 1", 2},
      {"600 characters in three pieces", l600 + "\r\n", l600 + "\n", 3},
  };
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.board->clearHostBytes();
    rig.status.textsShown.clear();
    rig.status.captions.clear();
    const QString path = rig.writeFile(c.content);
    EXPECT_EQ(upload::sendFile(rig.ctx, path, 0, false).kind, OutcomeKind::Done);
    ASSERT_TRUE(rig.lineIdle());
    EXPECT_EQ(rig.sent(c.onWire.size()), c.onWire);
    QStringList counter;
    for (int i = 1; i <= c.lines + 1; ++i) counter << QStringLiteral("Line:  %1").arg(i);
    EXPECT_EQ(rig.status.textsShown, counter);
    EXPECT_EQ(rig.status.captions, QStringList{path});
    EXPECT_EQ(rig.status.showCount, int(&c - cases) + 1);
    EXPECT_FALSE(rig.status.shown);
    EXPECT_TRUE(rig.user.messages.empty());
  }
}

// A piece with a NUL byte goes out only up to it; the rest of that line (its
// line end too) is lost, which the status window counts and a warning tells.
TEST(Upload, LinesCutAtANulAreCountedAndTold) {
  Rig rig;
  const QString path = rig.writeFile(QByteArray("help\r\nab\0cd\r\nx\0\r\nmd 0 1\r\n", 25));
  EXPECT_EQ(upload::sendFile(rig.ctx, path, 0, false).kind, OutcomeKind::Done);
  ASSERT_TRUE(rig.lineIdle());
  EXPECT_EQ(rig.sent(15), QByteArray("help\nabxmd 0 1\n"));
  EXPECT_EQ(rig.status.textsShown,
            (QStringList{"Line:  1", "Line:  2", "Line:  3   (1 cut short at a NUL byte)",
                         "Line:  4   (2 cut short at a NUL byte)", "Line:  5   (2 cut short at a NUL byte)"}));
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_TRUE(rig.user.messages[0].text.startsWith(QStringLiteral("2 line(s) of ")))
      << rig.user.messages[0].text.toStdString();
  EXPECT_TRUE(rig.user.messages[0].text.endsWith(QStringLiteral("(the first was line 2).")));
  EXPECT_EQ(rig.user.messages[0].icon, board::Icon::Warning);
}

TEST(Upload, EchoWaitTakesOneReplyBytePerLine) {
  Rig rig;
  const QString path = rig.writeFile("help\r\nmd 0 1\r\nnothing\r\n");
  EXPECT_EQ(upload::sendFile(rig.ctx, path, 5, true).kind, OutcomeKind::Done);
  EXPECT_TRUE(rig.user.messages.empty());
  EXPECT_EQ(rig.sent(20), QByteArray("help\nmd 0 1\nnothing\n"));
  // Everything the monitor answered, up to its answer to the last line,
  // reaches the port; the upload took one byte per line and left the rest
  // for the terminal.
  QByteArray left;
  ASSERT_TRUE(rig.lineIdle());
  const bool all = board::Waiter::waitUntil(
      [&] {
        left += rig.port.takeReceived();
        return qsizetype(rig.board->boardBytes().size()) == left.size() + 3 &&
               left.contains("What?") && left.endsWith("> ");
      },
      5000);
  EXPECT_TRUE(all) << left.toStdString();
}

TEST(Upload, EchoTimeoutStopsAfterTheFirstLine) {
  Rig rig(1);  // the monitor falls silent once the first byte arrives
  const QString path = rig.writeFile("help\r\nmd 0 1\r\n");
  EXPECT_EQ(upload::sendFile(rig.ctx, path, 0, true).kind, OutcomeKind::TimedOut);
  ASSERT_TRUE(rig.lineIdle());
  EXPECT_EQ(rig.sent(5), QByteArray("help\n"));
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_EQ(rig.user.messages[0].text, kTimeout);
  EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("Corvent"));
  EXPECT_EQ(rig.user.messages[0].buttons, board::Buttons::Ok);
  EXPECT_FALSE(rig.status.shown);
  EXPECT_EQ(rig.status.textsShown, QStringList{QStringLiteral("Line:  1")});
}

// Without the echo wait nothing is read back, so only the writes can tell
// that the line went away: the upload stops there instead of reporting
// lines as sent that never left.
TEST(Upload, LostLineStopsTheUploadWithoutEchoWait) {
  Rig rig(-1, 1);  // the board hangs up once the first byte arrived
  QByteArray text;
  for (int i = 0; i < 200; ++i) text += "md " + QByteArray::number(i * 16) + " 10\r\n";
  const QString path = rig.writeFile(text);
  const board::Outcome end = upload::sendFile(rig.ctx, path, 0, false);
  EXPECT_EQ(end.kind, OutcomeKind::PortLost);
  EXPECT_EQ(end.step, board::ToolStep::UploadLine);
  EXPECT_GT(end.line, 0);
  EXPECT_LT(end.line, 200);
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_TRUE(rig.user.messages[0].text.startsWith(QStringLiteral("Cannot send line %1:\n").arg(end.line)))
      << rig.user.messages[0].text.toStdString();
  EXPECT_TRUE(rig.user.messages[0].text.contains(QLatin1String("disconnected"))) << rig.user.messages[0].text.toStdString();
  EXPECT_FALSE(rig.status.shown);
  EXPECT_TRUE(rig.port.isLost());
}

TEST(Upload, CancelBeforeTheNextLineIsRead) {
  Rig rig;
  const QString path = rig.writeFile(QByteArray(200, 'a') + "\r\nmd 0 1\r\nhelp\r\n");
  // Clicked while the first line (about 210 ms on the wire) is still leaving
  // the transmit queue.
  rig.status.onText = [&](auto&, const QString& t) {
    if (t == QStringLiteral("Line:  2"))
      QTimer::singleShot(20, [&] { rig.flags.uploadCancel = true; });
  };
  EXPECT_EQ(upload::sendFile(rig.ctx, path, 0, false).kind, OutcomeKind::Cancelled);
  ASSERT_TRUE(rig.lineIdle());
  EXPECT_EQ(rig.sent(201), QByteArray(200, 'a') + "\n");
  EXPECT_FALSE(rig.status.shown);
  EXPECT_TRUE(rig.user.messages.empty());
}

TEST(Upload, CancelDuringPacingStillSendsTheLineReadAndAwaitsItsReply) {
  Rig rig;
  const QString path = rig.writeFile("help\r\nmd 0 1\r\n");
  // The click lands while the first line waits out its pacing delay.
  QTimer click;
  click.setSingleShot(true);
  QObject::connect(&click, &QTimer::timeout, [&] { rig.flags.uploadCancel = true; });
  rig.status.onShow = [&](auto&) { click.start(300); };
  const auto leftBefore = rig.board->boardBytes().size();
  EXPECT_EQ(upload::sendFile(rig.ctx, path, 1500, true).kind, OutcomeKind::Cancelled);
  ASSERT_TRUE(rig.lineIdle());
  EXPECT_EQ(rig.sent(5), QByteArray("help\n"));
  EXPECT_GT(rig.board->boardBytes().size(), leftBefore);  // the monitor answered
  EXPECT_TRUE(rig.user.messages.empty());
  EXPECT_EQ(rig.status.textsShown, (QStringList{QStringLiteral("Line:  1"), QStringLiteral("Line:  2")}));
}

TEST(Upload, DialogStoresHistoryPacingAndEcho) {
  Rig rig;
  const QString path = rig.writeFile("help\r\n");
  QStringList older;
  for (int i = 0; i < 20; ++i) older << rig.home.filePath(QStringLiteral("old%1.txt").arg(i));
  older[4] = path;  // already in the history at position 5
  rig.settings.writeString(QStringLiteral("Paths"), QStringLiteral("UpHistory"), board::FileHistory::format(older));
  rig.settings.writeInteger(QStringLiteral("COM"), QStringLiteral("PaceLine"), 7);

  board::UploadDialogData shown;
  rig.user.onUploadDialog = [&](board::UploadDialogData& d) {
    shown = d;
    d.path = d.history[4];
    d.pacing = QStringLiteral("-3");
    d.lineEcho = true;
    return true;
  };
  EXPECT_EQ(upload::fileUpload(rig.ctx, QStringLiteral("JARLOW")).kind, OutcomeKind::Done);
  EXPECT_EQ(shown.history, older);
  EXPECT_EQ(shown.path, older.first());
  EXPECT_EQ(shown.pacing, QStringLiteral("7"));
  EXPECT_FALSE(shown.lineEcho);

  QStringList expected = older;
  expected.removeAt(4);
  expected.prepend(path);
  EXPECT_EQ(board::FileHistory::load(rig.settings, QStringLiteral("UpHistory")), expected);
  EXPECT_EQ(rig.settings.readString(QStringLiteral("COM"), QStringLiteral("PaceLine"), {}), QStringLiteral("-3"));
  EXPECT_EQ(rig.settings.readString(QStringLiteral("COM"), QStringLiteral("LineEcho"), {}), QStringLiteral("1"));
  ASSERT_TRUE(rig.lineIdle());
  EXPECT_EQ(rig.sent(5), QByteArray("help\n"));

  // A new file pushes the oldest entry out of the full list.
  const QString other = rig.writeFile("help\r\n", QStringLiteral("other.txt"));
  rig.user.onUploadDialog = [&](board::UploadDialogData& d) {
    d.path = other;
    return true;
  };
  EXPECT_EQ(upload::fileUpload(rig.ctx, QStringLiteral("JARLOW")).kind, OutcomeKind::Done);
  const QStringList after = board::FileHistory::load(rig.settings, QStringLiteral("UpHistory"));
  EXPECT_EQ(after.size(), 20);
  EXPECT_EQ(after.first(), other);
  EXPECT_EQ(after.mid(1), expected.mid(0, 19));
}

TEST(Upload, DialogRefusals) {
  Rig rig;
  rig.settings.writeInteger(QStringLiteral("COM"), QStringLiteral("PaceLine"), 0);
  rig.settings.writeBool(QStringLiteral("COM"), QStringLiteral("LineEcho"), false);

  // Cancel: nothing stored, nothing sent, no status window.
  rig.user.onUploadDialog = [](board::UploadDialogData& d) {
    d.pacing = QStringLiteral("9");
    return false;
  };
  EXPECT_EQ(upload::fileUpload(rig.ctx, QString()).kind, OutcomeKind::Cancelled);
  EXPECT_EQ(rig.settings.readInteger(QStringLiteral("COM"), QStringLiteral("PaceLine"), -1), 0);

  // A path where no file exists: nothing stored, then "Cannot Open File".
  rig.user.onUploadDialog = [&](board::UploadDialogData& d) {
    d.path = rig.home.filePath(QStringLiteral("missing.txt"));
    d.pacing = QStringLiteral("9");
    d.lineEcho = true;
    return true;
  };
  EXPECT_EQ(upload::fileUpload(rig.ctx, QString()).kind, OutcomeKind::FileProblem);
  EXPECT_FALSE(rig.settings.contains(QStringLiteral("Paths"), QStringLiteral("UpHistory")));
  EXPECT_EQ(rig.settings.readInteger(QStringLiteral("COM"), QStringLiteral("PaceLine"), -1), 0);
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_EQ(rig.user.messages[0].text,
            QStringLiteral("Cannot Open File\n") + rig.home.filePath(QStringLiteral("missing.txt")) +
                QStringLiteral(": no such file"));
  EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("ERROR"));
  EXPECT_EQ(rig.status.showCount, 0);

  // A pacing text that is no whole number: said so; history stored, pacing
  // and echo keep their values, and the file goes out with those.
  const QString path = rig.writeFile("help\r\n");
  rig.user.messages.clear();
  rig.user.onUploadDialog = [&](board::UploadDialogData& d) {
    d.path = path;
    d.pacing = QStringLiteral("12.5");
    d.lineEcho = true;
    return true;
  };
  EXPECT_EQ(upload::fileUpload(rig.ctx, QString()).kind, OutcomeKind::Done);
  EXPECT_EQ(board::FileHistory::load(rig.settings, QStringLiteral("UpHistory")), QStringList{path});
  EXPECT_EQ(rig.settings.readInteger(QStringLiteral("COM"), QStringLiteral("PaceLine"), -1), 0);
  EXPECT_FALSE(rig.settings.readBool(QStringLiteral("COM"), QStringLiteral("LineEcho"), true));
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_TRUE(rig.user.messages[0].text.contains(QStringLiteral("'12.5' is not a whole number")));
  ASSERT_TRUE(rig.lineIdle());
  EXPECT_EQ(rig.sent(5), QByteArray("help\n"));
}

}  // namespace
