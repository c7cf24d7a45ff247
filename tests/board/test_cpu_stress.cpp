// Reads and programs on the chip board, over and over, on a machine made
// busy on purpose: threads spinning beside the tools, and the board's own
// threads stopped at random (the board's jitter fault). A run may fail under
// such load, and says so; what may never happen is a run that reports
// success with a byte the board does not hold. The check runs for a bounded
// time (CORVENT_STRESS_SECONDS, default 30) and its bar is zero such bytes.
// CORVENT_STRESS_TRACE=<folder> keeps the board's log and the port's trace of
// every run there.

#include "board/Link.h"
#include "board/MemoryImage.h"
#include "board/ProgramMemory.h"
#include "board/ReadMemory.h"
#include "SRecordFiles.h"
#include "test_link_rig.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "sim/boardsim/VirtualBoard.h"

namespace {

constexpr int kJitterMs = 20;      // longest stop of a board thread
constexpr int kUserDelayMs = 200;  // longest time the user takes to press RESET
constexpr int kSpinners = 3;

// Bytes that favour 0x00 and 0xFF: the values a break, a reset marker or an
// escape of the serial driver could be mistaken for.
QByteArray awkwardBytes(int n, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray out(n, Qt::Uninitialized);
  for (char& c : out) {
    const quint32 r = gen.bounded(8u);
    c = r < 2 ? '\0' : r < 4 ? char(0xFF) : char(gen.bounded(256));
  }
  return out;
}

// Threads that burn CPU until the test ends.
class Spinners {
 public:
  explicit Spinners(int n) {
    for (int i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        volatile quint64 x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~Spinners() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A chip board with the jitter fault, the tools' surroundings and a user
// who presses RESET when told to.
struct StressRun {
  StressRun(const char* model, long extEeprom, const QString& traceName) {
    boardsim::Options o;
    o.board = model;
    o.cpu = true;
    o.extEeprom = extEeprom;
    o.faultJitterMs = kJitterMs;
    const QString traceDir = qEnvironmentVariable("CORVENT_STRESS_TRACE");
    if (!traceDir.isEmpty()) o.logFile = QDir(traceDir).filePath(traceName + QStringLiteral(".board.txt")).toStdString();
    vb = std::make_unique<boardsim::VirtualBoard>(o);
    std::string error;
    started = vb->start(&error) && rig.open(QString::fromStdString(vb->slavePath()), 9600);
    EXPECT_TRUE(started) << error;
    if (!traceDir.isEmpty()) rig.port.setTraceFile(QDir(traceDir).filePath(traceName + QStringLiteral(".host.txt")));
    rig.ctx.datFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/DAT");
    rig.ctx.image = &image;
    // The user presses RESET a moment after being told to, while the tool
    // already waits for it.
    rig.mesForm.onShow = [this](testsupport::RecordingWindow& w) {
      if (w.captions.value(w.captions.size() - 1) != QStringLiteral("Sending Bootloader Code")) return;
      if (presser.joinable()) presser.join();
      const int us = QRandomGenerator::global()->bounded(kUserDelayMs * 1000);
      presser = std::thread([this, us] {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        vb->pressReset(boardsim::ResetMode::Bootstrap);
      });
    };
  }
  ~StressRun() {
    if (presser.joinable()) presser.join();
  }
  QString messages() const { return rig.user.texts().join(QLatin1Char('|')); }

  std::unique_ptr<boardsim::VirtualBoard> vb;
  bool started = false;
  linktest::Rig rig;
  board::MemoryImage image;
  QTemporaryDir files;
  std::thread presser;
};

struct Case {
  const char* model;
  bool program;  // false: read
  quint16 first;
  int size;
  long extEeprom;
};

struct Tally {
  int ok = 0, failed = 0, falseSuccesses = 0, wrongBytes = 0;
};

int countDifferences(const QByteArray& a, const QByteArray& b) {
  int n = std::abs(int(a.size() - b.size()));
  for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

// One tool run; a failure the tool reported is fine, a success must be right.
void runOnce(const Case& c, quint32 seed, Tally& t) {
  const char* tool = c.program ? "program" : "read";
  StressRun run(c.model, c.extEeprom, QStringLiteral("%1-%2-%3").arg(seed).arg(QLatin1String(c.model), QLatin1String(tool)));
  if (!run.started) return;
  const QByteArray data = awkwardBytes(c.size, seed);
  board::Outcome rc;
  QByteArray got;
  if (c.program) {
    const QString path = testsupport::writeSRecords(run.files.filePath(QStringLiteral("p.s19")), {{c.first, data}});
    run.rig.user.onProgramDialog = [&](board::ProgramDialogData& d) {
      d.fileName = path;
      d.target = board::kExternalMemory;
      return true;
    };
    rc = board::programMemory(run.rig.ctx, QString::fromLatin1(c.model));
    for (int i = 0; i < c.size; ++i) got.append(char(run.vb->peek(quint16(c.first + i))));
  } else {
    for (int i = 0; i < c.size; ++i) run.vb->poke(quint16(c.first + i), quint8(data[i]));
    run.rig.user.onReadRangeDialog = [&](board::ReadRangeData& d) {
      d.startText = QStringLiteral("0x%1").arg(c.first, 0, 16);
      d.endText = QStringLiteral("0x%1").arg(c.first + c.size - 1, 0, 16);
      d.saveAsFile = false;
      d.viewInMemoryWindow = false;
      return true;
    };
    rc = board::readMemory(run.rig.ctx, QString::fromLatin1(c.model));
    for (int i = 0; i < c.size; ++i) got.append(char(run.image.at(quint32(c.first) + quint32(i))));
  }
  if (rc.kind != board::OutcomeKind::Done) {
    ++t.failed;
    std::printf("  %s %s, seed %u: failed (%s)\n", c.model, tool, seed, qPrintable(run.messages()));
    return;
  }
  ++t.ok;
  if (const int wrong = countDifferences(got, data)) {
    ++t.falseSuccesses;
    t.wrongBytes += wrong;
    ADD_FAILURE() << c.model << ' ' << tool << ", seed " << seed << ": reported success, " << wrong
                  << " byte(s) wrong";
  }
}

TEST(CpuStress, NoSuccessWithAWrongByteUnderLoad) {
  const Case cases[] = {
      // Reads up to 0xFFFF: the block address wraps, and the range holds the
      // reset vector, which the board must never take from the bytes a test
      // has just put there.
      {"FARNLEY", false, 0xFE00, 0x200, -1},        // A series, 1200-baud download
      {"ELSWICK", false, 0xFF00, 0x100, -1},        // 9600 throughout; the EPROM
      {"CALDOR", false, 0xFF00, 0x100, -1},         // external memory
      {"FARNLEY", true, 0x8010, 5 * 64, 0x8000},    // page-write EEPROM, data polling
      {"CALDOR", true, 0xC000, 3 * 64 + 7, -1},     // external RAM
      {"ELSWICK", true, 0x9FC0, 2 * 64, 0x8000},    // two pages of the EEPROM
  };
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("CORVENT_STRESS_SECONDS", &ok);
  const qint64 budgetMs = qint64(ok && seconds > 0 ? seconds : 30) * 1000;

  Tally reads, programs;
  QElapsedTimer clock;
  clock.start();
  {
    Spinners spinners(kSpinners);
    // Every case runs at least once; then round after round while time is left.
    for (quint32 round = 1; round == 1 || clock.elapsed() < budgetMs; ++round)
      for (const Case& c : cases) {
        if (round > 1 && clock.elapsed() >= budgetMs) break;
        runOnce(c, round * 0x9E37u + quint32(&c - cases) * 0x10000u + c.first, c.program ? programs : reads);
      }
  }
  std::printf("reads: %d ok, %d failed; programs: %d ok, %d failed; %lld s\n", reads.ok, reads.failed,
              programs.ok, programs.failed, clock.elapsed() / 1000);
  EXPECT_EQ(reads.wrongBytes + programs.wrongBytes, 0);
  EXPECT_EQ(reads.falseSuccesses + programs.falseSuccesses, 0);
  // Runs that all failed would prove nothing.
  EXPECT_GT(reads.ok, 0);
  EXPECT_GT(programs.ok, 0);
}

}  // namespace
