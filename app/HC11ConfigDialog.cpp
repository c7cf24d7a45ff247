#include "HC11ConfigDialog.h"

#include "DialogParts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QVBoxLayout>

namespace app {

HC11ConfigDialog::HC11ConfigDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Program HC11 Configuration Byte"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Panel);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setLineWidth(2);
  auto* boxes = new QVBoxLayout(frame);
  checkBox1_ = new QCheckBox(QStringLiteral("EEON  On Chip EEPROM"), frame);
  checkBox2_ = new QCheckBox(QStringLiteral("ROMON On Chip ROM"), frame);
  checkBox3_ = new QCheckBox(QStringLiteral("NOCOP Watchdog System"), frame);
  checkBox4_ = new QCheckBox(QStringLiteral("NOSEC Security"), frame);
  for (QCheckBox* box : {checkBox1_, checkBox2_, checkBox3_, checkBox4_}) boxes->addWidget(box);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog border: not resizable
  app::fitCaption(this);
}

void HC11ConfigDialog::setData(const board::ConfigDialogData& data) {
  checkBox1_->setChecked(data.eeon);
  checkBox2_->setChecked(data.romon);
  checkBox3_->setChecked(data.nocop);
  checkBox4_->setChecked(data.nosec);
}

board::ConfigDialogData HC11ConfigDialog::data() const {
  return board::ConfigDialogData{checkBox1_->isChecked(), checkBox2_->isChecked(), checkBox3_->isChecked(),
                                 checkBox4_->isChecked()};
}

bool HC11ConfigDialog::ask(board::ConfigDialogData& data) {
  setData(data);
  adjustSize();
  app::centerOnScreen(this);
  if (exec() != QDialog::Accepted) return false;
  data = this->data();
  return true;
}

}  // namespace app
