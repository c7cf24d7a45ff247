#pragma once
// A scripted answerer for the user-interaction interface: records every
// message and file request, answers from queues (default: Ok / Cancel).
// Tool dialogs are answered by std::function hooks a test sets.

#include "board/Interaction.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <ostream>

namespace board {
// Test output names outcome kinds ("TimedOut") instead of their bytes.
inline void PrintTo(OutcomeKind kind, std::ostream* os) { *os << kindName(kind); }
}  // namespace board

namespace testsupport {

struct ShownMessage {
  QString text;
  QString caption;
  board::Buttons buttons;
  board::Icon icon;
};

class ScriptedUser : public board::UserInteraction {
 public:
  std::vector<ShownMessage> messages;
  std::deque<board::Answer> answers;              // consumed in order; empty -> default
  std::deque<std::optional<QString>> files;       // consumed in order; empty -> cancel
  std::vector<board::FileRequest> fileRequests;
  std::function<void(const ShownMessage&)> onMessage;

  std::function<bool(board::PortChoice&)> onPortDialog;
  std::function<bool(board::ConfigDialogData&)> onConfigDialog;
  std::function<bool(board::ReadRangeData&)> onReadRangeDialog;
  std::function<bool(board::ProgramDialogData&)> onProgramDialog;
  std::function<bool(board::UploadDialogData&)> onUploadDialog;
  std::function<bool(board::AssembleDialogData&)> onAssembleDialog;

  board::Answer message(const QString& text, const QString& caption, board::Buttons buttons,
                        board::Icon icon) override {
    messages.push_back({text, caption, buttons, icon});
    if (onMessage) onMessage(messages.back());
    if (!answers.empty()) {
      const auto a = answers.front();
      answers.pop_front();
      return a;
    }
    switch (buttons) {
      case board::Buttons::Ok:
      case board::Buttons::OkCancel: return board::Answer::Ok;
      case board::Buttons::YesNo:
      case board::Buttons::YesNoCancel: return board::Answer::No;
      case board::Buttons::RetryCancel: return board::Answer::Cancel;
    }
    return board::Answer::Ok;
  }

  std::optional<QString> chooseFile(const board::FileRequest& request) override {
    fileRequests.push_back(request);
    if (files.empty()) return std::nullopt;
    std::optional<QString> f;
    f.swap(files.front());
    files.pop_front();
    return f;
  }

  bool portDialog(board::PortChoice& d) override { return onPortDialog && onPortDialog(d); }
  bool configDialog(board::ConfigDialogData& d) override { return onConfigDialog && onConfigDialog(d); }
  bool readRangeDialog(board::ReadRangeData& d) override { return onReadRangeDialog && onReadRangeDialog(d); }
  bool programDialog(board::ProgramDialogData& d) override { return onProgramDialog && onProgramDialog(d); }
  bool uploadDialog(board::UploadDialogData& d) override { return onUploadDialog && onUploadDialog(d); }
  bool assembleDialog(board::AssembleDialogData& d) override { return onAssembleDialog && onAssembleDialog(d); }

  QStringList texts() const {
    QStringList out;
    for (const auto& m : messages) out << m.text;
    return out;
  }
};

// A message window that records what it was told; a hook lets a test act
// when instructions are shown (press the virtual board's RESET, click Cancel).
class RecordingWindow : public board::MessageWindow {
 public:
  QStringList textsShown;
  QStringList captions;
  bool shown = false;
  int showCount = 0;
  qint64 lastDone = -1, lastTotal = -1;
  std::vector<board::Phase> phases;
  QStringList choices;
  int selected = -1;
  std::function<void(RecordingWindow&)> onShow;
  std::function<void(RecordingWindow&, const QString&)> onText;
  std::function<void(RecordingWindow&, board::Phase)> onPhase;

  void setText(const QString& t) override {
    textsShown << t;
    if (onText) onText(*this, t);
  }
  void setCaption(const QString& c) override { captions << c; }
  void showWindow() override {
    shown = true;
    ++showCount;
    if (onShow) onShow(*this);
  }
  void hideWindow() override { shown = false; }
  bool isShown() const override { return shown; }
  void enterPhase(board::Phase phase) override {
    phases.push_back(phase);
    if (onPhase) onPhase(*this, phase);
  }
  void setProgress(qint64 done, qint64 total) override {
    lastDone = done;
    lastTotal = total;
  }
  void setChoices(const QStringList& items, int sel) override {
    choices = items;
    selected = sel;
  }
  int selectedChoice() const override { return selected; }
};

}  // namespace testsupport
