#include "DialogParts.h"

#include "MessageForms.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>
#include <QSpacerItem>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace app {

namespace {

class EnterPressesDefault : public QObject {
 public:
  EnterPressesDefault(QComboBox* combo, QDialog* dialog) : QObject(combo), combo_(combo), dialog_(dialog) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier))
      return false;
    if (combo_->view() && combo_->view()->isVisible()) return false;
    if (const QCompleter* c = combo_->completer(); c && c->popup() && c->popup()->isVisible()) return false;
    for (QPushButton* b : dialog_->findChildren<QPushButton*>()) {
      if (b->isDefault() && b->isEnabled()) {
        b->click();
        return true;
      }
    }
    dialog_->accept();
    return true;
  }

 private:
  QComboBox* combo_;
  QDialog* dialog_;
};

}  // namespace

void fitCaption(QDialog* dialog) {
  QLayout* layout = dialog->layout();
  if (!layout) return;
  const QMargins m = layout->contentsMargins();
  const int width = MessageFormBase::widthForCaption(dialog->windowTitle(), QApplication::font()) - m.left() - m.right();
  layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

void enterPressesDefault(QComboBox* combo, QDialog* dialog) {
  if (QLineEdit* edit = combo->lineEdit()) edit->installEventFilter(new EnterPressesDefault(combo, dialog));
}

void centerOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

void centerOver(QWidget* window, const QWidget* over) {
  if (!over) return centerOnScreen(window);
  const QRect overFrame = over->window()->frameGeometry();
  const QSize decoration = overFrame.size() - over->window()->geometry().size();
  QRect frame(QPoint(), window->size() + (window->isVisible() ? window->frameGeometry().size() - window->size()
                                                              : decoration));
  frame.moveCenter(overFrame.center());
  if (const QScreen* screen = over->screen()) {
    const QRect free = screen->availableGeometry();
    frame.moveLeft(std::clamp(frame.left(), free.left(), std::max(free.left(), free.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), free.top(), std::max(free.top(), free.bottom() - frame.height() + 1)));
  }
  window->move(frame.topLeft());
}

QComboBox* historyComboBox(QDialog* dialog) {
  auto* combo = new QComboBox(dialog);
  combo->setObjectName(QStringLiteral("ComboBox1"));
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMinimumWidth(360);
  enterPressesDefault(combo, dialog);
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
