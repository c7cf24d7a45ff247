#include "HexDisplayForm.h"

#include "board/SettingsStore.h"

#include <QCloseEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace app {

namespace {
const QString kSection = QStringLiteral("HexDisplayForm1");
}

HexDisplayForm::HexDisplayForm(board::SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings) {
  setObjectName(QStringLiteral("HexDisplayForm1"));
  setWindowTitle(QStringLiteral("Display Buffer"));
  text1_ = new QPlainTextEdit(this);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setReadOnly(true);
  text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"), 8);
  font.setStyleHint(QFont::TypeWriter);  // any fixed-pitch face where that one is missing
  font.setFixedPitch(true);
  text1_->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text1_);
  resize(600, 300);
}

void HexDisplayForm::showDump(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (shown.endsWith(u'\n')) shown.chop(1);  // no empty line after the last one
  text1_->clear();
  text1_->setPlainText(shown);
  text1_->moveCursor(QTextCursor::Start);
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  show();
  raise();
}

QString HexDisplayForm::text() const {
  QString t = text1_->toPlainText();
  if (t.isEmpty()) return t;
  t.replace(u'\n', QLatin1String("\r\n"));
  return t + QLatin1String("\r\n");
}

void HexDisplayForm::closeEvent(QCloseEvent* event) {
  settings_.writeInteger(kSection, QStringLiteral("Left"), pos().x());
  settings_.writeInteger(kSection, QStringLiteral("Top"), pos().y());
  settings_.writeInteger(kSection, QStringLiteral("Height"), height());
  settings_.writeInteger(kSection, QStringLiteral("Width"), width());
  event->accept();
}

}  // namespace app
