#include "FileUpload.h"

#include "LineReader.h"
#include "board/FileHistory.h"
#include "board/Interaction.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/LinkPort.h"
#include "comm/LocalFile.h"

#include <QDir>
#include <QFileInfo>

namespace upload {

using board::Buttons;
using board::FileHistory;
using board::Icon;

namespace {

const QString kError = QStringLiteral("ERROR");

// The status line; once a line was cut short at a NUL byte it counts those too.
QString lineText(int line, int cut) {
  QString text = QStringLiteral("Line:  %1").arg(line);
  if (cut > 0) text += QStringLiteral("   (%1 cut short at a NUL byte)").arg(cut);
  return text;
}

// How long a Cancel click may wait to be seen while a long line drains.
constexpr int kCancelLookMs = 50;

}  // namespace

board::UploadDialogData uploadDialogData(board::ToolContext& ctx) {
  board::UploadDialogData data;
  data.history = FileHistory::load(ctx.settings, FileHistory::uploadValue());
  data.path = data.history.isEmpty() ? QString() : data.history.first();
  data.pacing = QString::number(ctx.settings.readInteger(comSection(), paceLineValue(), 0));
  data.lineEcho = ctx.settings.readBool(comSection(), lineEchoValue(), false);
  data.browse = FileHistory::browser(
      ctx.ui, QStringLiteral("Select File"),
      QStringLiteral("Hex files (*.hex *.s19 *.mot)|*.HEX;*.S19;*.MOT|Text files (*.txt)|*.TXT|All Files (*.*)|*.*"));
  return data;
}

void acceptUploadDialog(board::ToolContext& ctx, board::UploadDialogData& data) {
  if (!FileHistory::confirm(ctx.settings, FileHistory::uploadValue(), data.path)) return;
  data.history = FileHistory::load(ctx.settings, FileHistory::uploadValue());
  const std::optional<int> pacing = board::SettingsStore::parseInteger(data.pacing);
  if (!pacing) {
    const int stored = ctx.settings.readInteger(comSection(), paceLineValue(), 0);
    ctx.ui.message(QStringLiteral("'%1' is not a whole number.\nThe line pacing delay stays at %2 ms and the "
                                  "reply character setting is not changed.")
                       .arg(data.pacing)
                       .arg(stored),
                   kError, Buttons::Ok, Icon::Error);
  } else {
    ctx.settings.writeInteger(comSection(), paceLineValue(), *pacing);
    ctx.settings.writeBool(comSection(), lineEchoValue(), data.lineEcho);
  }
  if (!data.history.isEmpty()) data.path = data.history.first();
}

board::Outcome sendFile(board::ToolContext& ctx, const QString& path, int pacing, bool lineEcho) {
  using board::Outcome;
  using board::OutcomeKind;
  using board::ToolStep;
  LineReader reader(path);
  if (!reader.open())
    return board::report(
        ctx.ui, Outcome::failure(OutcomeKind::FileProblem, ToolStep::UploadFile,
                                 {QStringLiteral("Cannot Open File\n") + comm::fileProblem(path, reader.errorString()),
                                  kError})
                    .inFile(path)
                    .because(reader.errorString()));

  board::MessageWindow& status = ctx.statusForm;
  status.setCaption(path);
  status.setText(lineText(1, 0));
  status.showWindow();
  status.enterPhase(board::Phase::Uploading);
  ctx.flags.uploadCancel = false;
  ctx.waiter.waitFor(0);  // the tick counter counts milliseconds from here on

  Outcome end = Outcome::done();
  int line = 1;
  int cut = 0, firstCut = 0;  // pieces sent only up to a NUL byte, and the first of them
  QByteArray piece;
  for (;;) {
    board::Waiter::processEvents();
    if (ctx.flags.uploadCancel) {
      end = Outcome::cancelled();
      break;
    }
    // The next line is read only once the previous one has left; a Cancel
    // click meanwhile is seen within kCancelLookMs.
    if (!ctx.port.waitUntilSent(QDeadlineTimer(kCancelLookMs))) continue;
    ctx.waiter.setTickCount(0);
    if (!reader.next(piece)) {
      if (reader.failed())
        end = board::report(
            ctx.ui, Outcome::failure(OutcomeKind::FileProblem, ToolStep::UploadFile,
                                     {QStringLiteral("Cannot read %1:\n%2").arg(path, reader.errorString()), kError})
                        .inFile(path, line)
                        .because(reader.errorString()));
      break;
    }
    if (pacing > 0) ctx.waiter.waitFor(pacing);
    // Like a C string: the characters up to the first NUL go out. What
    // follows it (the line end too) is lost, so it is counted and told.
    const qsizetype nul = piece.indexOf('\0');
    const qsizetype length = nul < 0 ? piece.size() : nul;
    if (nul >= 0 && ++cut == 1) firstCut = line;
    if (length > 0 && ctx.port.write(reinterpret_cast<const uint8_t*>(piece.constData()), int(length)) < length) {
      // The line did not go out: the port is gone (or held up past its
      // write time-out). Going on would report lines as sent that never were.
      const QString why = ctx.port.isLost() ? ctx.port.lostReason()
                                            : QStringLiteral("the port took no more data.");
      end = board::report(ctx.ui, Outcome::failure(OutcomeKind::PortLost, ToolStep::UploadLine,
                                                   {QStringLiteral("Cannot send line %1:\n%2").arg(line).arg(why), kError})
                                      .inFile(path, line)
                                      .because(why));
      break;
    }
    if (lineEcho && ctx.port.readByte(kEchoTimeoutMs) < 0) {
      const bool lost = ctx.port.isLost();
      end = board::report(
          ctx.ui,
          Outcome::failure(lost ? OutcomeKind::PortLost : OutcomeKind::TimedOut, ToolStep::UploadEcho,
                           {QStringLiteral("Timeout waiting to receive echo character"), QStringLiteral("Corvent")})
              .awaiting(QStringLiteral("echo character"))
              .inFile(path, line)
              .because(ctx.port.lostReason()));
      break;
    }
    ++line;
    status.setText(lineText(line, cut));
    status.setProgress(line - 1, 0);
  }
  status.hideWindow();
  if (cut > 0)
    ctx.ui.warning({QStringLiteral("%1 line(s) of %2 held a NUL byte and went out only up to it, without the rest "
                                   "of the line or its line end (the first was line %3).")
                        .arg(cut)
                        .arg(QDir::toNativeSeparators(path))
                        .arg(firstCut),
                    QStringLiteral("Upload"), Icon::Warning});
  // Done and a Cancel carry how far it got: the file and the lines that went out.
  if (end.ok() || end.kind == OutcomeKind::Cancelled) end.inFile(path, line - 1);
  return end;
}

board::Outcome fileUpload(board::ToolContext& ctx, const QString& boardModel) {
  (void)boardModel;  // the monitor takes text whatever the board
  board::UploadDialogData data = uploadDialogData(ctx);
  if (!ctx.ui.uploadDialog(data)) return board::Outcome::cancelled();
  acceptUploadDialog(ctx, data);
  const int pacing = ctx.settings.readInteger(comSection(), paceLineValue(), 0);
  const bool lineEcho = ctx.settings.readBool(comSection(), lineEchoValue(), false);
  return sendFile(ctx, data.path, pacing, lineEcho);
}

}  // namespace upload
