// Terminal flood benchmark.
//
// A writer thread pushes 10 MiB at full speed into a pseudo-terminal. We time
// (a) `cat` reading it from the other end, and (b) the terminal widget
// absorbing it, fed the way the main window feeds it (read until the pty is
// empty, hand the bytes over). While the widget works, a 5 ms timer measures
// the longest gap between its ticks: the longest time the UI was stalled.
//
// Three streams of memory-dump lines: plain, coloured (SGR), and addressed
// (every line placed by cursor addressing). Besides the ratio it prints the
// model's speed alone and the cost of one full repaint.
//
// Usage: bench_terminal [MiB] [stream]   (offscreen unless QT_QPA_PLATFORM says otherwise)
// BENCH_VERBOSE=1 prints every run, with the UI thread's CPU time.

#include "comm/TerminalWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Pty {
  int master = -1;
  int slave = -1;
};

Pty openPty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) {
    perror("posix_openpt");
    std::exit(2);
  }
  p.slave = open(ptsname(p.master), O_RDWR | O_NOCTTY);
  if (p.slave < 0) {
    perror("open slave");
    std::exit(2);
  }
  termios tio{};
  tcgetattr(p.slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(p.slave, TCSANOW, &tio);
  return p;
}

// Writes everything into the slave side, then hangs up.
std::thread startWriter(int fd, const QByteArray& data) {
  return std::thread([fd, &data] {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, 4096)));
      if (n < 0) {
        if (errno == EINTR) continue;
        perror("write");
        break;
      }
      p += n;
      left -= n;
    }
    ::close(fd);
  });
}

double timeCat(const QByteArray& data) {
  Pty p = openPty();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, p.master, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, p.slave);
  char arg0[] = "cat";
  char* argv[] = {arg0, nullptr};
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cat", &fa, nullptr, argv, environ) != 0) {
    perror("spawn cat");
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&fa);
  ::close(p.master);
  std::thread writer = startWriter(p.slave, data);
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  writer.join();
  return ms;
}

struct WidgetRun {
  double ms = 0;
  double maxStallMs = 0;
  double maxReadMs = 0;
  double cpuMs = 0;  // UI thread CPU time
  qsizetype maxChunk = 0;
  qint64 bytes = 0;
  int paints = 0;
  bool tailShown = false;
};

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

WidgetRun timeWidget(const QByteArray& data, const QString& lastLine) {
  WidgetRun run;
  comm::TerminalWidget term;
  term.resize(800, 600);
  term.setDesiredSize(500, 80);
  term.show();
  QApplication::processEvents();
  PaintCounter counter;
  term.installEventFilter(&counter);

  Pty p = openPty();
  fcntl(p.master, F_SETFL, fcntl(p.master, F_GETFL) | O_NONBLOCK);
  bool eof = false;
  QSocketNotifier notifier(p.master, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    // As the port does: read until the pty has nothing more, then deliver.
    QElapsedTimer readClock;
    readClock.start();
    QByteArray got;
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(p.master, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, n);
        if (size_t(n) < sizeof buf) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      eof = true;  // the writer hung up and everything is read
      notifier.setEnabled(false);
      break;
    }
    run.bytes += got.size();
    term.receiveBytes(got);
    run.maxReadMs = std::max(run.maxReadMs, double(readClock.nsecsElapsed()) / 1e6);
    run.maxChunk = std::max(run.maxChunk, got.size());
  });

  QElapsedTimer clock;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    run.maxStallMs = std::max(run.maxStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });

  auto threadCpuMs = [] {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  };
  const double cpu0 = threadCpuMs();
  clock.start();
  sinceTick.start();
  ticker.start();
  std::thread writer = startWriter(p.slave, data);
  while (!eof || term.hasPendingInput()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  term.repaint();
  run.ms = double(clock.nsecsElapsed()) / 1e6;
  run.cpuMs = threadCpuMs() - cpu0;
  // The last tick gap counts too, up to the end.
  run.maxStallMs = std::max(run.maxStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
  ticker.stop();
  writer.join();
  ::close(p.master);
  run.paints = counter.paints;
  // (Addressed lines overwrite old rows without erasing them: compare the start.)
  for (int r = 0; r < term.rows(); ++r)
    if (term.rowText(r).startsWith(lastLine)) run.tailShown = true;
  return run;
}

// Lines like a board monitor's memory dump.
QByteArray makeData(qsizetype size, const char* kind, QString& lastLine) {
  QByteArray out;
  out.reserve(size + 200);
  unsigned addr = 0;
  const bool colour = !strcmp(kind, "colour");
  const bool addressed = !strcmp(kind, "addressed");
  while (out.size() < size) {
    char line[160];
    char prefix[16] = "";
    if (colour) std::snprintf(prefix, sizeof prefix, "\x1b[33m");
    if (addressed) std::snprintf(prefix, sizeof prefix, "\x1b[%u;1H\x1b[K", (addr / 16) % 30 + 1);
    int n = std::snprintf(line, sizeof line, "%s%04X%s ", prefix, addr & 0xffff, colour ? "\x1b[0m" : "");
    for (int i = 0; i < 16; ++i) n += std::snprintf(line + n, sizeof line - size_t(n), " %02X", (addr + unsigned(i) * 7) & 0xff);
    n += std::snprintf(line + n, sizeof line - size_t(n), "  ");
    for (int i = 0; i < 16; ++i) line[n++] = char(0x20 + ((addr + unsigned(i)) % 95));
    line[n++] = '\r';
    line[n++] = '\n';
    out.append(line, n);
    addr += 16;
  }
  lastLine = QStringLiteral("END OF FLOOD %1").arg(addr);
  out += lastLine.toLatin1() + "\r\n";
  return out;
}

// The model alone: the same bytes handed over at once, absorbed in one go.
double modelMs(const QByteArray& data) {
  comm::TerminalWidget term;
  term.resize(800, 600);
  term.setDesiredSize(500, 80);
  QElapsedTimer clock;
  clock.start();
  for (qsizetype i = 0; i < data.size(); i += 4096) {
    term.receiveBytes(data.mid(i, 4096));
    term.flushPending();
  }
  return double(clock.nsecsElapsed()) / 1e6;
}

// One repaint of a full 800 x 600 screen of text, averaged.
double repaintMs(const QByteArray& data) {
  comm::TerminalWidget term;
  term.resize(800, 600);
  term.receiveBytes(data.left(64 * 1024));
  term.flushPending();
  QImage img(term.size(), QImage::Format_RGB32);
  term.render(&img);
  constexpr int kTimes = 50;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < kTimes; ++i) term.render(&img);
  return double(clock.nsecsElapsed()) / 1e6 / kTimes;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const double mib = argc > 1 ? std::atof(argv[1]) : 10.0;
  const qsizetype size = qsizetype(mib * 1024 * 1024);
  constexpr int kRuns = 3;

  std::printf("terminal flood: %.1f MiB through a pseudo-terminal, %d runs each, medians\n", mib, kRuns);
  std::printf("%-11s %9s %11s %7s %13s %7s %5s\n", "stream", "cat ms", "widget ms", "ratio",
              "max stall ms", "paints", "ok");
  bool allOk = true;
  const char* only = argc > 2 ? argv[2] : nullptr;
  for (const char* kind : {"plain", "colour", "addressed"}) {
    if (only && strcmp(only, kind) != 0) continue;
    QString lastLine;
    const QByteArray data = makeData(size, kind, lastLine);
    std::vector<double> cat, widget, stall;
    int paints = 0;
    bool ok = true;
    for (int i = 0; i < kRuns; ++i) {
      cat.push_back(timeCat(data));
      WidgetRun r = timeWidget(data, lastLine);
      widget.push_back(r.ms);
      stall.push_back(r.maxStallMs);
      paints = r.paints;
      if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::printf("  run %d: cat %.1f widget %.1f cpu %.1f stall %.1f longest read+deliver %.1f ms, largest delivery %lld bytes\n", i,
                    cat.back(), r.ms, r.cpuMs, r.maxStallMs, r.maxReadMs, (long long)r.maxChunk);
      ok = ok && r.tailShown && r.bytes == data.size();
    }
    allOk = allOk && ok;
    const double c = median(cat), w = median(widget);
    std::printf("%-11s %9.1f %11.1f %7.2f %13.1f %7d %5s   model alone %.0f MB/s (fed in 4 KiB pieces), repaint %.2f ms\n",
                kind, c, w, w / c, median(stall), paints, ok ? "yes" : "NO",
                double(data.size()) / 1e3 / modelMs(data), repaintMs(data));
    std::fflush(stdout);
  }
  std::printf("goals: ratio <= 3, longest stall < 50 ms for the plain and colour streams (a monitor's output).\n"
              "       addressed: every line placed by cursor addressing, so no row can be skipped: the\n"
              "       screen model's own speed, fed in slices that leave the UI half of the time\n");
  return allOk ? 0 : 1;
}
