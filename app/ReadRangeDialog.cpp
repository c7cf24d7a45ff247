#include "ReadRangeDialog.h"

#include "DialogParts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace app {

ReadRangeDialog::ReadRangeDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReadRangeFrm"));
  setWindowTitle(QStringLiteral("Read Range"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  label1_ = new QLabel(this);
  label1_->setObjectName(QStringLiteral("Label1"));

  startValue_ = new QLineEdit(this);
  startValue_->setObjectName(QStringLiteral("StartValue"));
  endValue_ = new QLineEdit(this);
  endValue_->setObjectName(QStringLiteral("EndValue"));
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Start Address:"), this), 0, 0);
  fields->addWidget(startValue_, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("End Address:"), this), 1, 0);
  fields->addWidget(endValue_, 1, 1);

  auto* note = new QLabel(QStringLiteral("NOTE:  Hex values must be proceeded by 0x   (ex: 0xC000)"), this);

  checkBox1_ = new QCheckBox(QStringLiteral("Save as a file"), this);
  checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
  checkBox2_ = new QCheckBox(QStringLiteral("View in Memory Window"), this);
  checkBox2_->setObjectName(QStringLiteral("CheckBox2"));
  checkBox2_->setChecked(true);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1_);
  layout->addLayout(fields);
  layout->addWidget(note);
  layout->addWidget(checkBox1_);
  layout->addWidget(checkBox2_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  app::fitCaption(this);
}

void ReadRangeDialog::setData(const board::ReadRangeData& data) {
  label1_->setText(data.label);
  startValue_->setText(data.startText);
  endValue_->setText(data.endText);
  checkBox1_->setChecked(data.saveAsFile);
  checkBox2_->setChecked(data.viewInMemoryWindow);
}

board::ReadRangeData ReadRangeDialog::data() const {
  board::ReadRangeData d;
  d.label = label1_->text();
  d.startText = startValue_->text();
  d.endText = endValue_->text();
  d.saveAsFile = checkBox1_->isChecked();
  d.viewInMemoryWindow = checkBox2_->isChecked();
  return d;
}

bool ReadRangeDialog::ask(board::ReadRangeData& data) {
  if (!filled_) {
    setData(data);
    filled_ = true;
  } else {
    label1_->setText(data.label);
  }
  startValue_->setFocus();
  startValue_->selectAll();
  adjustSize();
  app::centerOnScreen(this);
  if (exec() != QDialog::Accepted) return false;
  data = this->data();
  return true;
}

}  // namespace app
