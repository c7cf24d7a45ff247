#include "PortSelect.h"

#include "DialogParts.h"

#include "comm/SerialPort.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace app {

board::PortChoice makePortChoice(comm::SerialPort& port) {
  board::PortChoice c;
  const int keep = port.portNumber();
  for (int n = 1; n <= 9; ++n) {
    c.items << QStringLiteral("COM%1").arg(n);
    port.setPortNumber(n);
    c.devices << port.devicePath();
  }
  port.setPortNumber(keep);
  return c;
}

int portFromChoice(const board::PortChoice& choice) {
  if (choice.selected < 0 || choice.selected >= choice.items.size()) return 1;
  return choice.selected + 1;
}

PortSelectForm::PortSelectForm(const board::PortChoice& choice, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("PortSelectForm"));
  setWindowTitle(QStringLiteral("Larnix"));
  setModal(true);

  auto* label = new QLabel(QStringLiteral("Select the PC Serial port to use:"), this);
  label->setObjectName(QStringLiteral("Label1"));

  // The items keep their texts ("COM1" …); the mapped device sits in a second
  // column beside each, so the user sees what a number stands for here.
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("Port"));
  list_->setColumnCount(2);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  for (int i = 0; i < choice.items.size(); ++i) {
    const QString device = i < choice.devices.size() ? choice.devices[i] : QString();
    auto* item = new QTreeWidgetItem(list_, {choice.items[i], device});
    item->setToolTip(1, device);
    item->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
  }
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 60);
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setCurrentItem(nullptr);
  list_->clearSelection();
  if (choice.selected >= 0 && choice.selected < list_->topLevelItemCount())
    list_->setCurrentItem(list_->topLevelItem(choice.selected));
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("Button1"));
  ok->setDefault(true);
  auto* exitButton = new QPushButton(QStringLiteral("Exit"), this);
  exitButton->setObjectName(QStringLiteral("Button2"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(exitButton);
  buttons->addStretch();
  auto* row = new QHBoxLayout;
  row->addWidget(list_, 1);
  row->addLayout(buttons);
  auto* top = new QVBoxLayout(this);
  top->addWidget(label);
  top->addLayout(row, 1);
  resize(380, 250);

  app::centerOnScreen(this);
}

int PortSelectForm::selectedIndex() const {
  const auto selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

void PortSelectForm::keyPressEvent(QKeyEvent* event) {
  // Esc would leave the dialog without either button: only OK and Exit close it.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void PortSelectForm::closeEvent(QCloseEvent* event) {
  // A close from the window manager is refused; OK and Exit close it themselves.
  if (event->spontaneous()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace app
