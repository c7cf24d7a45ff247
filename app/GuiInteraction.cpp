#include "GuiInteraction.h"

#include "HC11ConfigDialog.h"
#include "PortSelect.h"
#include "ProgramDialog.h"
#include "ReadRangeDialog.h"
#include "UploadDialog.h"
#include "AssembleDialog.h"
#include "comm/PortDialog.h"

#include "DialogParts.h"
#include "MessageForms.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QTreeView>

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

// A message box that comes to the front with the keyboard focus when shown
// (a window manager may otherwise leave the focus where it was).
class FrontMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    raise();
    activateWindow();
    // A request made while the window manager still places the window may
    // be dropped: ask once more when it has not taken.
    QTimer::singleShot(250, this, [this] {
      if (isVisible() && !isActiveWindow()) {
        raise();
        activateWindow();
      }
    });
  }
};

// Readable columns in the file dialog's detail view: the name column takes
// the room the others leave.
void widenNameColumn(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return;
  QHeaderView* header = tree->header();
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(80);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int i = 1; i < header->count(); ++i) header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
}

}  // namespace

GuiInteraction::GuiInteraction(QWidget* parentWindow) : parent_(parentWindow) {}

GuiInteraction::~GuiInteraction() = default;

void GuiInteraction::setToolWindows(const QList<QWidget*>& windows) {
  toolWindows_.clear();
  for (QWidget* w : windows) toolWindows_ << w;
}

QWidget* GuiInteraction::ownerForNewWindow() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (const QPointer<QWidget>& w : toolWindows_) {
    if (w && w->isVisible()) return w;
  }
  return parent_;
}

std::unique_ptr<QMessageBox> GuiInteraction::makeMessageBox(const QString& text, const QString& caption,
                                                            board::Buttons buttons, board::Icon icon) const {
  auto box = std::make_unique<FrontMessageBox>(toQt(icon), caption, text, toQt(buttons), ownerForNewWindow());
  box->setTextFormat(Qt::PlainText);
  // Wide enough for the caption: the box otherwise takes the width of its
  // text, and a short text left " ERROR" cut down in the title bar.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    const int width = MessageFormBase::widthForCaption(caption, QApplication::font()) - margins;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  return box;
}

board::Answer GuiInteraction::message(const QString& text, const QString& caption, board::Buttons buttons,
                                      board::Icon icon) {
  const std::unique_ptr<QMessageBox> boxHolder = makeMessageBox(text, caption, buttons, icon);
  QMessageBox& box = *boxHolder;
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

std::unique_ptr<QFileDialog> GuiInteraction::makeFileDialog(const board::FileRequest& request) const {
  // Qt's own dialog on every desktop, so that it opens over the dialog that
  // asked, in the folder given, at a size where its columns can be read.
  auto dialog = std::make_unique<QFileDialog>(ownerForNewWindow(), request.caption);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(request.forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(request.forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setNameFilters(qtFilter(request.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
  dialog->setViewMode(QFileDialog::Detail);

  QString folder = request.initialFolder;
  if (!folder.isEmpty() && QDir::isRelativePath(folder)) folder = QDir::current().absoluteFilePath(folder);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = lastFolder_;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::currentPath();
  dialog->setDirectory(folder);
  if (!request.initialFile.isEmpty() && (request.forSaving || QFileInfo(QDir(folder), request.initialFile).isFile()))
    dialog->selectFile(request.initialFile);

  dialog->resize(dialog->sizeHint().expandedTo(QSize(780, 480)));
  widenNameColumn(*dialog);
  centerOver(dialog.get(), dialog->parentWidget());
  return dialog;
}

std::optional<QString> GuiInteraction::chooseFile(const board::FileRequest& request) {
  const std::unique_ptr<QFileDialog> dialog = makeFileDialog(request);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  rememberChosen(chosen.first());
  return QDir::toNativeSeparators(chosen.first());
}

void GuiInteraction::rememberChosen(const QString& file) { lastFolder_ = QFileInfo(file).absolutePath(); }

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
