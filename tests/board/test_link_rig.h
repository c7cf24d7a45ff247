#pragma once
// What the link, download and configure tests share: a tool context around a
// real SerialPort opened on a pseudo-terminal, a scripted user and recording
// message windows; and the far end of a pseudo-terminal that a test drives by
// hand when it plays the target itself.

#include "board/Interaction.h"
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

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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

  // Opens the port on `device` (through a port-number override) at `baud`.
  bool open(const QString& device, int baud) {
    static int next = 40;
    const int number = next++;
    qputenv(QByteArray("CORVENT_COM") + QByteArray::number(number), device.toLocal8Bit());
    port.setPortNumber(number);
    port.setBaudRate(baud);
    return port.open() >= 1;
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
