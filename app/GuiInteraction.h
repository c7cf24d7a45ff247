#pragma once
// The window program's way of asking the user: real message boxes, file
// dialogs and the program's dialogs. Tool dialogs are added here as their
// tools arrive (one override each); the logic behind them stays in the tools.

#include "board/Interaction.h"

#include <QPointer>
#include <QWidget>
#include <memory>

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
  // Tool dialogs live for the whole run (they keep their states between uses).
  std::unique_ptr<HC11ConfigDialog> hc11Config_;
  std::unique_ptr<ProgramDialog> program_;
  std::unique_ptr<ReadRangeDialog> readRange_;
  std::unique_ptr<UploadDialog> upload_;
  std::unique_ptr<AssembleDialog> assemble_;
};

}  // namespace app
