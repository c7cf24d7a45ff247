// Measures the block walk of Program Memory against the line: 32 KiB of
// random data (512 blocks, none blank) into CALDOR's external memory, the
// virtual board paced at 9600 baud. The clock runs from the walk's first
// caption to the completion message; the ideal is the wire time of the
// frames (2 address bytes + 64 data bytes) and their one-byte answers.
//
// Prints measured / ideal (goal: at most 1.03) and the time per block beyond
// the wire time.
//
// First, without a board: the walk's choice of the blocks to send over a
// 16 MiB paged range (0x000000-0xFFFFFF), timed against one plain pass over
// the same 16 MiB of image bytes in this run. A file with a few blocks costs a
// look at one word of the defined-byte marks per block; the worst case (every
// byte defined as 0xFF, all of it erased in this run) reads every byte once.
#include "board/Interaction.h"
#include "board/Link.h"
#include "board/MemoryImage.h"
#include "board/ProgramMemory.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"
#include "sim/boardsim/VirtualBoard.h"
#include "tests/support/SRecordFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

constexpr quint32 kStart = 0x8000;
constexpr int kBytes = 32 * 1024;
constexpr int kBaud = 9600;

// The user: answers every box with OK and the dialog with the bench file.
class BenchUser : public board::UserInteraction {
 public:
  QString file;
  QStringList texts;
  std::function<void()> onMessage;
  board::Answer message(const QString& text, const QString&, board::Buttons, board::Icon) override {
    texts << text;
    if (onMessage) onMessage();
    return board::Answer::Ok;
  }
  std::optional<QString> chooseFile(const board::FileRequest&) override { return std::nullopt; }
  bool programDialog(board::ProgramDialogData& d) override {
    d.fileName = file;
    d.target = board::kExternalMemory;
    return true;
  }
};

// A message window that tells the bench when it is shown, with which caption.
class BenchWindow : public board::MessageWindow {
 public:
  QString caption;
  std::function<void(const QString&)> onShow;
  void setText(const QString&) override {}
  void setCaption(const QString& c) override { caption = c; }
  void showWindow() override {
    shown_ = true;
    if (onShow) onShow(caption);
  }
  void hideWindow() override { shown_ = false; }
  bool isShown() const override { return shown_; }

 private:
  bool shown_ = false;
};

bool writeFile(const QString& path, const QByteArray& data) {
  return !testsupport::writeSRecords(path, {{kStart, data}}, 32).isEmpty();
}

// Best of several rounds, in milliseconds.
double bestMs(const std::function<void()>& work) {
  double best = std::numeric_limits<double>::max();
  for (int r = 0; r < 7; ++r) {
    QElapsedTimer t;
    t.start();
    work();
    best = std::min(best, double(t.nsecsElapsed()) / 1e6);
  }
  return best;
}

void scanBenchmark() {
  const board::AddressRange range{0x000000, 0xFFFFFF};
  const quint32 bytes = range.last - range.first + 1;
  board::MemoryImage image;
  volatile qint64 sink = 0;
  // The reference: one pass over the 16 MiB, looking at every byte.
  const double pass = bestMs([&] {
    const quint8* p = image.constData();
    sink = sink + std::count(p, p + bytes, quint8(0xFF));
  });

  // A paged file: a few blocks at both ends of the range.
  image.write(0x008000, QByteArray(256, 0x11));
  image.write(0xFF8000, QByteArray(256, 0x22));
  const double sparse = bestMs([&] { sink = sink + board::blocksToSend(image, range, {}); });
  const qint64 sparseBlocks = board::blocksToSend(image, range, {});

  // Every byte defined, all 0xFF, all erased: each block's bytes are read.
  image.clear();
  image.write(0, QByteArray(qsizetype(bytes), char(0xFF)));
  const board::ErasedAreas erased{range};
  const double full = bestMs([&] { sink = sink + board::blocksToSend(image, range, erased); });
  const qint64 fullBlocks = board::blocksToSend(image, range, erased);

  std::printf("blocks to send over a 16 MiB paged range (%u blocks), against one pass over its bytes (%.2f ms)\n",
              bytes / 64, pass);
  std::printf("  few blocks defined:             %.2f ms, ratio %.3f (%lld blocks to send)\n", sparse,
              sparse / pass, (long long)sparseBlocks);
  std::printf("  all defined as 0xFF and erased: %.2f ms, ratio %.3f (%lld blocks to send; goal <= 2)\n", full,
              full / pass, (long long)fullBlocks);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  scanBenchmark();

  boardsim::Options o;
  o.board = "CALDOR";
  o.pace = true;
  o.loaderRole = "program-ext";
  o.configByte = 0x0C;  // EEPROM off: 0x8000-0xFFFF is all external memory
  boardsim::VirtualBoard board(o);
  std::string error;
  if (!board.start(&error)) {
    std::fprintf(stderr, "virtual board: %s\n", error.c_str());
    return 1;
  }

  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  comm::SerialPort port;
  port.setBaudRate(kBaud);
  if (port.open(QString::fromStdString(board.slavePath())) < 1) {
    std::fprintf(stderr, "port: %s\n", qPrintable(port.lastError()));
    return 1;
  }
  BenchUser user;
  BenchWindow mesForm, mesForm2, statusForm;
  board::MemorySettings settings;
  board::Waiter waiter;
  board::CancelFlags flags;
  board::MemoryImage image;
  board::ToolContext ctx{port, user, mesForm, mesForm2, statusForm, settings, waiter, flags, &image,
                         home.filePath(QStringLiteral("DAT"))};
  QDir().mkpath(ctx.datFolder);
  {
    QFile loader(QDir(ctx.datFolder).filePath(QStringLiteral("LDR11.DAT")));
    if (!loader.open(QIODevice::WriteOnly)) return 1;
    loader.write(QByteArray(64, char(0x01)));  // the virtual board plays the loader's part
  }

  QByteArray data(kBytes, Qt::Uninitialized);
  QRandomGenerator gen(1);
  for (char& c : data) c = char(gen.bounded(255));  // never 0xFF: no block is blank
  user.file = home.filePath(QStringLiteral("bench.s19"));
  if (!writeFile(user.file, data)) return 1;

  QElapsedTimer clock;
  qint64 walkStart = -1, walkEnd = -1;
  mesForm.onShow = [&](const QString& caption) {
    if (caption == QStringLiteral("Sending Bootloader Code")) board.pressReset(boardsim::ResetMode::Bootstrap);
    if (caption.startsWith(QStringLiteral("Programming Address Range"))) walkStart = clock.nsecsElapsed();
  };
  user.onMessage = [&] {
    if (walkEnd < 0) walkEnd = clock.nsecsElapsed();
  };
  clock.start();
  const board::Outcome rc = board::programMemory(ctx, QStringLiteral("CALDOR"));
  if (!rc.ok() || walkStart < 0 || walkEnd < 0) {
    std::fprintf(stderr, "programming failed:");
    for (const QString& t : user.texts) std::fprintf(stderr, " [%s]", qPrintable(t));
    std::fprintf(stderr, "\n");
    return 1;
  }
  bool same = true;
  for (int i = 0; i < kBytes && same; ++i) same = board.peek(kStart + quint32(i)) == quint8(data[i]);

  const int blocks = kBytes / 64;
  const double measured = double(walkEnd - walkStart) / 1e9;
  const double ideal = double(blocks) * (2 + 64 + 1) * 10.0 / kBaud;
  std::printf("program 32 KiB, CALDOR external memory, paced virtual board at %d baud\n", kBaud);
  std::printf("  blocks %d, board memory %s\n", blocks, same ? "matches the file" : "DIFFERS from the file");
  std::printf("  measured %.3f s, ideal wire time %.3f s, ratio %.4f (goal <= 1.03)\n", measured, ideal,
              measured / ideal);
  std::printf("  beyond the wire: %.2f ms per block\n", (measured - ideal) * 1000.0 / blocks);
  return same ? 0 : 1;
}
