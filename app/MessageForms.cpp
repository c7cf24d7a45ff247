#include "MessageForms.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace app {

namespace {

// A dialog-type window of its anchor: the window manager keeps it above the
// anchor (and only above it) and gives it no minimise or maximise button.
constexpr Qt::WindowFlags kFormFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// The designed label area; the window grows from here, never shrinks.
constexpr int kLabelWidth = 337;
constexpr int kLabelHeight = 81;
// However long a caption or text, a form stays within this.
constexpr int kMaxFormWidth = 900;
constexpr int kMaxLabelHeight = 480;

QLabel* makeMessageLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setGeometry(8, 8, kLabelWidth, kLabelHeight);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The width for `caption` and the label height for the label's text: the
// designed values, or more where the caption or the text needs it.
struct FormFit {
  int width;
  int labelHeight;
  int extra() const { return labelHeight - kLabelHeight; }
};

FormFit fitFor(const QWidget* form, const QLabel* label, int designedWidth) {
  FormFit fit;
  fit.width = std::clamp(MessageFormBase::widthForCaption(form->windowTitle(), QApplication::font()), designedWidth,
                         std::max(designedWidth, kMaxFormWidth));
  const int labelWidth = kLabelWidth + fit.width - designedWidth;
  fit.labelHeight = std::clamp(wrappedTextHeight(label, labelWidth), kLabelHeight, kMaxLabelHeight);
  return fit;
}

}  // namespace

int wrappedTextHeight(const QLabel* label, int width) {
  QFontMetrics fm(label->font());
  const QRect r = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                                  label->text());
  return r.height() + 2;
}

int MessageFormBase::widthForCaption(const QString& caption, const QFont& font) {
  // The window manager's title font is not known here: take the program's
  // own in bold, with room to spare, plus the window icon, the close button
  // and the frame.
  QFont bold = font;
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(caption) * 115 / 100 + 110;
}

MessageFormBase::MessageFormBase(board::CancelFlags& flags, QWidget* anchor)
    : QWidget(anchor, kFormFlags), flags_(flags), anchor_(anchor) {
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);
}

QPushButton* MessageFormBase::makeCancelButton(const QString& text, bool withGlyph) {
  auto* b = new QPushButton(text, this);
  if (withGlyph) b->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  b->setAutoDefault(false);
  connect(b, &QPushButton::clicked, this, [this] { cancelClicked(); });
  return b;
}

void MessageFormBase::setCaption(const QString& caption) {
  setWindowTitle(caption);
  fitContents();
}

void MessageFormBase::showWindow() {
  fitContents();
  const QWidget* over = anchor_ && anchor_->isVisible() ? anchor_ : nullptr;
  QRect area = over ? over->frameGeometry() : QRect();
  if (!over) {
    if (const QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
  }
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  show();
  raise();
}

void MessageFormBase::hideWindow() { hide(); }

bool MessageFormBase::isShown() const { return isVisible(); }

void MessageFormBase::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancelClicked();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MessageFormBase::closeEvent(QCloseEvent* event) {
  event->ignore();
  cancelClicked();
}

// --- MesForm ---------------------------------------------------------------

MesForm::MesForm(board::CancelFlags& flags, QWidget* anchor) : MessageFormBase(flags, anchor) {
  setObjectName(QStringLiteral("MesForm"));
  setFixedSize(362, 163);
  label_ = makeMessageLabel(this);
  label_->setObjectName(QStringLiteral("LabelText1"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  bar_->setGeometry(8, 96, 337, 18);
  bar_->setTextVisible(true);
  bar_->hide();
  progressLabel_ = new QLabel(this);
  progressLabel_->setGeometry(8, 118, 337, 16);
  progressLabel_->hide();
  cancel_ = makeCancelButton(QStringLiteral("Cancel"), true);
  cancel_->setObjectName(QStringLiteral("BitBtn1"));
  cancel_->setGeometry(140, 106, 75, 25);
}

void MesForm::setText(const QString& text) {
  label_->setText(text);
  fitContents();
}

QString MesForm::text() const { return label_->text(); }

void MesForm::fitContents() {
  const FormFit fit = fitFor(this, label_, 362);
  const int w = fit.width, x = 8, inner = w - 25, e = fit.extra();
  label_->setGeometry(x, 8, inner, fit.labelHeight);
  const int cancelX = 140 + (w - 362) / 2;
  if (bar_->isHidden()) {
    cancel_->move(cancelX, 106 + e);
    setFixedSize(w, 163 + e);
    return;
  }
  bar_->setGeometry(x, 96 + e, inner, 18);
  progressLabel_->setGeometry(x, 118 + e, inner, 16);
  cancel_->move(cancelX, 140 + e);
  setFixedSize(w, 197 + e);
}

void MesForm::hideWindow() {
  MessageFormBase::hideWindow();
  // The next piece of work starts without this one's progress.
  setProgress(0, 0);
}

void MesForm::setProgress(qint64 done, qint64 total) {
  if (total <= 0) {
    if (bar_->isHidden()) return;
    bar_->hide();
    progressLabel_->hide();
    fitContents();
    lastDone_ = -1;
    return;
  }
  if (bar_->isHidden()) {
    bar_->show();
    progressLabel_->show();
    fitContents();
  }
  if (lastDone_ < 0 || done < lastDone_) progressClock_.start();  // a new run of work
  lastDone_ = done;
  // The bar counts in per mille so totals beyond int range still fit.
  bar_->setRange(0, 1000);
  bar_->setValue(static_cast<int>(std::clamp<qint64>(done, 0, total) * 1000 / total));
  progressLabel_->setText(describeProgress(done, total, progressClock_.elapsed()));
}

QString MesForm::progressText() const { return bar_->isHidden() ? QString() : progressLabel_->text(); }

QString MesForm::describeProgress(qint64 done, qint64 total, qint64 elapsedMs) {
  QString s = QStringLiteral("%1 of %2 bytes").arg(done).arg(total);
  if (done > 0 && done < total && elapsedMs > 0) {
    const qint64 leftMs = (total - done) * elapsedMs / done;
    const qint64 secs = (leftMs + 999) / 1000;
    s += QStringLiteral(", about %1:%2 left").arg(secs / 60).arg(secs % 60, 2, 10, QLatin1Char('0'));
  }
  return s;
}

void MesForm::cancelClicked() { flags_.cancelRequested = true; }

// --- MesForm2 --------------------------------------------------------------

MesForm2::MesForm2(board::CancelFlags& flags, QWidget* anchor) : MessageFormBase(flags, anchor) {
  setObjectName(QStringLiteral("MesForm2"));
  setFixedSize(360, 199);
  label_ = makeMessageLabel(this);
  label_->setObjectName(QStringLiteral("LabelText1"));
  combo_ = new QComboBox(this);
  combo_->setObjectName(QStringLiteral("ComboBox1"));
  combo_->setEditable(true);
  // Typed text never becomes an entry (its index would go out as the bus
  // mode) and never changes letter case to match one.
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->completer()->setCaseSensitivity(Qt::CaseSensitive);
  combo_->setGeometry(8, 104, 335, 24);
  combo_->setEditText(QStringLiteral("ComboBox1"));
  cancel_ = makeCancelButton(QStringLiteral("Cancel"), true);
  cancel_->setObjectName(QStringLiteral("BitBtn1"));
  cancel_->setGeometry(138, 140, 75, 25);
}

void MesForm2::setText(const QString& text) {
  label_->setText(text);
  fitContents();
}

void MesForm2::fitContents() {
  const FormFit fit = fitFor(this, label_, 360);
  const int w = fit.width, e = fit.extra();
  label_->setGeometry(8, 8, w - 23, fit.labelHeight);
  combo_->setGeometry(8, 104 + e, w - 25, 24);
  cancel_->move(138 + (w - 360) / 2, 140 + e);
  setFixedSize(w, 199 + e);
}

QString MesForm2::text() const { return label_->text(); }

void MesForm2::setChoices(const QStringList& items, int selected) {
  combo_->clear();
  combo_->addItems(items);
  combo_->setCurrentIndex(selected);
}

int MesForm2::selectedChoice() const {
  // Text the user typed over the entry selects none.
  const int i = combo_->currentIndex();
  return i >= 0 && combo_->itemText(i) == combo_->currentText() ? i : -1;
}

void MesForm2::cancelClicked() { flags_.cancelRequested = true; }

// --- StatusFrm1 ------------------------------------------------------------

StatusFrm1::StatusFrm1(board::CancelFlags& flags, QWidget* anchor) : MessageFormBase(flags, anchor) {
  setObjectName(QStringLiteral("StatusFrm1"));
  setWindowTitle(QStringLiteral("StatusFrm1"));
  setFixedSize(345, 142);
  move(288, 129);
  label_ = new QLabel(QStringLiteral("Label1"), this);
  label_->setObjectName(QStringLiteral("Label1"));
  label_->setTextFormat(Qt::PlainText);
  label_->move(8, 16);
  label_->adjustSize();
  cancel_ = makeCancelButton(QStringLiteral("Cancel"), false);
  cancel_->setObjectName(QStringLiteral("Button1"));
  cancel_->setGeometry(131, 80, 75, 25);
}

void StatusFrm1::setText(const QString& text) {
  label_->setText(text);
  fitContents();
}

void StatusFrm1::fitContents() {
  // The caption is the file's path: the window widens to show it whole.
  label_->adjustSize();
  const int least = std::min(kMaxFormWidth, std::max(345, label_->width() + 16));
  const int w = std::clamp(widthForCaption(windowTitle(), QApplication::font()), least, kMaxFormWidth);
  label_->resize(std::min(label_->width(), w - 16), label_->height());
  cancel_->move(131 + (w - 345) / 2, 80);
  setFixedSize(w, 142);
}

QString StatusFrm1::text() const { return label_->text(); }

void StatusFrm1::showWindow() {
  // Shown where it was designed to sit (or where the user last moved it).
  show();
  raise();
}

void StatusFrm1::cancelClicked() { flags_.uploadCancel = true; }

}  // namespace app
