#include "Session.h"

#include "ExitCodes.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"

#include <QRegularExpression>

#include <poll.h>
#include <unistd.h>

namespace cli {

namespace {

const QString kSendingCaption = QStringLiteral("Sending Bootloader Code");

bool has(const QString& text, const char* part) { return text.contains(QLatin1String(part), Qt::CaseInsensitive); }

// "  Reading Block:  E040", "Programming Block:  00E040", "Line:  12"
std::optional<qint64> numberAfter(const QString& text, const QString& prefix, int base) {
  const QString t = text.trimmed();
  if (!t.startsWith(prefix)) return std::nullopt;
  bool ok = false;
  const QString rest = t.mid(prefix.size()).trimmed();
  const qint64 v = rest.section(QRegularExpression(QStringLiteral("\\s")), 0, 0).toLongLong(&ok, base);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

}  // namespace

int exitCodeFor(Trouble t) {
  switch (t) {
    case Trouble::None: return kExitOk;
    case Trouble::Failed: return kExitFailed;
    case Trouble::Usage: return kExitUsage;
    case Trouble::File: return kExitFile;
    case Trouble::Port: return kExitPort;
    case Trouble::Timeout: return kExitTimeout;
    case Trouble::Verify: return kExitVerify;
    case Trouble::Board: return kExitBoard;
  }
  return kExitFailed;
}

Trouble classifyMessage(const QString& text, const QString& caption) {
  if (has(text, "Timeout waiting to receive")) return Trouble::Timeout;
  if (has(text, "Bad Checksum") || has(text, "read/verify failed")) return Trouble::Verify;
  if (has(text, "Bootloader code was not executed") || has(text, "Utilities did not start") ||
      has(text, "ROMON bit is disabled") || has(text, "Cannot Erase Flash"))
    return Trouble::Board;
  if (has(text, "Cannot Open Config File") || has(text, "Cannot Open File") || has(text, "Cannot Create File") ||
      has(text, "Cannot read") || has(text, "S-Record") || has(text, "Address in file to be programmed too large") ||
      has(text, "cannot be programmed into internal HC11 EEPROM"))
    return Trouble::File;
  // The tools' refusals of a model; other "not available" notes are no failure.
  if (has(text, "Word not available for this part") || has(text, "Reading not available for this part") ||
      has(text, "Programming not available for this part"))
    return Trouble::Usage;
  if (caption.trimmed() == QLatin1String("ERROR")) return Trouble::Failed;
  return Trouble::None;
}

// --- message windows ------------------------------------------------------

CliWindow::CliWindow(Session& session, Role role, comm::SerialPort& port) : s_(session), role_(role), port_(port) {
  resetTimer_.setSingleShot(true);
  QObject::connect(&resetTimer_, &QTimer::timeout, this, [this] {
    // The Cancel the user would press: the download stops waiting.
    s_.resetTimedOut = true;
    s_.flags.cancelRequested = true;
  });
  // While an HC12 download waits for the firmware's "?", the port reports
  // only that character: the board has been reset.
  QObject::connect(&port_, &comm::SerialPort::incomingData, this, [this] {
    if (resetTimer_.isActive() && port_.issueRxTriggerEvent()) disarmResetWait();
  });
}

void CliWindow::armResetWait() {
  resetTimer_.start(s_.opt.resetTimeoutSeconds * 1000);
  s_.resetWaitWindow = this;
  s_.lastWaitWindow = this;
}

void CliWindow::disarmResetWait() {
  resetTimer_.stop();
  if (s_.resetWaitWindow == this) s_.resetWaitWindow = nullptr;
}

void CliWindow::setCaption(const QString& caption) { caption_ = caption; }

void CliWindow::setChoices(const QStringList& items, int selected) {
  choices_ = items;
  selected_ = selected;
  // The bus width comes from the command line (8-bit unless told otherwise).
  if (s_.opt.busWidth == 16 && items.size() > 1) selected_ = 1;
  else if (s_.opt.busWidth == 8 || selected_ < 0) selected_ = items.isEmpty() ? -1 : 0;
}

void CliWindow::showWindow() {
  shown_ = true;
  if (caption_ == kSendingCaption) {
    s_.instructions = text_;
    QString note = text_.trimmed().isEmpty() ? QString() : text_ + u'\n';
    if (role_ == Role::MessageWithList && selected_ >= 0 && selected_ < choices_.size())
      note += QStringLiteral("Bus width: %1 (--bus-width)\n").arg(choices_[selected_]);
    note += QStringLiteral("Waiting up to %1 s for the board to be reset...").arg(s_.opt.resetTimeoutSeconds);
    s_.con.note(note);
    armResetWait();
    return;
  }
  if (role_ == Role::UploadStatus) startUploadProgress();
  else if (!text_.trimmed().isEmpty()) s_.con.note(text_);
}

void CliWindow::startUploadProgress() {
  s_.con.progressStart(QStringLiteral("Sending"), s_.uploadLines, QStringLiteral("lines"));
  progressFromText_ = true;
}

void CliWindow::setText(const QString& text) {
  text_ = text;
  if (!shown_) return;
  if (text == QLatin1String("Executing Bootloader..")) {
    disarmResetWait();
    s_.con.note(QStringLiteral("Board reset seen; loader sent."));
    return;
  }
  // The per-line and per-block texts are progress, never notes. The board
  // tools count their progress themselves (setProgress); the upload's line
  // counter is the only progress taken from a text.
  if (role_ == Role::UploadStatus) {
    if (auto line = numberAfter(text, QStringLiteral("Line:"), 10); line && progressFromText_)
      s_.con.progressUpdate(*line - 1);
    return;
  }
  if (numberAfter(text, QStringLiteral("Reading Block:"), 16) ||
      numberAfter(text, QStringLiteral("Programming Block:"), 16))
    return;
  if (!text.trimmed().isEmpty()) s_.con.note(text);
}

void CliWindow::setProgress(qint64 done, qint64 total) {
  if (total <= 0) {
    if (progressByCalls_) s_.con.progressEnd();
    progressByCalls_ = false;
    return;
  }
  if (!progressByCalls_) {
    progressByCalls_ = true;
    const QString label = caption_.startsWith(QLatin1String("Reading")) ? QStringLiteral("Reading")
                                                                         : QStringLiteral("Programming");
    s_.con.progressStart(label, total, QStringLiteral("bytes"));
  } else {
    s_.con.progressSetTotal(total);
  }
  s_.con.progressUpdate(done);
}

void CliWindow::hideWindow() {
  if (shown_ && (progressFromText_ || progressByCalls_)) s_.con.progressEnd();
  shown_ = false;
  progressFromText_ = progressByCalls_ = false;
  disarmResetWait();
}

// --- user interaction -----------------------------------------------------

QString CliInteraction::hintFor(Trouble kind, const QString& text) const {
  switch (kind) {
    case Trouble::Timeout:
      return QStringLiteral(
          "The board stopped answering. Check the cable and power, that the board is set up as the instructions "
          "say and that --port names its port, then run the command again.");
    case Trouble::Verify:
      if (has(text, "EEON"))
        return QStringLiteral("Enable the EEPROM with: corvent-cli --port %1 --board %2 config --set EEON=1, "
                              "reset the board and run the command again.")
            .arg(s_.opt.port, s_.opt.board);
      return QStringLiteral(
          "The board did not confirm a block. Check the jumper named above, that the memory is writable at these "
          "addresses and that --memory names the right memory, then run the command again.");
    case Trouble::Board:
      if (has(text, "ROMON"))
        return QStringLiteral("Enable the ROM with: corvent-cli --port %1 --board %2 config --set ROMON=1, then "
                              "program again.")
            .arg(s_.opt.port, s_.opt.board);
      if (has(text, "Erase"))
        return QStringLiteral("Check that programming voltage is enabled (VPP switch / VPP_EN jumper), or program "
                              "without --erase.");
      if (has(text, "Utilities"))
        return QStringLiteral("Set the switches named above, press RESET on the board and run the command again.");
      return QStringLiteral("The loader did not start. Check the mode jumpers or switches named above and that "
                            "--board names this board, then run the command again.");
    case Trouble::File:
      if (has(text, "Config File"))
        return QStringLiteral("The loader images are looked for in %1; install them there or name their folder with "
                              "--dat-folder.")
            .arg(s_.datFolder);
      if (has(text, "Create"))
        return QStringLiteral("Check that the folder of the -o file exists and is writable.");
      if (has(text, "internal HC11 EEPROM"))
        return QStringLiteral("Program this file with --memory external or --memory eprom instead.");
      if (!s_.opt.file.isEmpty())
        return QStringLiteral("Check %1: it must exist and be a Motorola S-record file.").arg(s_.opt.file);
      return QStringLiteral("Check the file name and that it is a Motorola S-record file.");
    case Trouble::Usage:
      return QStringLiteral("Choose another --board or another command (see --help).");
    case Trouble::Failed:
    case Trouble::Port:
    case Trouble::None:
      break;
  }
  return QString();
}

board::Answer CliInteraction::message(const QString& text, const QString& caption, board::Buttons buttons,
                                      board::Icon icon) {
  using board::Answer;
  using board::Buttons;
  Trouble kind = classifyMessage(text, caption);
  if (s_.forcedKind != Trouble::None && kind != Trouble::None) kind = s_.forcedKind;
  if (kind == Trouble::None && icon == board::Icon::Error) kind = Trouble::Failed;

  switch (buttons) {
    case Buttons::RetryCancel: {
      // The window program's user would press RESET again and answer Retry;
      // here the board gets another reset time-out, three times at most.
      if (s_.retries < 3 && s_.lastWaitWindow && s_.lastWaitWindow->isShown()) {
        ++s_.retries;
        s_.record(kind == Trouble::None ? Trouble::Board : kind, text);
        s_.lastWaitWindow->armResetWait();
        s_.con.error(text, QStringLiteral("Check the mode jumpers or switches named above and press RESET on the "
                                          "board again; waiting up to %1 s (attempt %2 of 4).")
                               .arg(s_.opt.resetTimeoutSeconds)
                               .arg(s_.retries + 1));
        return Answer::Retry;
      }
      s_.record(kind == Trouble::None ? Trouble::Board : kind, text);
      s_.con.error(text, hintFor(kind == Trouble::None ? Trouble::Board : kind, text));
      return Answer::Cancel;
    }
    case Buttons::OkCancel: {
      // "HC12 Utilities": the instructions end in "select OK to begin".
      s_.instructions = text;
      if (!isatty(STDIN_FILENO)) {
        s_.con.note(text + QStringLiteral("\n(Starting now: standard input is not a terminal.)"));
        return Answer::Ok;
      }
      s_.con.note(text + QStringLiteral("\nPress Enter when the board is ready (Ctrl-C stops)."));
      if (waitForEnter()) return Answer::Ok;
      if (!s_.interrupted) {
        s_.resetTimedOut = true;
        s_.record(Trouble::Timeout, QStringLiteral("No Enter within %1 s: the board was not started.")
                                        .arg(s_.opt.resetTimeoutSeconds));
      }
      return Answer::Cancel;
    }
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
      if (text.contains(QLatin1String("Erase memory first?"))) {
        const bool erase = s_.opt.erase.value_or(false);
        s_.con.note(erase ? QStringLiteral("Erasing the Flash first (--erase).")
                          : QStringLiteral("Programming without erasing first (use --erase to erase)."));
        return erase ? Answer::Yes : Answer::No;
      }
      s_.con.warning(text + QStringLiteral(" - answered No."));
      return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    case Buttons::Ok:
      break;
  }

  if (kind != Trouble::None) {
    s_.record(kind, text);
    s_.con.error(text, hintFor(kind, text));
  } else if (caption.contains(QLatin1String("WARNING")) || icon == board::Icon::Warning ||
             icon == board::Icon::Information) {
    s_.con.warning(text);
  } else {
    s_.con.note(text);
  }
  return Answer::Ok;
}

bool CliInteraction::waitForEnter() {
  bool got = false;
  board::Waiter::waitUntil(
      [&] {
        if (s_.interrupted) return true;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
          char buf[256];
          const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
          got = n > 0;
          return true;  // a line, or the end of input
        }
        return false;
      },
      s_.opt.resetTimeoutSeconds * 1000, 50);
  return got && !s_.interrupted;
}

std::optional<QString> CliInteraction::chooseFile(const board::FileRequest& request) {
  if (onChooseFile) return onChooseFile(request);
  return std::nullopt;
}

bool CliInteraction::configDialog(board::ConfigDialogData& data) { return onConfig && onConfig(data); }
bool CliInteraction::readRangeDialog(board::ReadRangeData& data) { return onReadRange && onReadRange(data); }
bool CliInteraction::programDialog(board::ProgramDialogData& data) { return onProgram && onProgram(data); }

}  // namespace cli
