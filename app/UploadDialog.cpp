#include "UploadDialog.h"

#include "DialogParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace app {

namespace {

// Centres `dialog` over `over`, or on the screen when there is none.
void centre(QWidget& dialog, QWidget* over) {
  dialog.adjustSize();
  const QRect area = over ? over->frameGeometry()
                          : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, 800, 600));
  dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

}  // namespace

UploadDialog::UploadDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("UploadFrm"));
  setWindowTitle(QStringLiteral("Upload Text File"));
  auto* label1 = new QLabel(QStringLiteral("Enter the full path of the file to send  out the serial port:"), this);
  label1->setObjectName(QStringLiteral("Label1"));
  comboBox1_ = app::historyComboBox(this);
  button1_ = app::browseButton(this, QStringLiteral("Button1"));
  connect(button1_, &QPushButton::clicked, this, &UploadDialog::browse);

  auto* groupBox1 = new QGroupBox(QStringLiteral(" Options "), this);
  groupBox1->setObjectName(QStringLiteral("GroupBox1"));
  checkBox1_ = new QCheckBox(QStringLiteral("Wait for a reply character before sending the next line"), groupBox1);
  checkBox1_->setObjectName(QStringLiteral("CheckBox1"));
  edit1_ = new QLineEdit(groupBox1);
  edit1_->setObjectName(QStringLiteral("Edit1"));
  edit1_->setMaximumWidth(80);
  auto* label2 = new QLabel(QStringLiteral("Line Pacing Delay (in milliseconds)"), groupBox1);
  label2->setObjectName(QStringLiteral("Label2"));
  label2->setBuddy(edit1_);
  auto* paceRow = new QHBoxLayout;
  paceRow->addWidget(edit1_);
  paceRow->addWidget(label2, 1);
  auto* groupLayout = new QVBoxLayout(groupBox1);
  groupLayout->addWidget(checkBox1_);
  groupLayout->addLayout(paceRow);

  QDialogButtonBox* buttons = okCancelButtons(this, QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"));

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(comboBox1_, 1);
  pathRow->addWidget(button1_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1);
  layout->addLayout(pathRow);
  layout->addWidget(groupBox1);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
}

void UploadDialog::setData(const board::UploadDialogData& data) {
  data_ = data;
  comboBox1_->clear();
  comboBox1_->addItems(data.history);
  comboBox1_->setEditText(data.path);
  checkBox1_->setChecked(data.lineEcho);
  edit1_->setText(data.pacing);
}

board::UploadDialogData UploadDialog::data() const {
  board::UploadDialogData d = data_;
  d.path = comboBox1_->currentText();
  d.lineEcho = checkBox1_->isChecked();
  d.pacing = edit1_->text();
  return d;
}

bool UploadDialog::ask(board::UploadDialogData& data, QWidget* over) {
  setData(data);
  centre(*this, over);
  comboBox1_->setFocus();
  if (exec() != QDialog::Accepted) return false;
  data = this->data();
  return true;
}

void UploadDialog::browse() {
  if (!data_.browse) return;
  if (const std::optional<QString> chosen = data_.browse(comboBox1_->currentText())) comboBox1_->setEditText(*chosen);
}

}  // namespace app
