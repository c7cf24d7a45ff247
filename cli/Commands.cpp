#include "Commands.h"

#include "Console.h"
#include "ExitCodes.h"
#include "Session.h"
#include "board/ConfigureProcessor.h"
#include "board/MemoryImage.h"
#include "board/Models.h"
#include "board/ProgramMemory.h"
#include "board/ReadMemory.h"
#include "board/SettingsStore.h"
#include "board/SRecordFile.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/LocalFile.h"
#include "comm/PortMap.h"
#include "comm/SerialPort.h"
#include "upload/FileUpload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace cli {

namespace {

// Ctrl-C and SIGTERM press every Cancel the tools poll, and the program ends
// with the interrupted status however it is doing: when it has not ended by
// itself within kStopGraceMs (a write that waits on a FIFO nobody reads, a
// tool in a long wait), or at a second Ctrl-C, it ends at once.
constexpr int kStopGraceMs = 3000;

std::atomic<int> signalCount{0};
int wakePipe[2] = {-1, -1};   // to the event loop: press Cancel
int watchPipe[2] = {-1, -1};  // to the watchdog: a signal came ('s') or the program ends ('q')

void onSignal(int) {
  if (signalCount.fetch_add(1) > 0) ::_exit(kExitInterrupted);
  const char c = 's';
  [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &c, 1);
  n = ::write(watchPipe[1], &c, 1);
}

void closePipe(int (&fds)[2]) {
  for (int& fd : fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

class SignalWatch {
 public:
  explicit SignalWatch(Session& s) {
    signalCount = 0;
    if (::pipe2(wakePipe, O_CLOEXEC) != 0 || ::pipe2(watchPipe, O_CLOEXEC) != 0) {
      closePipe(wakePipe);
      closePipe(watchPipe);
      return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(wakePipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [&s] {
      char c = 0;
      [[maybe_unused]] const ssize_t n = ::read(wakePipe[0], &c, 1);
      s.interrupted = true;
      s.flags.cancelRequested = true;
      s.flags.uploadCancel = true;
    });
    watchdog_ = std::thread(watch);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
  }
  ~SignalWatch() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (watchdog_.joinable()) {
      const char c = 'q';
      [[maybe_unused]] const ssize_t n = ::write(watchPipe[1], &c, 1);
      watchdog_.join();
    }
    notifier_.reset();
    closePipe(wakePipe);
    closePipe(watchPipe);
  }
  // Ctrl-C or SIGTERM came (seen at once, without the event loop).
  static bool requested() { return signalCount.load() > 0; }

 private:
  static void watch() {
    char c = 0;
    if (::read(watchPipe[0], &c, 1) != 1 || c == 'q') return;
    pollfd p{watchPipe[0], POLLIN, 0};
    if (::poll(&p, 1, kStopGraceMs) > 0) return;  // the program ended by itself
    // (A progress bar may be on the terminal's line.)
    static const char bar[] = "\r\033[K";
    static const char text[] = "corvent-cli: error: Stopped (interrupted).\n";
    [[maybe_unused]] ssize_t n = 0;
    if (::isatty(STDERR_FILENO)) n = ::write(STDERR_FILENO, bar, sizeof bar - 1);
    n = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(kExitInterrupted);
  }

  std::unique_ptr<QSocketNotifier> notifier_;
  std::thread watchdog_;
};

QString hex2(int v) { return QString::number(v & 0xFF, 16).toUpper().rightJustified(2, u'0'); }

QString configBitMeaning(int bit, bool set) {
  switch (bit) {
    case 0: return set ? QStringLiteral("on-chip EEPROM enabled") : QStringLiteral("on-chip EEPROM disabled");
    case 1: return set ? QStringLiteral("on-chip ROM/EPROM enabled") : QStringLiteral("on-chip ROM/EPROM disabled");
    case 2: return set ? QStringLiteral("watchdog (COP) disabled") : QStringLiteral("watchdog (COP) enabled");
    case 3: return set ? QStringLiteral("security disabled") : QStringLiteral("security enabled");
  }
  return QString();
}

void showConfigByte(Console& con, const QString& title, int byte, bool withHighBits) {
  con.dataLine(QStringLiteral("%1 = 0x%2").arg(title, hex2(byte)));
  for (int bit = 0; bit < 4; ++bit) {
    const bool set = (byte >> bit) & 1;
    con.dataLine(QStringLiteral("  bit %1  %2 = %3  %4")
                     .arg(bit)
                     .arg(QLatin1String(kConfigBitNames[bit]), -5)
                     .arg(set ? 1 : 0)
                     .arg(configBitMeaning(bit, set)));
  }
  if (withHighBits)
    con.dataLine(QStringLiteral("  bits 4-7       = %1  (not changed by this tool; written as 0)")
                     .arg((byte >> 4) & 0x0F, 4, 2, QLatin1Char('0')));
}

// Counts what the upload's progress counts: lines of at most 254 characters.
qint64 countUploadLines(QFile& f) {
  qint64 lines = 0, run = 0;
  char buf[65536];
  qint64 n;
  while ((n = f.read(buf, sizeof buf)) > 0) {
    for (qint64 i = 0; i < n; ++i) {
      if (buf[i] == '\r') continue;  // CR LF reads as one line end
      ++run;
      if (buf[i] == '\n' || run == 254) {
        ++lines;
        run = 0;
      }
    }
  }
  if (run > 0) ++lines;
  return lines;
}

// The memory window of a read: the dump goes to standard output, one line per
// 16 bytes. Characters that are not printable ASCII show as "." so that the
// output stays plain text whatever the terminal's character set.
class DumpToStdout : public board::MemoryWindow {
 public:
  explicit DumpToStdout(Console& con) : con_(con) {}
  void showDump(const QString& text) override {
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (QString line : lines) {
      for (QChar& ch : line)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E) ch = u'.';
      con_.dataLine(line);
    }
  }

 private:
  Console& con_;
};

}  // namespace

QString resolvePortDevice(const QString& port, int* portNumber, QString* error) {
  static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = com.match(port.trimmed());
  if (!m.hasMatch()) {
    *portNumber = 0;
    return port;
  }
  const int n = m.captured(1).toInt();
  *portNumber = n;
  if (n < 1) {
    *error = QStringLiteral("%1 is not a port number; ports count from COM1.").arg(port);
    return QString();
  }
  QString device = comm::PortMap::overrideFor(n);
  if (device.isEmpty()) {
    const comm::PortMap map;
    device = map.mappedDevice(n);
    if (device.isEmpty() && map.entries().isEmpty()) {
      // The map is empty: number the present devices as the window program
      // would on first use, without writing the map.
      const QList<comm::SerialCandidate> present = comm::PortMap::presentDevices();
      if (n <= present.size()) device = present[n - 1].path;
    }
  }
  if (device.isEmpty())
    *error = QStringLiteral("COM%1 is not assigned to a serial device. Give the device itself (--port /dev/ttyUSB0), "
                            "add COM%1 to %2, or set CORVENT_COM%1=<device>.")
                 .arg(n)
                 .arg(comm::PortMap::defaultFile());
  return device;
}

int runCommand(Options& opt, Console& con) {
  const board::ModelInfo* model = nullptr;
  if (const QString e = checkForModel(opt, &model); !e.isEmpty()) {
    con.error(e);
    return kExitUsage;
  }

  Session s(opt, con);
  // QDir::absoluteFilePath keeps a name's bytes that are not UTF-8; QDir::absolutePath does not.
  s.datFolder = opt.datFolder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/DAT")
                                        : QDir::cleanPath(QDir::current().absoluteFilePath(opt.datFolder));
  CliInteraction ui(s);
  board::MemorySettings settings;  // the window program's settings stay untouched
  std::unique_ptr<board::MemoryImage> image;
  SignalWatch signalWatch(s);
  auto interrupted = [&] {
    if (!SignalWatch::requested()) return false;
    con.error(QStringLiteral("Stopped (interrupted)."));
    return true;
  };

  // Files first: a bad file should not cost the user a board reset.
  if (opt.command == Command::Upload) {
    QFile f;
    if (QString why; !comm::openRegularFileForReading(f, opt.file, &why)) {
      con.error(QStringLiteral("Cannot Open File\n") + comm::fileProblem(opt.file, why),
                QStringLiteral("Check the file name."));
      return kExitFile;
    }
    s.uploadLines = countUploadLines(f);
  }
  if (opt.command == Command::Program) {
    image = std::make_unique<board::MemoryImage>();
    board::AddressRange range;
    const board::Outcome loaded = board::loadSRecordFile(opt.file, *image, ui, model->srecordWindows, &range);
    if (!loaded.ok()) return exitCodeFor(loaded.kind);
    if (range.isEmpty()) {
      con.error(QStringLiteral("%1 holds no data to program.").arg(opt.file),
                QStringLiteral("Check that it is the S-record file your assembler or linker wrote."));
      return kExitFile;
    }
    image->clear();
  }
  if (opt.command == Command::Read && !opt.output.isEmpty()) {
    // Checked without opening: a FIFO's reader would see the end of its input.
    if (const QString why = comm::writeProblem(opt.output); !why.isEmpty()) {
      con.error(QStringLiteral("Cannot write %1: %2.").arg(opt.output, why),
                QStringLiteral("Check that the folder exists and is writable."));
      return kExitFile;
    }
  }
  if (opt.command == Command::Read) image = std::make_unique<board::MemoryImage>();
  if (interrupted()) return kExitInterrupted;

  // The port.
  int number = 0;
  QString error;
  const QString device = resolvePortDevice(opt.port, &number, &error);
  if (device.isEmpty()) {
    con.error(error);
    return kExitPort;
  }
  comm::SerialPort port;
  // A trace asked for and not written is a file error, said when it happens;
  // the command goes on (stopping it could leave a memory half programmed).
  bool traceSaid = false;
  auto sayTraceFailed = [&](const QString& reason) {
    if (traceSaid || opt.trace.isEmpty()) return;
    traceSaid = true;
    con.error(QStringLiteral("Cannot write the trace file %1: %2.").arg(opt.trace, reason),
              QStringLiteral("The command goes on without the trace and ends with the file-error status (3)."));
  };
  if (!opt.trace.isEmpty()) {
    if (!port.setTraceFile(opt.trace)) {
      con.error(QStringLiteral("Cannot write the trace file %1: %2.").arg(opt.trace, port.traceError()),
                QStringLiteral("Name a file that can be written (a FIFO only while a program reads it)."));
      return kExitFile;
    }
    QObject::connect(&port, &comm::SerialPort::traceFailed, sayTraceFailed);
  }
  port.setBaudRate(opt.baud);
  if (port.open(device) < 1) {
    con.error(QStringLiteral("Cannot open the port %1: %2").arg(device, port.lastError()),
              QStringLiteral("Check that --port names the board's serial device and that no other program (the "
                             "window program, a terminal) has it open."));
    return kExitPort;
  }
  if (interrupted()) return kExitInterrupted;

  CliWindow mesForm(s, CliWindow::Role::Message);
  CliWindow mesForm2(s, CliWindow::Role::MessageWithList);
  CliWindow statusForm(s, CliWindow::Role::UploadStatus);
  board::Waiter waiter;
  board::ToolContext ctx{port, ui, mesForm, mesForm2, statusForm, settings, waiter, s.flags, image.get(), s.datFolder};

  board::Outcome result = board::Outcome::failure(board::OutcomeKind::Failed, board::ToolStep::None, {});
  bool declined = false;  // a dialog answered Cancel on purpose (config without --set)

  switch (opt.command) {
    case Command::Config: {
      ui.onConfig = [&](board::ConfigDialogData& boxes) {
        const quint8 current = boxes.byteRead >= 0 ? quint8(boxes.byteRead) : board::configByteFromBoxes(boxes);
        if (opt.show) showConfigByte(con, QStringLiteral("CONFIG"), current, boxes.byteRead >= 0);
        if (opt.set.isEmpty()) {
          declined = true;
          return false;
        }
        const quint8 next = configByteAfterSet(current, opt.set);
        boxes = board::configBoxesFromByte(next);
        con.note(QStringLiteral("Writing CONFIG 0x%1 (was 0x%2); it takes effect at the next reset.")
                     .arg(hex2(next), hex2(current)));
        return true;
      };
      result = board::configureProcessor(ctx, opt.board);
      break;
    }
    case Command::Upload: {
      // What the board sent before the upload (a greeting, a prompt) is no
      // reply to a line; the window program's terminal would have taken it.
      port.clearRxBuffer();
      result = upload::sendFile(ctx, opt.file, opt.paceMs, opt.echo);
      if (result.ok())
        con.note(QStringLiteral("Sent %1 %2 of %3.")
                     .arg(result.line)
                     .arg(result.line == 1 ? QStringLiteral("line") : QStringLiteral("lines"), opt.file));
      break;
    }
    case Command::Read: {
      DumpToStdout dump(con);
      ctx.memoryWindow = &dump;
      ui.onReadRange = [&](board::ReadRangeData& d) {
        d.startText = opt.from;
        d.endText = opt.to;
        d.saveAsFile = !opt.output.isEmpty();
        d.viewInMemoryWindow = opt.output.isEmpty() || opt.hex;
        return true;
      };
      ui.onChooseFile = [&](const board::FileRequest& request) -> std::optional<QString> {
        if (!request.forSaving || opt.output.isEmpty()) return std::nullopt;
        return opt.output;
      };
      result = board::readMemory(ctx, opt.board);
      if (result.ok() && !opt.output.isEmpty()) con.note(QStringLiteral("Wrote %1.").arg(opt.output));
      ctx.memoryWindow = nullptr;
      break;
    }
    case Command::Program: {
      int shown = 0;
      ui.onProgram = [&](board::ProgramDialogData& d) {
        // The tool offers its dialog again only after the file failed to
        // load or does not fit the board; that failure has been reported.
        if (++shown > 1) return false;
        d.fileName = QDir::current().absoluteFilePath(opt.file);
        d.target = model->isHC12() ? board::kExternalMemory : opt.memory;
        return true;
      };
      result = board::programMemory(ctx, opt.board);
      break;
    }
    case Command::None:
      break;
  }

  // The port goes back to the speed the user set, as after a tool in the window program.
  port.setBaudRate(opt.baud);
  const bool portLost = port.isLost();
  const QString portError = port.lastError();
  port.close();

  // A command that went well still fails when the trace it was asked for is incomplete.
  const bool traceFailed = !opt.trace.isEmpty() && !port.traceError().isEmpty();
  if (traceFailed) sayTraceFailed(port.traceError());
  const int done = traceFailed ? kExitFile : kExitOk;

  if (s.interrupted || SignalWatch::requested()) {
    con.error(QStringLiteral("Stopped (interrupted)."));
    return kExitInterrupted;
  }
  if (result.ok()) return done;
  if (s.resetTimedOut) {
    // Also after a wrong loader answer: the board was not reset again in time.
    // The exit status then names the first failure, or the wrong answer that
    // was being retried.
    const bool said = s.firstFailure && s.firstFailure->kind == board::OutcomeKind::TimedOut;
    const QString text = said ? s.firstFailure->text()
                              : QStringLiteral("The board was not reset within %1 s.").arg(opt.resetTimeoutSeconds);
    QString hint = s.instructions.trimmed().isEmpty()
                       ? QString()
                       : QStringLiteral("The board needs:\n") + s.instructions.trimmed() + u'\n';
    hint += QStringLiteral("Set it up so, press RESET (or raise --reset-timeout) and run the command again.");
    con.error(text, hint);
    if (s.firstFailure) return exitCodeFor(s.firstFailure->kind);
    return s.retriedRefusal ? exitCodeFor(s.retriedRefusal->kind) : kExitTimeout;
  }
  const board::Outcome& failure = s.firstFailure ? *s.firstFailure : result;
  if (portLost || failure.kind == board::OutcomeKind::PortLost) {
    const QString why = failure.reason.isEmpty() ? portError : failure.reason;
    const QString hint = QStringLiteral("Check the cable and the adapter, then run the command again.");
    if (s.firstFailure && s.firstFailure->text().contains(why))
      con.note(hint);  // the failure as reported named the port's reason already
    else
      con.error(why, hint);
    return kExitPort;
  }
  if (declined && !s.firstFailure) return done;
  if (!s.firstFailure) {
    // Nothing was reported: a Cancel, or a tool that stopped without a word.
    con.error(QStringLiteral("%1 did not complete.").arg(commandName(opt.command)));
    return result.kind == board::OutcomeKind::Cancelled ? kExitFailed : exitCodeFor(result.kind);
  }
  return exitCodeFor(failure.kind);
}

}  // namespace cli
