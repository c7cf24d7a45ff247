// The shell's pieces without a main window: the message windows and their
// Cancel flags, the port choice, the file-filter translation.

#include "app/AssembleDialog.h"
#include "app/HC11ConfigDialog.h"
#include "app/ReadRangeDialog.h"
#include "app/GuiInteraction.h"
#include "app/MessageForms.h"
#include "app/PortSelect.h"
#include "KeyTyping.h"
#include "app/ProgramDialog.h"
#include "app/UploadDialog.h"
#include "assembler/Assembler.h"
#include "board/ProgramMemory.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(MessageForms, CancelOnlySetsItsFlagAndTheWindowStays) {
  // Order matters: the flags and the main window are declared before the forms and so destroyed
  // after them. The forms write to these flags, and a parent destroyed first would try to delete
  // its child forms, which live on the stack.
  board::CancelFlags flags;
  QWidget mainWindow;
  app::MesForm mes(flags, &mainWindow);
  app::MesForm2 mes2(flags, &mainWindow);
  app::StatusFrm1 status(flags, &mainWindow);

  struct Case {
    board::MessageWindow* window;
    QPushButton* cancel;
    bool board::CancelFlags::*flag;
    bool board::CancelFlags::*other;
  };
  // The first two windows share cancelRequested, while the status window has uploadCancel to
  // itself. Checking the other flag as well shows that cancelling one kind of work does not cancel
  // the other.
  const Case cases[] = {
      {&mes, mes.cancelButton(), &board::CancelFlags::cancelRequested, &board::CancelFlags::uploadCancel},
      {&mes2, mes2.cancelButton(), &board::CancelFlags::cancelRequested, &board::CancelFlags::uploadCancel},
      {&status, status.cancelButton(), &board::CancelFlags::uploadCancel, &board::CancelFlags::cancelRequested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancel->window()->objectName().toStdString());
    // Assigned in place, so the forms keep referring to the same object and no flag from the
    // previous case or step can satisfy the next check.
    flags = {};
    c.window->showWindow();
    ASSERT_TRUE(c.window->isShown());
    c.cancel->click();
    EXPECT_TRUE(flags.*(c.flag));
    EXPECT_FALSE(flags.*(c.other));
    EXPECT_TRUE(c.window->isShown()) << "only the caller hides the window";

    // Esc and a close request from the window manager are a Cancel too.
    flags = {};
    // sendEvent delivers the key synchronously, so no event loop is needed. It goes to the window
    // and not to the button, so it does not depend on which has the focus.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(c.cancel->window(), &esc);
    EXPECT_TRUE(flags.*(c.flag));
    flags = {};
    // The close must set the flag and yet be refused: the check after it expects the window to be
    // still on screen.
    c.cancel->window()->close();
    EXPECT_TRUE(flags.*(c.flag));
    EXPECT_TRUE(c.window->isShown());

    c.window->hideWindow();
    EXPECT_FALSE(c.window->isShown());
    // A window of the main window's: above it, not above other programs.
    EXPECT_FALSE(c.cancel->window()->windowFlags() & Qt::WindowStaysOnTopHint);
    // A widget with a parent is normally embedded in it, so being a separate window has to be
    // checked apart from the parent. Being non-modal leaves the main window usable while a tool
    // runs.
    EXPECT_TRUE(c.cancel->window()->isWindow());
    EXPECT_EQ(c.cancel->window()->parentWidget(), &mainWindow);
    EXPECT_FALSE(c.cancel->window()->isModal());
  }
}

TEST(MessageForms, TextCaptionsAndChoices) {
  board::CancelFlags flags;
  app::MesForm mes(flags);
  // Taken before any caption or text is set, as the reference for both size checks below.
  const QSize designed = mes.size();
  mes.setCaption("Sending Bootloader Code");
  mes.setText("Set the jumpers and press RESET.");
  mes.showWindow();
  EXPECT_EQ(mes.windowTitle(), "Sending Bootloader Code");
  EXPECT_EQ(mes.size(), designed) << "short texts keep the designed size";
  EXPECT_EQ(mes.label()->size(), QSize(337, 81));
  mes.hideWindow();

  // A caption or a text that does not fit makes the window larger, never cut.
  mes.setCaption("Programming Address Range: 00B600 - 00B7FF ");
  EXPECT_GE(mes.width(), app::MessageFormBase::widthForCaption(mes.windowTitle(), QApplication::font()));
  mes.setText(QString("Set the jumpers and press RESET.\n").repeated(12));
  EXPECT_GE(mes.label()->height(), app::wrappedTextHeight(mes.label(), mes.label()->width()));
  EXPECT_LE(mes.label()->geometry().bottom(), mes.cancelButton()->y()) << "the text ends above Cancel";
  EXPECT_LE(mes.cancelButton()->geometry().bottom(), mes.height());
  // With progress to show, the rows must stack as text, bar, Cancel, even below a text of twelve
  // lines.
  mes.setProgress(10, 100);
  EXPECT_LE(mes.label()->geometry().bottom(), mes.progressBar()->y());
  EXPECT_LE(mes.progressBar()->geometry().bottom(), mes.cancelButton()->y());
  // Progress goes back to 0 of 0 before the short texts return, so that nothing from the previous
  // step can add to the final size.
  mes.setProgress(0, 0);
  mes.setCaption("Sending Bootloader Code");
  mes.setText("Set the jumpers and press RESET.");
  EXPECT_EQ(mes.size(), designed) << "and back to the designed size";

  app::MesForm2 mes2(flags);
  EXPECT_EQ(mes2.comboBox()->currentText(), "ComboBox1");
  mes2.setChoices({"8-bit, Narrow Mode", "16-bit, Wide Mode"}, 1);
  EXPECT_EQ(mes2.selectedChoice(), 1);
  mes2.comboBox()->setCurrentIndex(0);
  EXPECT_EQ(mes2.selectedChoice(), 0);
  // An index of -1 means no selection even though an entry exists, and it must read back as -1,
  // not as 0.
  mes2.setChoices({"a"}, -1);
  EXPECT_EQ(mes2.selectedChoice(), -1);

  app::StatusFrm1 status(flags);
  EXPECT_EQ(status.windowTitle(), "StatusFrm1");
  EXPECT_EQ(status.text(), "Label1");
  status.setText("Line 12");
  EXPECT_EQ(status.text(), "Line 12");
  // The upload's caption is the file's path: shown whole.
  status.setCaption("/home/user/projects/evaluation-board/monitor-scripts/load-and-run.s19");
  EXPECT_GE(status.width(), app::MessageFormBase::widthForCaption(status.windowTitle(), QApplication::font()));
}

// Dialogs are at least as wide as the window manager needs for their caption.
TEST(Dialogs, CaptionsFit) {
  app::HC11ConfigDialog config;
  app::ReadRangeDialog range;
  for (QDialog* d : {static_cast<QDialog*>(&config), static_cast<QDialog*>(&range)}) {
    // Shrinks the dialog to the size its layout asks for, so the check covers the caption's own
    // demand and not a generous default size.
    d->adjustSize();
    EXPECT_GE(d->width(), app::MessageFormBase::widthForCaption(d->windowTitle(), QApplication::font()))
        << d->windowTitle().toStdString();
  }
}

// A file dialog starts in the folder of the file in the asking box, or where
// the last file was chosen when that folder does not exist.
TEST(FileDialogs, StartInTheBoxFolderElseTheLastOne) {
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath("boxfolder") && QDir(home.path()).mkpath("last"));
  app::GuiInteraction ui;
  // Only the folder part matters: previous.s19 itself is never created, but the folder "last" is.
  ui.rememberChosen(home.filePath("last/previous.s19"));
  board::FileRequest request;
  request.caption = "Select File";
  struct Case {
    QString folder;
    QString expected;
  };
  // The three cases are a folder that exists, one that was never created and no folder at all; the
  // last two fall back to "last". The trailing slash in the input does not matter, as both sides
  // are compared as absolute paths.
  const Case cases[] = {{home.filePath("boxfolder/"), home.filePath("boxfolder")},
                        {home.filePath("gone/"), home.filePath("last")},
                        {QString(), home.filePath("last")}};
  for (const Case& c : cases) {
    request.initialFolder = c.folder;
    const std::unique_ptr<QFileDialog> dialog = ui.makeFileDialog(request);
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(c.expected).absolutePath()) << c.folder.toStdString();
  }
}

// With the file box filled in (its text selected, as when the dialog opens),
// the first Enter presses OK: the box's completion does not swallow it.
TEST(Dialogs, EnterInTheFileBoxPressesOk) {
  app::UploadDialog upload;
  app::ProgramDialog program;
  app::AssembleDialog assemble;
  const QString path = "/work/src/blink.s19";
  upload.setData(board::UploadDialogData{{path, "/work/src/other.s19"}, path, "0", false, {}});
  board::ProgramDialogData p;
  p.history = QStringList{path};
  p.fileName = path;
  p.externalEnabled = true;
  p.target = board::kExternalMemory;
  program.setData(p);
  board::AssembleDialogData a;
  a.history = QStringList{path};
  a.path = path;
  assemble.setData(a);
  struct Case {
    QDialog* dialog;
    QComboBox* box;
  };
  const Case cases[] = {{&upload, upload.pathBox()},
                        {&program, program.findChild<QComboBox*>("ComboBox1")},
                        {&assemble, assemble.findChild<QComboBox*>("ComboBox1")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog->windowTitle().toStdString());
    // findChild goes by object name, so renaming a box in its dialog ends the test here instead of
    // crashing on a null pointer.
    ASSERT_NE(c.box, nullptr);
    c.dialog->show();
    c.box->setFocus();
    c.box->lineEdit()->selectAll();
    // A single key press is sent. If the completer or the box consumed it, the dialog would still
    // be visible, and the unchanged text afterwards shows that Enter did not replace the selected
    // path.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(c.box->lineEdit(), &enter);
    EXPECT_FALSE(c.dialog->isVisible());
    EXPECT_EQ(c.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(c.box->currentText(), path);
  }
}

// Text typed into the bus-width list is never a third entry (its index would
// go out as the bus mode) and never changes case to match one: it selects
// nothing unless it is an entry, letter for letter.
TEST(MessageForms, TypedBusWidthAddsNoEntryAndSelectsOnlyAnExactMatch) {
  board::CancelFlags flags;
  app::MesForm2 mes2(flags);
  struct Case {
    const char* typed;
    int selected;
  };
  // "8" is the start of an entry and "16-bit, wide mode" differs from one only in case, so both
  // would be caught by a completing or case-blind match. Only the exact text gives index 1.
  const Case cases[] = {{"32-bit", -1}, {"16-bit, wide mode", -1}, {"16-bit, Wide Mode", 1}, {"8", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each round starts with entry 0 selected, so a result of -1 proves that the typed text
    // removed the selection. Setting the list again also keeps one round from affecting the next
    // count.
    mes2.setChoices({"8-bit, Narrow Mode", "16-bit, Wide Mode"}, 0);
    // Without this the typed characters would be added to the text of entry 0.
    mes2.comboBox()->lineEdit()->clear();
    testsupport::typeAndEnter(mes2.comboBox()->lineEdit(), QString::fromLatin1(c.typed));
    EXPECT_EQ(mes2.comboBox()->count(), 2);
    EXPECT_EQ(mes2.selectedChoice(), c.selected);
    if (c.selected < 0) EXPECT_EQ(mes2.comboBox()->currentText(), QString::fromLatin1(c.typed));
  }
}

TEST(MessageForms, ProgressBarShowsOnlyWhileAToolReportsProgress) {
  board::CancelFlags flags;
  app::MesForm mes(flags);
  mes.showWindow();
  EXPECT_TRUE(mes.progressBar()->isHidden());
  mes.setProgress(0, 0);
  EXPECT_TRUE(mes.progressBar()->isHidden());

  mes.setProgress(1024, 4096);
  EXPECT_FALSE(mes.progressBar()->isHidden());
  // The bar counts in thousandths: 1024 of 4096 is a quarter, hence 250. That keeps its range
  // independent of the byte total.
  EXPECT_EQ(mes.progressBar()->value(), 250);
  // Only the start is compared, because a time estimate that depends on the real clock may follow.
  EXPECT_TRUE(mes.progressText().startsWith("1024 of 4096 bytes"));
  EXPECT_GE(mes.cancelButton()->y(), mes.progressBar()->geometry().bottom()) << "nothing overlaps";

  // No progress is reset by hand here: the hide and show alone must drop the old bar.
  mes.hideWindow();
  mes.showWindow();
  EXPECT_TRUE(mes.progressBar()->isHidden()) << "the next piece of work starts without a bar";
  mes.hideWindow();
}

TEST(MessageForms, ProgressDescription) {
  struct Case {
    qint64 done, total, elapsedMs;
    const char* text;
  };
  // The time left is the remaining bytes at the average rate so far. 2048 bytes in 1000 ms leave
  // 6144, or 3 seconds, and 100 bytes in 1000 ms leave 6000, or 60 seconds, shown as 1:00. With
  // nothing done there is no rate, and at or past the total nothing remains, so the estimate is
  // left out; 9000 of 8192 is printed as it is, not clamped.
  const Case cases[] = {
      {0, 8192, 0, "0 of 8192 bytes"},
      {2048, 8192, 1000, "2048 of 8192 bytes, about 0:03 left"},
      {100, 6100, 1000, "100 of 6100 bytes, about 1:00 left"},
      {8192, 8192, 4000, "8192 of 8192 bytes"},
      {9000, 8192, 4000, "9000 of 8192 bytes"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::MesForm::describeProgress(c.done, c.total, c.elapsedMs), c.text);
}

TEST(PortChoice, OkWithoutSelectionMeansCom1) {
  board::PortChoice c;
  for (int n = 1; n <= 9; ++n) c.items << QString("COM%1").arg(n);
  // Ports count from 1 and list indexes from 0, so index 6 gives port 7. With nine items the last
  // valid index is 8; both -1 and 9 lie outside the list and fall back to port 1.
  const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {6, 7}, {8, 9}, {9, 1}};
  for (auto [selected, port] : cases) {
    c.selected = selected;
    EXPECT_EQ(app::portFromChoice(c), port) << selected;
  }
}

TEST(PortChoice, DialogListsEachPortWithItsDeviceBeside) {
  board::PortChoice c;
  c.items = {"COM1", "COM2", "COM3"};
  // The devices run parallel to the items by index, and an empty one must still keep its row, or
  // COM3 would be shown beside the wrong device.
  c.devices = {"/dev/ttyUSB0", "", "/dev/pts/7"};
  app::PortSelectForm form(c);
  EXPECT_EQ(form.windowTitle(), "Larnix");
  auto* list = form.findChild<QTreeWidget*>("Port");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "COM1");
  EXPECT_EQ(list->topLevelItem(0)->text(1), "/dev/ttyUSB0");
  EXPECT_EQ(list->topLevelItem(2)->text(1), "/dev/pts/7");
  EXPECT_EQ(form.selectedIndex(), -1) << "nothing selected initially";
  // This changes the selection without making the row current, so selectedIndex has to go by the
  // selection.
  list->topLevelItem(2)->setSelected(true);
  EXPECT_EQ(form.selectedIndex(), 2);
  EXPECT_TRUE(form.findChild<QLabel*>("Label1")->text() == "Select the PC Serial port to use:");
}

TEST(FileFilter, PipeFiltersBecomeQtFilters) {
  // Input alternates label and patterns between pipes. Any pattern list in the label's parentheses
  // is replaced by the real one, so "S-Records (*.s19)" with "*.s19;*.s28" becomes "S-Records
  // (*.s19 *.s28)", and ";;" joins the entries. "*.*" turns into "*" so that names without a dot
  // match too, and a label with no pattern also gets "*".
  const std::pair<const char*, const char*> cases[] = {
      {"All Files (*.*)|*.*", "All Files (*)"},
      {"S-Records (*.s19)|*.s19;*.s28|All Files|*.*", "S-Records (*.s19 *.s28);;All Files (*)"},
      {"Listing|*.lst", "Listing (*.lst)"},
      {"Text|", "Text (*)"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(app::GuiInteraction::qtFilter(in), out) << in;
}

}  // namespace
