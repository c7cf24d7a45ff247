#pragma once
// "Read Range": the start and end address texts of a memory read and what to
// do with the result. It holds no logic; Read Memory fills it, stores the texts
// on OK and converts them (board/ReadMemory.h). One instance lives for the
// program's run: the texts come from the tool the first time it is shown and
// afterwards stay as the user left them (also after Cancel), and the two
// boxes keep their states for the run.

#include "board/ReadMemory.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace app {

class ReadRangeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ReadRangeDialog(QWidget* parent = nullptr);

  void setData(const board::ReadRangeData& data);
  board::ReadRangeData data() const;

  // Sets the label (and, the first time, the texts and boxes), shows the
  // dialog modally, centred on the screen, and on OK reads it back into data.
  bool ask(board::ReadRangeData& data);

  QLabel* label() const { return label1_; }
  QLineEdit* startValue() const { return startValue_; }
  QLineEdit* endValue() const { return endValue_; }
  QCheckBox* saveBox() const { return checkBox1_; }
  QCheckBox* viewBox() const { return checkBox2_; }

 private:
  QLabel* label1_;
  QLineEdit* startValue_;
  QLineEdit* endValue_;
  QCheckBox* checkBox1_;  // "Save as a file"
  QCheckBox* checkBox2_;  // "View in Memory Window"
  bool filled_ = false;
};

}  // namespace app
