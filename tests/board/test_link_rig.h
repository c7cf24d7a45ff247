#pragma once
// What the link, download and configure tests share: a tool context around a
// real SerialPort opened on a pseudo-terminal, a scripted user and recording
// message windows; and the far end of a pseudo-terminal that a test drives by
// hand when it plays the target itself.

#include "board/Interaction.h"
#include "board/LoaderDownload.h"
#include "board/Models.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"
#include "ScriptedUser.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace linktest {

// The target's end of a pseudo-terminal. Both ends are raw.
class PtyTarget {
 public:
  PtyTarget() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    path_ = QString::fromLocal8Bit(name);
  }
  ~PtyTarget() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);  // held open so the master never sees a hang-up
  }
  PtyTarget(const PtyTarget&) = delete;
  PtyTarget& operator=(const PtyTarget&) = delete;

  bool ok() const { return master_ >= 0; }
  QString path() const { return path_; }

  void write(const QByteArray& bytes) const {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
      if (n <= 0) return;
      done += n;
    }
  }

  // Bytes the host wrote that nobody has read yet.
  int pending() const {
    int n = 0;
    return ::ioctl(master_, FIONREAD, &n) == 0 ? n : -1;
  }

  // Reads until `count` bytes came or the deadline passed.
  QByteArray read(int count, int timeoutMs = 3000) const {
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (out.size() < count && !deadline.hasExpired()) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0) continue;
      char buf[1024];
      const ssize_t n = ::read(master_, buf, size_t(std::min<qsizetype>(sizeof buf, count - out.size())));
      if (n > 0) out.append(buf, n);
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  QString path_;
};

// A target played by a script on its own thread: each step optionally waits
// until the test says go (the user pressed RESET), then reads `expect` bytes
// from the host, then, after `delayMs` of the target's own work, writes `reply`.
// The script stops at the first step whose bytes do not all come within 6 s.
class ScriptedTarget {
 public:
  struct Step {
    bool waitGo = false;
    int expect = 0;
    QByteArray reply;
    int delayMs = 0;
  };

  explicit ScriptedTarget(const PtyTarget& pty) : pty_(pty) {}
  ~ScriptedTarget() { stop(); }

  void run(std::vector<Step> steps) {
    thread_ = std::thread([this, steps = std::move(steps)] {
      for (const Step& s : steps) {
        if (s.waitGo) {
          std::unique_lock lock(mutex_);
          cv_.wait(lock, [&] { return goes_ > 0 || stop_; });
          if (stop_) return;
          --goes_;
        }
        if (s.expect > 0) {
          QByteArray got;
          QDeadlineTimer deadline(6000);
          while (got.size() < s.expect && !deadline.hasExpired()) {
            if (stopping()) return;
            got += pty_.read(int(s.expect - got.size()), 50);
          }
          {
            std::lock_guard lock(mutex_);
            received_ += got;
          }
          if (got.size() < s.expect) break;
        }
        if (s.delayMs > 0) {
          std::unique_lock lock(mutex_);
          if (cv_.wait_for(lock, std::chrono::milliseconds(s.delayMs), [&] { return stop_; })) return;
        }
        if (!s.reply.isEmpty()) pty_.write(s.reply);
        {
          std::lock_guard lock(mutex_);
          ++stepsDone_;
        }
      }
      std::lock_guard lock(mutex_);
      finished_ = true;
    });
  }

  // Releases the next step that waits for the user.
  void go() {
    std::lock_guard lock(mutex_);
    ++goes_;
    cv_.notify_all();
  }

  // Stops the script and collects whatever else the host sent.
  QByteArray finish() {
    stop();
    std::lock_guard lock(mutex_);
    received_ += pty_.read(1 << 16, 20);  // what the host had already written
    return received_;
  }

  int stepsDone() const {
    std::lock_guard lock(mutex_);
    return stepsDone_;
  }
  QByteArray received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

  bool stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  const PtyTarget& pty_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int goes_ = 0;
  bool stop_ = false;
  bool finished_ = false;
  int stepsDone_ = 0;
  QByteArray received_;
};

// The model table's row for `name` (which must name one).
inline const board::ModelInfo& model(const QString& name) { return *board::findModel(name); }

// The HC12 A4 bootloader download as a tool starts it on `name`.
inline board::Outcome loadHC12Bootloader(board::Link& link, const QString& name) {
  return board::loadHC12Bootloader(link, model(name), model(name).read);
}

// One tool run's surroundings.
struct Rig {
  QTemporaryDir home;  // settings folder of the port map; the DAT folder
  comm::SerialPort port;
  testsupport::ScriptedUser user;
  testsupport::RecordingWindow mesForm, mesForm2, statusForm;
  board::MemorySettings settings;
  board::Waiter waiter;
  board::CancelFlags flags;
  board::ToolContext ctx{port, user, mesForm, mesForm2, statusForm, settings, waiter, flags, nullptr, QString()};

  Rig() {
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    ctx.datFolder = home.filePath(QStringLiteral("DAT"));
  }

  // Opens the port on `device` at `baud`.
  bool open(const QString& device, int baud) {
    port.setBaudRate(baud);
    return port.open(device) >= 1;
  }

  // Writes a loader image of `size` bytes (0, 1, 2 ... modulo 251) into the DAT folder.
  QString writeImage(const QString& name, int size) {
    QDir().mkpath(ctx.datFolder);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = char(i % 251);
    QFile f(QDir(ctx.datFolder).filePath(name));
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write(bytes);
    return f.fileName();
  }
};

}  // namespace linktest
