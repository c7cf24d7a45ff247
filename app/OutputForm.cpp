#include "OutputForm.h"

#include "board/SettingsStore.h"

#include <QCloseEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace app {

OutputForm::OutputForm(board::SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings) {
  setObjectName(QStringLiteral("OutputFrm1"));
  setWindowTitle(QStringLiteral("OutputFrm1"));
  text1_ = new QPlainTextEdit(this);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setReadOnly(true);
  text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"), 8);
  font.setStyleHint(QFont::TypeWriter);  // any fixed-pitch font where that one is missing
  font.setFixedPitch(true);
  text1_->setFont(font);
  // The selection stays visible when the window loses the focus.
  QPalette p = text1_->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
  text1_->setPalette(p);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text1_);
  resize(600, 300);
  move(10, 35);
}

void OutputForm::showListing(const QString& caption, const QString& text) {
  text1_->setPlainText(text);
  setWindowTitle(caption);
  show();
  raise();
}

void OutputForm::closeEvent(QCloseEvent* event) {
  const QString section = QStringLiteral("OutputForm1");
  settings_.writeInteger(section, QStringLiteral("Left"), pos().x());
  settings_.writeInteger(section, QStringLiteral("Top"), pos().y());
  settings_.writeInteger(section, QStringLiteral("Height"), height());
  settings_.writeInteger(section, QStringLiteral("Width"), width());
  hide();
  event->accept();
}

}  // namespace app
