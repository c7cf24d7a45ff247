#pragma once
// "Display Buffer": the memory window a read shows its hex dump in. One
// read-only, unwrapped text box fills it. It stays open after a read; the next
// read replaces the text. Closing it stores its bounds under
// "HexDisplayForm1" (the main window places it from there at start).

#include "board/Interaction.h"

#include <QWidget>

class QPlainTextEdit;

namespace board {
class SettingsStore;
}

namespace app {

class HexDisplayForm : public QWidget, public board::MemoryWindow {
  Q_OBJECT
 public:
  explicit HexDisplayForm(board::SettingsStore& settings, QWidget* parent = nullptr);

  void showDump(const QString& text) override;

  QPlainTextEdit* textBox() const { return text1_; }
  // The text as shown, lines ending in CR LF.
  QString text() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  board::SettingsStore& settings_;
  QPlainTextEdit* text1_;
};

}  // namespace app
