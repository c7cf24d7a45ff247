#include "AssembleDialog.h"

#include "DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

AssembleDialog::AssembleDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ASMform1"));
  setWindowTitle(QStringLiteral("Assemble Code"));
  auto* label1 = new QLabel(QStringLiteral("Assembly source code file:"), this);
  label1->setObjectName(QStringLiteral("Label1"));
  comboBox1_ = app::historyComboBox(this);
  speedButton1_ = app::browseButton(this, QStringLiteral("SpeedButton1"));
  connect(speedButton1_, &QPushButton::clicked, this, &AssembleDialog::browse);
  auto* label2 = new QLabel(QStringLiteral("NOTE:  This assembler DOES NOT support long path names"), this);
  label2->setObjectName(QStringLiteral("Label2"));

  auto* groupBox1 = new QGroupBox(QStringLiteral("Listing Options "), this);
  groupBox1->setObjectName(QStringLiteral("GroupBox1"));
  checkBox2_ = new QCheckBox(QStringLiteral("Output Cross Reference Table"), groupBox1);
  checkBox2_->setObjectName(QStringLiteral("CheckBox2"));
  checkBox3_ = new QCheckBox(QStringLiteral("Output Symbol Table"), groupBox1);
  checkBox3_->setObjectName(QStringLiteral("CheckBox3"));
  checkBox4_ = new QCheckBox(QStringLiteral("Enable Cycle Counting"), groupBox1);
  checkBox4_->setObjectName(QStringLiteral("CheckBox4"));
  auto* groupLayout = new QVBoxLayout(groupBox1);
  groupLayout->addWidget(checkBox2_);
  groupLayout->addWidget(checkBox3_);
  groupLayout->addWidget(checkBox4_);

  QDialogButtonBox* buttons = okCancelButtons(this, QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2"));

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(comboBox1_, 1);
  pathRow->addWidget(speedButton1_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1);
  layout->addLayout(pathRow);
  layout->addWidget(label2);
  layout->addWidget(groupBox1);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void AssembleDialog::setData(const board::AssembleDialogData& data) {
  data_ = data;
  comboBox1_->clear();
  comboBox1_->addItems(data.history);
  comboBox1_->setEditText(data.path);
  checkBox2_->setChecked(data.crossReference);
  checkBox3_->setChecked(data.symbolTable);
  checkBox4_->setChecked(data.cycleCounting);
}

board::AssembleDialogData AssembleDialog::data() const {
  board::AssembleDialogData d = data_;
  d.path = comboBox1_->currentText();
  d.crossReference = checkBox2_->isChecked();
  d.symbolTable = checkBox3_->isChecked();
  d.cycleCounting = checkBox4_->isChecked();
  return d;
}

bool AssembleDialog::ask(board::AssembleDialogData& data) {
  setData(data);
  adjustSize();
  app::centerOnScreen(this);
  comboBox1_->setFocus();
  if (exec() != QDialog::Accepted) return false;
  data = this->data();
  return true;
}

void AssembleDialog::browse() {
  if (!data_.browse) return;
  if (const std::optional<QString> chosen = data_.browse(comboBox1_->currentText())) comboBox1_->setEditText(*chosen);
}

}  // namespace app
