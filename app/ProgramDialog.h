#pragma once
// "Program": the file to program (an editable list holding the file history,
// with Browse) and the target memory (three radio buttons), OK and Cancel.
// It holds no logic: Program Memory fills it before each showing (history,
// checked and enabled choices) and decides what OK stores
// (board/ProgramMemory.h). One instance lives for the program's run.

#include "board/ProgramMemory.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace app {

class ProgramDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ProgramDialog(QWidget* parent = nullptr);

  void setData(const board::ProgramDialogData& data);
  // The file box's text and the checked choice written into data.
  void readInto(board::ProgramDialogData& data) const;

  // Fills the controls, shows the dialog modally, centred on the screen, and
  // on OK reads them back. True for OK.
  bool ask(board::ProgramDialogData& data);

  QLabel* promptLabel() const { return label1_; }
  QPushButton* browseButton() const { return speedButton1_; }
  QComboBox* fileBox() const { return comboBox1_; }
  QRadioButton* externalButton() const { return radioButton2_; }
  QRadioButton* internalButton() const { return radioButton3_; }
  QRadioButton* epromButton() const { return radioButton1_; }
  QPushButton* okButton() const { return bitBtn1_; }
  QPushButton* cancelButton() const { return bitBtn2_; }

 private:
  void browse();

  QLabel* label1_;
  QPushButton* speedButton1_;
  QComboBox* comboBox1_;
  QRadioButton* radioButton2_;  // External EEPROM
  QRadioButton* radioButton3_;  // Internal EEPROM
  QRadioButton* radioButton1_;  // On-Chip EPROM
  QPushButton* bitBtn1_;
  QPushButton* bitBtn2_;
  std::function<std::optional<QString>(const QString&)> browse_;
};

}  // namespace app
