// Reads 32 KiB (0x8000-0xFFFF) from a virtual board that paces its line at
// 9600 baud and compares the time taken with the time the same frames need
// on the wire, 10 bits a byte, one direction at a time as the protocol runs:
//
//   KELMARSH (resident utilities): per block 3 bytes out, 65 back.
//   ELSWICK  (HC11 loader):        per block 2 address bytes each echoed,
//                                  64 data bytes, 1 acknowledge.
//
// "block loop" is timed from the progress caption to the end of the tool; the
// whole tool adds the wake-up or download and the start-up waits. The median
// block period against one block's wire time shows the per-block cost apart
// from stalls of a loaded machine. Goal for the block loop: ratio <= 1.03.
//
//   bench_readmem [KiB]    (default 32; a multiple of 1/4)
//   READMEM_LOG=<prefix>   also write the board's byte trace to <prefix><model>.log

#include "board/Interaction.h"
#include "board/Link.h"
#include "board/MemoryImage.h"
#include "board/ReadMemory.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"
#include "sim/boardsim/VirtualBoard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <functional>
#include <optional>

namespace {

constexpr double kBaud = 9600;

// The user: OK to the range dialog and the utilities box, pressing RESET
// on the board when asked to.
class BenchUser : public board::UserInteraction {
 public:
  std::function<void(const QString& caption)> onMessage;
  std::function<bool(board::ReadRangeData&)> onReadRange;
  QStringList texts;
  board::Answer message(const QString& text, const QString& caption, board::Buttons, board::Icon) override {
    texts << text;
    if (onMessage) onMessage(caption);
    return board::Answer::Ok;
  }
  std::optional<QString> chooseFile(const board::FileRequest&) override { return std::nullopt; }
  bool readRangeDialog(board::ReadRangeData& d) override { return onReadRange && onReadRange(d); }
};

class BenchWindow : public board::MessageWindow {
 public:
  QString caption;
  std::function<void(const QString& caption)> onShow;
  std::function<void(const QString& text)> onText;
  void setText(const QString& t) override {
    if (onText) onText(t);
  }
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

struct Result {
  bool ok = false;
  double loopSeconds = 0, toolSeconds = 0;
  double loopWireSeconds = 0, toolWireSeconds = 0;
  double medianBlockSeconds = 0, blockWireSeconds = 0;
  int mismatches = 0;
};

Result run(const char* model, quint32 bytes, const QTemporaryDir& home) {
  Result res;
  boardsim::Options o;
  o.board = model;
  o.pace = true;
  o.loaderRole = "read";
  // READMEM_LOG=<prefix>: the board's byte trace into <prefix><model>.log
  if (const QByteArray log = qgetenv("READMEM_LOG"); !log.isEmpty()) o.logFile = (log + model + ".log").toStdString();
  boardsim::VirtualBoard vb(o);
  std::string error;
  if (!vb.start(&error)) {
    std::fprintf(stderr, "bench_readmem: %s\n", error.c_str());
    return res;
  }
  const quint32 start = 0x10000 - bytes, end = 0xFFFF;
  for (quint32 a = start; a <= end; ++a) vb.poke(a, quint8(a * 13 + (a >> 8)));

  comm::SerialPort port;
  port.setBaudRate(9600);
  if (port.open(QString::fromStdString(vb.slavePath())) < 1) {
    std::fprintf(stderr, "bench_readmem: %s\n", qPrintable(port.lastError()));
    return res;
  }

  BenchUser user;
  BenchWindow mesForm, mesForm2, statusForm;
  board::MemorySettings settings;
  board::Waiter waiter;
  board::CancelFlags flags;
  board::MemoryImage image;
  board::ToolContext ctx{port, user, mesForm, mesForm2, statusForm, settings, waiter, flags, &image,
                         home.filePath(QStringLiteral("DAT"))};

  // The loader image's bytes do not matter to the virtual board.
  QDir().mkpath(ctx.datFolder);
  QFile image7(QDir(ctx.datFolder).filePath(QStringLiteral("LDR07.DAT")));
  if (image7.open(QIODevice::WriteOnly)) image7.write(QByteArray(64, '\x01'));
  image7.close();

  QElapsedTimer clock;
  qint64 loopStartNs = -1;
  mesForm.onShow = [&](const QString& caption) {
    if (caption == QLatin1String("Sending Bootloader Code")) vb.pressReset(boardsim::ResetMode::Bootstrap);
    if (caption.startsWith(QLatin1String("Reading addresses"))) loopStartNs = clock.nsecsElapsed();
  };
  // One progress text per block received: the spacing of these is the block period.
  std::vector<qint64> blockTimes;
  mesForm.onText = [&](const QString& text) {
    if (text.startsWith(QLatin1String("  Reading Block:"))) blockTimes.push_back(clock.nsecsElapsed());
  };
  user.onMessage = [&](const QString& caption) {
    if (caption == QLatin1String("HC12 Utilities")) vb.pressReset(boardsim::ResetMode::Bootstrap);
  };
  user.onReadRange = [&](board::ReadRangeData& d) {
    d.startText = QStringLiteral("0x%1").arg(start, 4, 16, QLatin1Char('0'));
    d.endText = QStringLiteral("0xFFFF");
    d.saveAsFile = false;
    d.viewInMemoryWindow = false;
    return true;
  };

  clock.start();
  const board::Outcome rc = board::readMemory(ctx, QString::fromLatin1(model));
  const qint64 endNs = clock.nsecsElapsed();
  if (!rc.ok() || loopStartNs < 0) {
    std::fprintf(stderr, "bench_readmem: %s: the read failed: %s\n", model, qPrintable(user.texts.join(QStringLiteral(" | "))));
    return res;
  }
  for (quint32 a = start; a <= end; ++a) res.mismatches += image.at(a) != vb.peek(a);

  const double byteTime = 10.0 / kBaud;
  const double blocks = bytes / 64.0;
  const bool hc11 = QByteArray(model) == "ELSWICK";
  const double perBlock = hc11 ? 2 * 2 + 64 + 1 : 3 + 65;
  res.loopWireSeconds = blocks * perBlock * byteTime + (hc11 ? 4 * byteTime : 0);  // HC11: the range words
  // Before the loop: the wake-up and its answer, or 0xFF, the image and the handshake.
  res.toolWireSeconds = res.loopWireSeconds + (hc11 ? (1 + 64 + 2) * byteTime : 2 * byteTime);
  res.loopSeconds = double(endNs - loopStartNs) / 1e9;
  res.blockWireSeconds = perBlock * byteTime;
  std::vector<double> periods;
  for (size_t i = 2; i < blockTimes.size(); ++i) periods.push_back(double(blockTimes[i] - blockTimes[i - 1]) / 1e9);
  if (!periods.empty()) {
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    res.medianBlockSeconds = periods[periods.size() / 2];
  }
  res.toolSeconds = double(endNs) / 1e9;
  res.ok = true;
  return res;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  double kib = 32;
  if (argc > 1) kib = std::atof(argv[1]);
  if (kib < 0.25 || kib > 64) {
    std::fprintf(stderr, "usage: bench_readmem [KiB 0.25..64]\n");
    return 2;
  }
  const quint32 bytes = quint32(kib * 4) * 256;
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());

  std::printf("Read Memory, %u bytes (%u blocks) at 9600 baud from a paced virtual board\n", bytes, bytes / 64);
  double load[3] = {0, 0, 0};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = -1;
    std::fclose(f);
  }
  std::printf("(load average %.2f: the board paces itself on its own threads, so a busy machine stretches the times)\n",
              load[0]);
  int status = 0;
  for (const char* model : {"KELMARSH", "ELSWICK"}) {
    const Result r = run(model, bytes, home);
    if (!r.ok) {
      status = 1;
      continue;
    }
    std::printf("%-9s block loop %7.3f s, wire %7.3f s, ratio %.4f | whole tool %7.3f s, wire %7.3f s, ratio %.4f%s\n",
                model, r.loopSeconds, r.loopWireSeconds, r.loopSeconds / r.loopWireSeconds, r.toolSeconds,
                r.toolWireSeconds, r.toolSeconds / r.toolWireSeconds, r.mismatches ? "  DATA DIFFERS" : "");
    std::printf("%-9s median block %6.2f ms, wire %6.2f ms, ratio %.4f\n", "", r.medianBlockSeconds * 1e3,
                r.blockWireSeconds * 1e3, r.medianBlockSeconds / r.blockWireSeconds);
    if (r.mismatches) status = 1;
  }
  return status;
}
