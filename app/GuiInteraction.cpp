#include "GuiInteraction.h"

#include "HC11ConfigDialog.h"
#include "PortSelect.h"
#include "ProgramDialog.h"
#include "ReadRangeDialog.h"
#include "UploadDialog.h"
#include "AssembleDialog.h"
#include "comm/PortDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace app {

namespace {

QMessageBox::StandardButtons toQt(board::Buttons b) {
  switch (b) {
    case board::Buttons::Ok: return QMessageBox::Ok;
    case board::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case board::Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case board::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case board::Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon toQt(board::Icon i) {
  switch (i) {
    case board::Icon::None: return QMessageBox::NoIcon;
    case board::Icon::Information: return QMessageBox::Information;
    case board::Icon::Warning: return QMessageBox::Warning;
    case board::Icon::Error: return QMessageBox::Critical;
    case board::Icon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

GuiInteraction::GuiInteraction(QWidget* parentWindow) : parent_(parentWindow) {}

GuiInteraction::~GuiInteraction() = default;

board::Answer GuiInteraction::message(const QString& text, const QString& caption, board::Buttons buttons,
                                      board::Icon icon) {
  QMessageBox box(toQt(icon), caption, text, toQt(buttons), parent_);
  box.setTextFormat(Qt::PlainText);
  switch (box.exec()) {
    case QMessageBox::Ok: return board::Answer::Ok;
    case QMessageBox::Yes: return board::Answer::Yes;
    case QMessageBox::No: return board::Answer::No;
    case QMessageBox::Retry: return board::Answer::Retry;
    case QMessageBox::Cancel: return board::Answer::Cancel;
    default: break;
  }
  // Closed without a button: the box's safe way out.
  return buttons == board::Buttons::Ok ? board::Answer::Ok
         : buttons == board::Buttons::YesNo ? board::Answer::No
                                            : board::Answer::Cancel;
}

QString GuiInteraction::qtFilter(const QString& pipeFilter) {
  const QStringList parts = pipeFilter.split(u'|');
  static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    name.remove(trailingPatterns);
    QStringList patterns;
    for (QString p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
      p = p.trimmed();
      if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
      if (!p.isEmpty() && !patterns.contains(p)) patterns << p;
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    out << QStringLiteral("%1 (%2)").arg(name.trimmed(), patterns.join(u' '));
  }
  if (parts.size() % 2 == 1 && !parts.last().trimmed().isEmpty()) {
    // A lone entry without a pattern: Qt reads patterns from its parentheses, if any.
    out << parts.last().trimmed();
  }
  return out.join(QStringLiteral(";;"));
}

std::optional<QString> GuiInteraction::chooseFile(const board::FileRequest& request) {
  QString start = request.initialFolder;
  if (!request.initialFile.isEmpty())
    start = start.isEmpty() ? request.initialFile : QDir(start).filePath(request.initialFile);
  const QString filter = qtFilter(request.filter);
  const QString chosen = request.forSaving
                             ? QFileDialog::getSaveFileName(parent_, request.caption, start, filter)
                             : QFileDialog::getOpenFileName(parent_, request.caption, start, filter);
  if (chosen.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(chosen);
}

bool GuiInteraction::portDialog(board::PortChoice& choice) {
  PortSelectForm dialog(choice, parent_);
  const bool ok = dialog.exec() == QDialog::Accepted;
  choice.selected = dialog.selectedIndex();
  return ok;
}

bool GuiInteraction::configurePort(comm::SerialPort& port) { return comm::PortDialog::configure(port, parent_); }

bool GuiInteraction::configDialog(board::ConfigDialogData& data) {
  if (!hc11Config_) hc11Config_ = std::make_unique<HC11ConfigDialog>();  // owned here, not by a window
  return hc11Config_->ask(data);
}

bool GuiInteraction::programDialog(board::ProgramDialogData& data) {
  if (!program_) program_ = std::make_unique<ProgramDialog>();  // owned here, not by a window
  return program_->ask(data);
}

bool GuiInteraction::readRangeDialog(board::ReadRangeData& data) {
  if (!readRange_) readRange_ = std::make_unique<ReadRangeDialog>();  // keeps its texts and boxes for the run
  return readRange_->ask(data);
}

bool GuiInteraction::uploadDialog(board::UploadDialogData& data) {
  if (!upload_) upload_ = std::make_unique<UploadDialog>();  // centred on the main window when shown
  return upload_->ask(data, parent_);
}

bool GuiInteraction::assembleDialog(board::AssembleDialogData& data) {
  if (!assemble_) assemble_ = std::make_unique<AssembleDialog>();
  return assemble_->ask(data);
}

}  // namespace app
