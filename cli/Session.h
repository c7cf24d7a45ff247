#pragma once
// The command-line tool's answers to the board tools: a UserInteraction that
// prints messages to stderr and answers the dialogs from the options, and the
// message windows, which print the board instructions, turn the tools' block
// texts into progress, and give up waiting for a board reset after
// --reset-timeout seconds (the Cancel the window program's user would press).
//
// Every message a tool shows is sorted into a kind of trouble; the first one
// decides the exit status and gets a hint that says what to do.

#include "Console.h"
#include "Options.h"
#include "board/Interaction.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace comm {
class SerialPort;
}

namespace cli {

enum class Trouble { None, Failed, Usage, File, Port, Timeout, Verify, Board };

int exitCodeFor(Trouble t);

// The kind of trouble a tool's message reports (None: not a failure).
Trouble classifyMessage(const QString& text, const QString& caption);

class CliWindow;

// State shared by the interaction and the windows of one run.
struct Session {
  Session(const Options& o, Console& c) : opt(o), con(c) {}

  const Options& opt;
  Console& con;
  board::CancelFlags flags;
  QString datFolder;

  Trouble trouble = Trouble::None;
  QString troubleText;
  bool resetTimedOut = false;
  bool interrupted = false;
  // Every message shown goes to the file-check's kind while set (the
  // S-record file is read once before the board is involved).
  Trouble forcedKind = Trouble::None;
  // Instructions given last (repeated when the board is not reset in time).
  QString instructions;
  int retries = 0;
  qint64 uploadLines = 0;  // progress total of an upload

  CliWindow* resetWaitWindow = nullptr;  // the window waiting for a reset now
  CliWindow* lastWaitWindow = nullptr;   // the last one that waited (Retry waits there again)

  void record(Trouble kind, const QString& text) {
    if (trouble != Trouble::None || kind == Trouble::None) return;
    trouble = kind;
    troubleText = text;
  }
};

class CliWindow : public QObject, public board::MessageWindow {
 public:
  enum class Role { Message, MessageWithList, UploadStatus };
  CliWindow(Session& session, Role role, comm::SerialPort& port);

  void setText(const QString& text) override;
  void setCaption(const QString& caption) override;
  void showWindow() override;
  void hideWindow() override;
  bool isShown() const override { return shown_; }
  void setProgress(qint64 done, qint64 total) override;
  void setChoices(const QStringList& items, int selected) override;
  int selectedChoice() const override { return selected_; }

  // (Re)starts the wait for a board reset; the tool is cancelled when it runs out.
  void armResetWait();
  void disarmResetWait();
  bool waitingForReset() const { return resetTimer_.isActive(); }

 private:
  void startUploadProgress();

  Session& s_;
  Role role_;
  comm::SerialPort& port_;
  QString caption_, text_;
  bool shown_ = false;
  QStringList choices_;
  int selected_ = -1;
  QTimer resetTimer_;
  bool progressFromText_ = false;  // the upload's line counter
  bool progressByCalls_ = false;   // a board tool's setProgress
};

class CliInteraction : public board::UserInteraction {
 public:
  explicit CliInteraction(Session& session) : s_(session) {}

  board::Answer message(const QString& text, const QString& caption, board::Buttons buttons,
                        board::Icon icon) override;
  std::optional<QString> chooseFile(const board::FileRequest& request) override;
  bool configDialog(board::ConfigDialogData& data) override;
  bool readRangeDialog(board::ReadRangeData& data) override;
  bool programDialog(board::ProgramDialogData& data) override;

  // Dialog answers, set by the command that runs.
  std::function<bool(board::ConfigDialogData&)> onConfig;
  std::function<bool(board::ReadRangeData&)> onReadRange;
  std::function<bool(board::ProgramDialogData&)> onProgram;
  std::function<std::optional<QString>(const board::FileRequest&)> onChooseFile;

 private:
  bool waitForEnter();
  QString hintFor(Trouble kind, const QString& text) const;

  Session& s_;
};

}  // namespace cli
