#pragma once
// Text file upload: sends a file to the board's monitor one line at a time,
// with an optional pacing delay before each line and an optional wait for one
// reply character after it. The status window shows the line about to go out
// and its Cancel button stops the upload before the next line is read.
//
// The upload leaves the port to the terminal: it only writes lines and, with
// the echo switch on, takes one reply byte per line.

#include "board/Outcome.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace board {

struct ToolContext;

// What the "Upload Text File" dialog shows and returns. The tool fills it
// from the settings before the dialog is shown and decides what is stored
// after OK (acceptUploadDialog); the dialog itself only edits these fields.
struct UploadDialogData {
  QStringList history;  // the combo box's list, most recent first
  QString path;         // the combo box's text
  QString pacing;       // the pacing edit box's text (a whole number of ms)
  bool lineEcho = false;
  // Browse: given the box's text, the chosen existing file, or nothing when
  // the user cancelled (the text then stays as it was).
  std::function<std::optional<QString>(const QString& current)> browse;
};

}  // namespace board

namespace upload {

// Settings the upload and its dialog own.
inline QString comSection() { return QStringLiteral("COM"); }
inline QString paceLineValue() { return QStringLiteral("PaceLine"); }
inline QString lineEchoValue() { return QStringLiteral("LineEcho"); }

inline constexpr int kEchoTimeoutMs = 4000;

// The dialog's fields as shown: history, its first entry, stored pacing and echo.
board::UploadDialogData uploadDialogData(board::ToolContext& ctx);

// OK pressed: when the file exists, move it to the top of the history and
// store pacing and echo switch. A pacing text that is not a whole number is
// reported and leaves both stored values as they were (the history is kept).
// Afterwards data.path is the file to send.
void acceptUploadDialog(board::ToolContext& ctx, board::UploadDialogData& data);

// The line loop on an open port: opens `path`, shows the status window, sends
// the pieces with the given pacing (ticks of 1 ms; <= 0 none) and echo wait,
// hides the window. Done when the whole file went out; Cancelled, a time-out
// of the reply character, PortLost (a line was not taken by the port), or a
// FileProblem (`path` is not a regular file that can be read), reported to
// the user before it returns. Done and Cancelled name the file and, as their
// `line`, the number of lines (pieces) that went out.
board::Outcome sendFile(board::ToolContext& ctx, const QString& path, int pacing, bool lineEcho);

// The whole upload as the main window's action runs it: the dialog, then the
// file with the pacing and echo values stored in the settings. Done when the
// file went out completely.
board::Outcome fileUpload(board::ToolContext& ctx, const QString& boardModel);

}  // namespace upload
