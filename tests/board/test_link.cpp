// The link's steps, the download's retry and the block walk against a target
// scripted in memory: every byte on the line is accounted for, and a time-out
// costs nothing.

#include "board/Link.h"
#include "board/LoaderDownload.h"
#include "board/MemoryImage.h"
#include "board/Models.h"
#include "board/ProgramMemory.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "ScriptedPort.h"
#include "ScriptedUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using board::OutcomeKind;
using board::Phase;
using testsupport::ScriptedPort;

namespace {

// A tool run's surroundings around the scripted line.
struct Rig {
  ScriptedPort port;
  testsupport::ScriptedUser user;
  testsupport::RecordingWindow mesForm, mesForm2, statusForm;
  board::MemorySettings settings;
  board::Waiter waiter;
  board::CancelFlags flags;
  QTemporaryDir dat;
  board::ToolContext ctx{port, user, mesForm, mesForm2, statusForm, settings, waiter, flags, nullptr, dat.path()};

  QString writeImage(const QString& name, const QByteArray& bytes) {
    QFile f(QDir(dat.path()).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
};

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

// --- link steps ----------------------------------------------------------------

TEST(LinkSteps, SendsWordsHighByteFirstAndReadsNothingMeanwhile) {
  Rig rig;
  board::Link link(rig.ctx);
  rig.port.reply(0x55);  // must stay unread by the sends
  link.sendWord(0x1234);
  link.sendByte(0xFF);
  EXPECT_EQ(rig.port.sent, bytes({0x12, 0x34, 0xFF}));
  ASSERT_TRUE(link.receiveByte(QStringLiteral("x")).ok());
  EXPECT_EQ(link.lastByte(), 0x55);
  EXPECT_TRUE(rig.user.messages.empty());
}

// Nothing comes: the outcome names what was awaited and the user is told the
// time-out ("byte" for an empty name); a line that went away says so too.
TEST(LinkSteps, ReceiveTimeOutAndLostLine) {
  struct Case {
    QString what;
    bool lost;
    OutcomeKind kind;
    QString awaited;
  };
  const Case cases[] = {
      {QStringLiteral("Configuration data byte"), false, OutcomeKind::TimedOut,
       QStringLiteral("Configuration data byte")},
      {QString(), false, OutcomeKind::TimedOut, QStringLiteral("byte")},
      {QStringLiteral("Checksum"), true, OutcomeKind::PortLost, QStringLiteral("Checksum")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.awaited.toStdString());
    Rig rig;
    rig.port.lost = c.lost;
    board::Link link(rig.ctx);
    const board::Outcome o = link.receiveByte(c.what, board::ToolStep::Block);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.step, board::ToolStep::Block);
    EXPECT_EQ(o.awaited, c.awaited);
    EXPECT_EQ(o.reason.isEmpty(), !c.lost);
    EXPECT_EQ(link.lastByte(), -1);
    ASSERT_EQ(rig.user.messages.size(), 1u);
    EXPECT_EQ(rig.user.messages[0].text, QStringLiteral("Timeout waiting to receive ") + c.awaited);
    EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("ERROR"));
    EXPECT_EQ(rig.user.messages[0].buttons, board::Buttons::Ok);
    EXPECT_EQ(rig.user.messages[0].icon, board::Icon::None);
    EXPECT_EQ(o.text(), rig.user.messages[0].text);
  }
}

TEST(LinkSteps, ReceiveEchoedWordEchoesEachByte) {
  Rig rig;
  board::Link link(rig.ctx);
  rig.port.reply(bytes({0x12, 0x34}));
  ASSERT_TRUE(link.receiveEchoedWord().ok());
  EXPECT_EQ(link.lastWord(), 0x1234);
  EXPECT_EQ(rig.port.sent, bytes({0x12, 0x34}));

  // The second byte never comes: the first was already echoed.
  rig.port.reply(0xAB);
  const board::Outcome o = link.receiveEchoedWord();
  EXPECT_EQ(o.kind, OutcomeKind::TimedOut);
  EXPECT_EQ(o.awaited, QStringLiteral("Second byte of word"));
  EXPECT_EQ(rig.port.sent, bytes({0x12, 0x34, 0xAB}));
  EXPECT_EQ(link.lastWord(), 0xAB00);
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_EQ(rig.user.messages[0].text, QStringLiteral("Timeout waiting to receive Second byte of word"));
}

// --- the download's retry ----------------------------------------------------------

// A loader that does not answer 0xCF: the user is asked, and Retry waits for
// the next reset, at the download speed again, before the whole download goes
// out again.
TEST(DownloadRetry, WaitsForTheNextResetAndDownloadsAgain) {
  Rig rig;
  rig.port.setBaudRate(1200);  // the tool's speed for CALDOR's boot ROM
  rig.port.speeds.clear();
  const QByteArray image = bytes({0x86, 0x55, 0x20, 0xFE});
  const QString path = rig.writeImage(QStringLiteral("LDR04.DAT"), image);
  const QByteArray once = bytes({0xFF}) + image + bytes({0x30});
  int probes = 0;
  rig.port.target = [&](ScriptedPort& p) {
    // Download and probe in one piece; the first loader answers wrongly.
    if (p.take(once.size())) p.reply(++probes == 1 ? 0x00 : 0xCF);
  };
  rig.mesForm.onShow = [&](auto&) { rig.port.pressReset(); };
  qsizetype sentAtRetry = -1, sentAtReset = -1;
  rig.user.answers = {board::Answer::Retry};
  rig.user.onMessage = [&](const testsupport::ShownMessage&) {
    sentAtRetry = rig.port.sent.size();
    // The user presses RESET again once the tool waits for it.
    QTimer::singleShot(0, [&] {
      sentAtReset = rig.port.sent.size();
      rig.port.pressReset();
    });
  };

  board::Link link(rig.ctx);
  const board::Outcome o = board::bootstrapHC11(link, *board::findModel(QStringLiteral("CALDOR")), path);
  EXPECT_TRUE(o.ok()) << o.text().toStdString();
  EXPECT_EQ(rig.port.sent, once + once);
  EXPECT_EQ(sentAtReset, sentAtRetry) << "the download was repeated without a reset";
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_EQ(rig.user.messages[0].text, QStringLiteral(" Bootloader code was not executed."));
  EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("ERROR"));
  EXPECT_EQ(rig.user.messages[0].buttons, board::Buttons::RetryCancel);
  EXPECT_EQ(rig.user.messages[0].icon, board::Icon::Warning);
  // The loader talks at 9600 after each download; the boot ROM at 1200.
  EXPECT_EQ(rig.port.speeds, (std::vector<int>{9600, 1200, 9600}));
  EXPECT_EQ(rig.mesForm.phases,
            (std::vector<Phase>{Phase::WaitingForReset, Phase::LoaderSent, Phase::WaitingForReset, Phase::LoaderSent}));
  EXPECT_FALSE(rig.mesForm.shown);
}

TEST(DownloadRetry, CancelAfterAWrongAnswerEndsWithTheRefusal) {
  Rig rig;
  const QString path = rig.writeImage(QStringLiteral("LDR07.DAT"), bytes({1, 2}));
  rig.port.target = [&](ScriptedPort& p) {
    if (p.take(4)) p.reply(0x3F);
  };
  rig.mesForm.onShow = [&](auto&) { rig.port.pressReset(); };
  rig.user.answers = {board::Answer::Cancel};
  board::Link link(rig.ctx);
  const board::Outcome o = board::bootstrapHC11(link, *board::findModel(QStringLiteral("ELSWICK")), path);
  EXPECT_EQ(o.kind, OutcomeKind::BoardRefused);
  EXPECT_EQ(o.step, board::ToolStep::LoaderStart);
  EXPECT_EQ(o.byte, 0x3F);
  EXPECT_EQ(rig.port.sent, bytes({0xFF, 1, 2, 0x30}));
  EXPECT_TRUE(rig.port.speeds.empty());  // ELSWICK's boot ROM already runs at 9600
  EXPECT_FALSE(rig.mesForm.shown);
}

// --- the block walk ---------------------------------------------------------------

// A target that takes whole frames and answers each with the complement of
// its sum (an HC12 command byte not counted), except that the answer to frame
// `wrongAt` is the sum itself.
struct FrameTarget {
  std::function<int(char first)> headerSize;  // bytes before the 16-bit address
  int wrongAt = -1;
  int frames = 0;
  void operator()(ScriptedPort& p) {
    const qsizetype at = p.consumed;
    if (p.sent.size() == at) return;
    const int header = headerSize(p.sent[at]);
    if (const auto frame = p.take(header + 2 + 64)) {
      quint8 sum = 0;
      for (qsizetype i = header > 0 ? 1 : 0; i < frame->size(); ++i) sum = quint8(sum + quint8(frame->at(i)));
      p.reply(frames++ == wrongAt ? quint8(sum) : quint8(~sum));
    }
  }
};

QByteArray frame(const QByteArray& header, quint16 address, const QByteArray& data) {
  return header + bytes({address >> 8, address & 0xFF}) + data;
}

// Only blocks the file defines a byte of go out (a 0xFF block too, unless
// its memory was erased in this run); HC12 frames carry their command byte,
// paged Flash its page (counted in the sum), NEVARD's EEPROM its shifted
// address.
TEST(BlockWalk, FramesPerBoardAndOnlyBlocksTheFileDefines) {
  const QByteArray a(64, 0x11), b(64, 0x22), ff(64, char(0xFF));
  struct Case {
    const char* model;
    quint32 first, last;                                 // the rounded range
    std::vector<std::pair<quint32, QByteArray>> blocks;  // what the file wrote
    board::ErasedAreas erased;
    std::function<int(char)> headerSize;
    QByteArray expected;
    int frames;
  };
  const Case cases[] = {
      {"CALDOR",
       0xE000,
       0xE0FF,
       {{0xE000, a}, {0xE080, ff}, {0xE0C0, b.left(1)}},
       {},
       [](char) { return 0; },
       frame({}, 0xE000, a) + frame({}, 0xE080, ff) + frame({}, 0xE0C0, b.left(1) + ff.left(63)),
       3},
      {"NEVARD",
       0x0400,
       0x3F80FF,
       {{0x0400, a}, {0x3F8000, ff}, {0x3F8040, b}},
       {{0x3F8000, 0x3FBFFF}},
       [](char c) { return c == 0x32 ? 1 : 3; },
       frame(bytes({0x32}), 0x4400, a) + frame(bytes({0x30, 0x00, 0x3F}), 0x8040, b),
       2},
      {"KELMARSH",
       0x8000,
       0x80FF,
       {{0x8040, a}, {0x8080, ff}, {0x80C0, ff}},
       {{0x8000, 0x80BF}},  // the last block lies outside what was erased
       [](char) { return 1; },
       frame(bytes({0x30}), 0x8040, a) + frame(bytes({0x30}), 0x80C0, ff),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Rig rig;
    board::MemoryImage image;
    for (const auto& [at, data] : c.blocks) image.write(at, data);
    rig.port.target = FrameTarget{c.headerSize};
    board::Link link(rig.ctx);
    const board::Outcome o =
        board::programBlocks(link, *board::findModel(QLatin1String(c.model)), image, {c.first, c.last}, c.erased);
    EXPECT_TRUE(o.ok()) << o.text().toStdString();
    EXPECT_EQ(rig.port.sent.toHex(' ').toStdString(), c.expected.toHex(' ').toStdString());
    EXPECT_EQ(rig.port.timeouts, 0);
    EXPECT_EQ(rig.mesForm.lastDone, c.frames * 64);
    EXPECT_EQ(rig.mesForm.lastTotal, c.frames * 64);
    EXPECT_EQ(rig.mesForm.phases, std::vector<Phase>{Phase::Programming});
    EXPECT_TRUE(rig.user.messages.empty());
  }
}

// A wrong answer stops the walk at that block, naming it and the answer;
// Cancel ends it after the block being checked.
TEST(BlockWalk, WrongAnswerAndCancelStopAtTheBlock) {
  board::MemoryImage image;
  image.write(0x8000, QByteArray(4 * 64, 0x5A));
  const board::AddressRange range{0x8000, 0x80FF};
  {
    Rig rig;
    rig.port.target = FrameTarget{[](char) { return 0; }, 2};
    board::Link link(rig.ctx);
    const board::Outcome o = board::programBlocks(link, *board::findModel(QStringLiteral("DUNMERE")), image, range);
    EXPECT_EQ(o.kind, OutcomeKind::VerifyFailed);
    EXPECT_EQ(o.step, board::ToolStep::Block);
    EXPECT_EQ(o.address, 0x8080u);
    EXPECT_EQ(rig.port.sent.size(), 3 * 66);
    ASSERT_EQ(rig.user.messages.size(), 1u);
    EXPECT_EQ(rig.user.messages[0].text, QStringLiteral(" Bad Checksum.  Programing Failed."));
    EXPECT_EQ(o.byte, 0x80);  // the frame's sum, not its complement
  }
  {
    Rig rig;
    rig.port.target = FrameTarget{[](char) { return 0; }};
    rig.mesForm.onText = [&](auto&, const QString& text) {
      if (text.endsWith(QLatin1String("008040"))) rig.flags.cancelRequested = true;
    };
    board::Link link(rig.ctx);
    const board::Outcome o = board::programBlocks(link, *board::findModel(QStringLiteral("DUNMERE")), image, range);
    EXPECT_EQ(o.kind, OutcomeKind::Cancelled);
    EXPECT_EQ(rig.port.sent.size(), 2 * 66);  // the block being sent is still checked
    EXPECT_TRUE(rig.user.messages.empty());
  }
}

}  // namespace
