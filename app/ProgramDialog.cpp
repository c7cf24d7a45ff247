#include "ProgramDialog.h"

#include "DialogParts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace app {

ProgramDialog::ProgramDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ProgHC11Eprompt"));
  setWindowTitle(QStringLiteral("Program"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(544, 190);

  label1_ = new QLabel(this);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setWordWrap(true);
  label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label1_->setGeometry(8, 8, 418, 33);

  speedButton1_ = new QPushButton(QStringLiteral("Browse"), this);
  speedButton1_->setObjectName(QStringLiteral("SpeedButton1"));
  speedButton1_->setGeometry(444, 10, 90, 27);
  speedButton1_->setAutoDefault(false);
  connect(speedButton1_, &QPushButton::clicked, this, &ProgramDialog::browse);

  comboBox1_ = new QComboBox(this);
  comboBox1_->setObjectName(QStringLiteral("ComboBox1"));
  comboBox1_->setEditable(true);
  comboBox1_->setInsertPolicy(QComboBox::NoInsert);  // the history is the tool's
  app::enterPressesDefault(comboBox1_, this);
  comboBox1_->setGeometry(8, 46, 528, 26);

  radioButton2_ = new QRadioButton(QStringLiteral("Program External EEPROM"), this);
  radioButton2_->setObjectName(QStringLiteral("RadioButton2"));
  radioButton2_->setGeometry(16, 82, 300, 22);
  radioButton3_ = new QRadioButton(QStringLiteral("Program Internal EEPROM"), this);
  radioButton3_->setObjectName(QStringLiteral("RadioButton3"));
  radioButton3_->setGeometry(16, 106, 300, 22);
  radioButton1_ = new QRadioButton(QStringLiteral("Program On-Chip EPROM"), this);
  radioButton1_->setObjectName(QStringLiteral("RadioButton1"));
  radioButton1_->setGeometry(16, 130, 300, 22);

  bitBtn1_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  bitBtn1_->setObjectName(QStringLiteral("BitBtn1"));
  bitBtn1_->setGeometry(356, 152, 85, 28);
  bitBtn1_->setDefault(true);
  connect(bitBtn1_, &QPushButton::clicked, this, &QDialog::accept);
  bitBtn2_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
  bitBtn2_->setObjectName(QStringLiteral("BitBtn2"));
  bitBtn2_->setGeometry(451, 152, 85, 28);
  connect(bitBtn2_, &QPushButton::clicked, this, &QDialog::reject);
}

void ProgramDialog::setData(const board::ProgramDialogData& data) {
  label1_->setText(data.prompt);
  comboBox1_->clear();
  comboBox1_->addItems(data.history);
  comboBox1_->setEditText(data.fileName);
  radioButton1_->setEnabled(data.epromEnabled);
  radioButton2_->setEnabled(data.externalEnabled);
  radioButton3_->setEnabled(data.internalEnabled);
  QRadioButton* checked = data.target == board::kOnChipEprom     ? radioButton1_
                          : data.target == board::kExternalMemory ? radioButton2_
                                                                  : radioButton3_;
  checked->setChecked(true);
  browse_ = data.browse;
}

void ProgramDialog::readInto(board::ProgramDialogData& data) const {
  data.fileName = comboBox1_->currentText();
  data.target = radioButton1_->isChecked()   ? board::kOnChipEprom
                : radioButton2_->isChecked() ? board::kExternalMemory
                                             : board::kInternalEeprom;
}

void ProgramDialog::browse() {
  if (!browse_) return;
  if (const std::optional<QString> chosen = browse_(comboBox1_->currentText())) comboBox1_->setEditText(*chosen);
}

bool ProgramDialog::ask(board::ProgramDialogData& data) {
  setData(data);
  app::centerOnScreen(this);
  comboBox1_->setFocus();
  const bool ok = exec() == QDialog::Accepted;
  browse_ = nullptr;  // holds references into the running tool
  if (ok) readInto(data);
  return ok;
}

}  // namespace app
