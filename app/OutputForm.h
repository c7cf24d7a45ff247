#pragma once
// The output window: the last assembler listing as read-only plain text in a
// fixed-pitch font, without word wrap. Shown without blocking; closing it
// only hides it and saves its bounds in "OutputForm1". The main window places
// it at start-up and closes it in its own close sequence (setOutputWindow).

#include "assembler/Assembler.h"

#include <QWidget>

class QPlainTextEdit;

namespace board {
class SettingsStore;
}

namespace app {

class OutputForm : public QWidget, public assembler::ListingWindow {
  Q_OBJECT
 public:
  explicit OutputForm(board::SettingsStore& settings, QWidget* parent = nullptr);

  void showListing(const QString& caption, const QString& text) override;

  QPlainTextEdit* text() const { return text1_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  board::SettingsStore& settings_;
  QPlainTextEdit* text1_;
};

}  // namespace app
