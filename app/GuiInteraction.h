#pragma once
// The window program's way of asking the user: real message boxes, file
// dialogs and the program's dialogs. Tool dialogs are added here as their
// tools arrive (one override each); the logic behind them stays in the tools.

#include "board/Interaction.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class QFileDialog;
class QMessageBox;

namespace app {

class HC11ConfigDialog;
class ProgramDialog;
class ReadRangeDialog;
class UploadDialog;
class AssembleDialog;

class GuiInteraction : public board::UserInteraction {
 public:
  explicit GuiInteraction(QWidget* parentWindow = nullptr);
  ~GuiInteraction() override;
  void setParentWindow(QWidget* w) { parent_ = w; }
  QWidget* parentWindow() const { return parent_; }
  // The message windows of the tools: a box shown while one of them is up
  // belongs to it, so that it comes above it.
  void setToolWindows(const QList<QWidget*>& windows);

  // The window a new box or file dialog belongs to: the modal dialog that is
  // open (the dialog that asked), else a tool's message window that is
  // shown, else the main window. The window manager keeps the new window
  // above its owner and the owner's owners, and above nothing else.
  QWidget* ownerForNewWindow() const;

  // The box message() shows, ready to be shown: owned as above, wide enough
  // for the window manager to show its caption whole, raised and given the
  // keyboard focus when shown.
  std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, const QString& caption, board::Buttons buttons,
                                              board::Icon icon) const;
  // The file dialog chooseFile() shows, ready to be shown: owned as above
  // (centred over its owner), in the folder of the file in the asking box
  // (that file selected) or else the folder used last, with readable columns.
  std::unique_ptr<QFileDialog> makeFileDialog(const board::FileRequest& request) const;
  QString lastFolder() const { return lastFolder_; }
  // A file was chosen: its folder is where the next dialog starts when the
  // asking box names no folder that exists.
  void rememberChosen(const QString& file);

  board::Answer message(const QString& text, const QString& caption, board::Buttons buttons,
                        board::Icon icon) override;
  std::optional<QString> chooseFile(const board::FileRequest& request) override;
  bool portDialog(board::PortChoice& choice) override;
  bool configurePort(comm::SerialPort& port) override;
  bool configDialog(board::ConfigDialogData& data) override;
  bool programDialog(board::ProgramDialogData& data) override;
  bool readRangeDialog(board::ReadRangeData& data) override;
  bool uploadDialog(board::UploadDialogData& data) override;
  bool assembleDialog(board::AssembleDialogData& data) override;

  // "Name|pattern;pattern|Name|pattern" → "Name (pattern pattern);;Name (pattern)".
  // "*.*" becomes "*" so files without an extension are listed too.
  static QString qtFilter(const QString& pipeFilter);

 private:
  QPointer<QWidget> parent_;
  QList<QPointer<QWidget>> toolWindows_;
  QString lastFolder_;  // of the last file chosen in this run
  // Tool dialogs live for the whole run (they keep their states between uses).
  std::unique_ptr<HC11ConfigDialog> hc11Config_;
  std::unique_ptr<ProgramDialog> program_;
  std::unique_ptr<ReadRangeDialog> readRange_;
  std::unique_ptr<UploadDialog> upload_;
  std::unique_ptr<AssembleDialog> assemble_;
};

}  // namespace app
