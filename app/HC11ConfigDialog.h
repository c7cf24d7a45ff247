#pragma once
// "Program HC11 Configuration Byte": four check boxes in a bevelled frame,
// OK and Cancel. It holds no logic; Configure Processor fills the boxes from
// the byte it read and builds the new byte from them (board/ConfigureProcessor.h).
// One instance lives for the program's run, so the boxes keep their states
// between runs until the next byte read sets all four.

#include "board/ConfigureProcessor.h"

#include <QDialog>

class QCheckBox;

namespace app {

class HC11ConfigDialog : public QDialog {
  Q_OBJECT
 public:
  explicit HC11ConfigDialog(QWidget* parent = nullptr);

  void setData(const board::ConfigDialogData& data);
  board::ConfigDialogData data() const;

  // Fills the boxes, shows the dialog modally (centred on the screen) and, on
  // OK, reads the boxes back into data. Returns true for OK.
  bool ask(board::ConfigDialogData& data);

  QCheckBox* eeonBox() const { return checkBox1_; }
  QCheckBox* romonBox() const { return checkBox2_; }
  QCheckBox* nocopBox() const { return checkBox3_; }
  QCheckBox* nosecBox() const { return checkBox4_; }

 private:
  QCheckBox* checkBox1_;  // EEON
  QCheckBox* checkBox2_;  // ROMON
  QCheckBox* checkBox3_;  // NOCOP
  QCheckBox* checkBox4_;  // NOSEC
};

}  // namespace app
