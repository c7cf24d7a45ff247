#include "DialogParts.h"

#include <QComboBox>

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace app {

void centerOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

QComboBox* historyComboBox(QDialog* dialog) {
  auto* combo = new QComboBox(dialog);
  combo->setObjectName(QStringLiteral("ComboBox1"));
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMinimumWidth(360);
  return combo;
}

QPushButton* browseButton(QDialog* dialog, const QString& objectName) {
  auto* button = new QPushButton(QStringLiteral("Browse"), dialog);
  button->setObjectName(objectName);
  button->setAutoDefault(false);
  return button;
}

QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okName, const QString& cancelName) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(okName);
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(cancelName);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace app
