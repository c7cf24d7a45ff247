// The upload's timing against the virtual board with line pacing on:
//
//  1. Time between the starts of consecutive lines on the board's wire,
//     divided by (pacing delay + the line's own wire time). 1.00 means the
//     upload adds nothing beyond what it must wait; goal <= 1.05.
//  2. CPU time of the uploading (UI) thread over wall time during a long
//     paced upload; goal <= 0.02. The board's own threads are not counted.
//
// Line start times come from the board's byte trace ("H>B .. wire T": when the
// byte's start bit began on the modelled line).

#include "board/Interaction.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"
#include "sim/boardsim/VirtualBoard.h"
#include "upload/FileUpload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include <sys/resource.h>

namespace {

class Silent : public board::UserInteraction {
 public:
  board::Answer message(const QString& text, const QString&, board::Buttons, board::Icon) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return board::Answer::Ok;
  }
  std::optional<QString> chooseFile(const board::FileRequest&) override { return std::nullopt; }
};

class Window : public board::MessageWindow {
 public:
  void setText(const QString&) override {}
  void setCaption(const QString&) override {}
  void showWindow() override { shown_ = true; }
  void hideWindow() override { shown_ = false; }
  bool isShown() const override { return shown_; }

 private:
  bool shown_ = false;
};

double threadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
  std::vector<double> lineStarts;  // board wire time of each line's first byte
  double wall = 0, cpu = 0;
  bool ok = false;
};

Run pacedUpload(const QString& dir, int lines, int lineLength, int delayMs, int id, bool silent = false) {
  Run run;
  const QString logPath = dir + QStringLiteral("/board%1.log").arg(id);
  boardsim::Options o;
  o.board = "JARLOW";
  o.pace = true;
  o.startMode = boardsim::ResetMode::Run;
  o.logFile = logPath.toStdString();
  if (silent) o.faultMuteAfter = 1;  // the monitor answers nothing
  boardsim::VirtualBoard board(o);
  std::string error;
  if (!board.start(&error)) {
    std::fprintf(stderr, "board: %s\n", error.c_str());
    return run;
  }
  comm::SerialPort port;
  port.setBaudRate(9600);
  if (port.open(QString::fromStdString(board.slavePath())) < 1) {
    std::fprintf(stderr, "port: %s\n", qPrintable(port.lastError()));
    return run;
  }
  board::Waiter::waitUntil([&] { return port.takeReceived().endsWith("> "); }, 5000);

  QByteArray text;
  for (int i = 0; i < lines; ++i) {
    QByteArray line = "md " + QByteArray::number(i % 4096, 16) + " 1 ";
    line += QByteArray(std::max<qsizetype>(0, lineLength - 1 - line.size()), 'x');
    text += line.left(lineLength - 1) + "\r\n";
  }
  const QString path = dir + QStringLiteral("/up%1.txt").arg(id);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return run;
  f.write(text);
  f.close();

  Silent ui;
  Window w1, w2, status;
  board::MemorySettings settings;
  board::Waiter waiter;
  board::CancelFlags flags;
  board::ToolContext ctx{port, ui, w1, w2, status, settings, waiter, flags, nullptr, QString()};

  // The terminal would take what the monitor answers; here it is dropped as it comes.
  QObject::connect(&port, &comm::SerialPort::bytesArrived, [&] { port.takeReceived(); });
  QElapsedTimer wall;
  wall.start();
  const double cpu0 = threadCpuSeconds();
  const board::Outcome end = upload::sendFile(ctx, path, delayMs, false);
  run.cpu = threadCpuSeconds() - cpu0;
  run.wall = double(wall.nsecsElapsed()) / 1e9;
  board::Waiter::waitUntil([&] { return port.txQueueCount() == 0; }, 10000);
  port.close();
  board.stop();

  QFile log(logPath);
  if (!end.ok() || !log.open(QIODevice::ReadOnly)) return run;
  bool atStart = true;
  while (!log.atEnd()) {
    const QByteArray l = log.readLine();
    const qsizetype h = l.indexOf("H>B ");
    if (h < 0) continue;
    const qsizetype w = l.indexOf(" wire ");
    const int value = l.mid(h + 4, 2).toInt(nullptr, 16);
    if (atStart && w > 0) run.lineStarts.push_back(l.mid(w + 6).trimmed().toDouble());
    atStart = value == '\n';
  }
  run.ok = int(run.lineStarts.size()) == lines;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
  const int lineLength = 32;  // bytes on the wire per line, line end included
  const double wire = lineLength * 10.0 / 9600.0;
  int runs = 0;

  std::printf("Line pacing, %d-byte lines at 9600 baud (wire time %.1f ms per line)\n", lineLength, wire * 1000);
  for (int delay : {0, 5, 20, 100}) {
    const Run r = pacedUpload(dir.path(), 60, lineLength, delay, runs++);
    if (!r.ok) {
      std::printf("  delay %3d ms: run failed (%zu line starts seen)\n", delay, r.lineStarts.size());
      continue;
    }
    std::vector<double> ratios;
    for (size_t i = 1; i < r.lineStarts.size(); ++i)
      ratios.push_back((r.lineStarts[i] - r.lineStarts[i - 1]) / (delay / 1000.0 + wire));
    const double mean = std::accumulate(ratios.begin(), ratios.end(), 0.0) / double(ratios.size());
    std::sort(ratios.begin(), ratios.end());
    std::printf("  delay %3d ms: time between lines / (delay + wire time): mean %.3f, median %.3f, worst %.3f %s\n",
                delay, mean, ratios[ratios.size() / 2], ratios.back(), mean <= 1.05 ? "(goal met)" : "(goal 1.05)");
  }

  // The echo the monitor sends back arrives byte by byte and wakes the UI
  // thread for each; the silent board shows the upload's own share.
  for (bool silent : {false, true}) {
    const Run r = pacedUpload(dir.path(), 400, lineLength, 20, runs++, silent);
    if (!r.ok) {
      std::printf("Long paced upload failed\n");
      return 1;
    }
    const double share = r.cpu / r.wall;
    std::printf("Long paced upload (400 lines, delay 20 ms, %s): %.2f s wall, %.3f s CPU of the uploading thread, "
                "CPU / wall %.4f %s\n",
                silent ? "silent board" : "monitor echoing, bytes taken as they arrive", r.wall, r.cpu, share,
                share <= 0.02 ? "(goal met)" : "(goal 0.02)");
  }
  return 0;
}
