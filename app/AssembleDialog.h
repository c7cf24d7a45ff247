#pragma once
// "Assemble Code": the source file (with its history), Browse and the three
// listing options. It holds no logic: the assembler front-end fills it and
// decides what is stored after OK (build/Assembler.h).

#include "assembler/Assembler.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace app {

class AssembleDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AssembleDialog(QWidget* parent = nullptr);

  void setData(const board::AssembleDialogData& data);
  board::AssembleDialogData data() const;

  // Fills the controls, shows the dialog modally centred on the screen and,
  // on OK, reads them back. True for OK.
  bool ask(board::AssembleDialogData& data);

  QComboBox* pathBox() const { return comboBox1_; }
  QPushButton* browseButton() const { return speedButton1_; }
  QCheckBox* crossReferenceBox() const { return checkBox2_; }
  QCheckBox* symbolTableBox() const { return checkBox3_; }
  QCheckBox* cycleCountingBox() const { return checkBox4_; }

 private:
  void browse();

  QComboBox* comboBox1_;
  QPushButton* speedButton1_;
  QCheckBox* checkBox2_;
  QCheckBox* checkBox3_;
  QCheckBox* checkBox4_;
  board::AssembleDialogData data_;
};

}  // namespace app
