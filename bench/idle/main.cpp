// How much CPU the window program burns while nothing happens: the main
// window is started against a pseudo-terminal (the port open, the terminal
// reading it), then CPU time ÷ wall time is measured over an idle spell of
// the event loop, a WaitFor and a WaitFor10 of the same length.
//
//   bench_idle [seconds]     (default 10 per measurement)

#include "app/MainWindow.h"
#include "board/Interaction.h"
#include "board/SettingsStore.h"
#include "comm/PortMap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Answers every question with its first button; the bench asks none.
class QuietUser : public board::UserInteraction {
 public:
  board::Answer message(const QString& text, const QString&, board::Buttons, board::Icon) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return board::Answer::Ok;
  }
  std::optional<QString> chooseFile(const board::FileRequest&) override { return std::nullopt; }
};

double cpuSeconds() {
  rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Figure {
  double wall, cpu;
};

Figure measure(const std::function<void()>& work) {
  QElapsedTimer wall;
  const double cpu0 = cpuSeconds();
  wall.start();
  work();
  return {double(wall.nsecsElapsed()) / 1e9, cpuSeconds() - cpu0};
}

void report(const char* what, const Figure& f) {
  const double ratio = f.wall > 0 ? f.cpu / f.wall : 0;
  std::printf("%-34s wall %6.2f s  cpu %6.3f s  cpu/wall %.4f  (goal <= 0.02: %s)\n", what, f.wall, f.cpu,
              ratio, ratio <= 0.02 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

  QTemporaryDir config;  // the port map goes here, not into the user's settings
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  termios t {};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  comm::PortMap().setDevice(1, QString::fromLocal8Bit(ttyname(slave)));

  board::MemorySettings store;
  store.writeInteger(QStringLiteral("COM"), QStringLiteral("Port"), 1);
  QuietUser user;
  app::MainWindow window(store, user);
  if (!window.startUp()) return 1;

  // Let start-up settle (first paint, the terminal's first batch).
  {
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
  }

  std::printf("main window open on %s, %d s per measurement\n", ttyname(slave), seconds);
  report("idle (event loop, nothing to do)", measure([&] {
           QEventLoop loop;
           QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
           loop.exec();
         }));
  report("WaitFor(n) at 1 ms ticks", measure([&] {
           window.setTickCount(0);
           window.waitFor(seconds * 1000);
         }));
  report("WaitFor10(n) at 10 ms ticks", measure([&] { window.waitFor10(seconds * 100); }));

  window.close();
  ::close(master);
  ::close(slave);
  return 0;
}
