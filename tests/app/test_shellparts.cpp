// The shell's pieces without a main window: the message windows and their
// Cancel flags, the port choice, the file-filter translation.

#include "app/GuiInteraction.h"
#include "app/MessageForms.h"
#include "app/PortSelect.h"
#include "KeyTyping.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(MessageForms, CancelOnlySetsItsFlagAndTheWindowStays) {
  board::CancelFlags flags;
  app::MesForm mes(flags);
  app::MesForm2 mes2(flags);
  app::StatusFrm1 status(flags);

  struct Case {
    board::MessageWindow* window;
    QPushButton* cancel;
    bool board::CancelFlags::*flag;
    bool board::CancelFlags::*other;
  };
  const Case cases[] = {
      {&mes, mes.cancelButton(), &board::CancelFlags::cancelRequested, &board::CancelFlags::uploadCancel},
      {&mes2, mes2.cancelButton(), &board::CancelFlags::cancelRequested, &board::CancelFlags::uploadCancel},
      {&status, status.cancelButton(), &board::CancelFlags::uploadCancel, &board::CancelFlags::cancelRequested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancel->window()->objectName().toStdString());
    flags = {};
    c.window->showWindow();
    ASSERT_TRUE(c.window->isShown());
    c.cancel->click();
    EXPECT_TRUE(flags.*(c.flag));
    EXPECT_FALSE(flags.*(c.other));
    EXPECT_TRUE(c.window->isShown()) << "only the caller hides the window";

    // Esc and a close request from the window manager are a Cancel too.
    flags = {};
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(c.cancel->window(), &esc);
    EXPECT_TRUE(flags.*(c.flag));
    flags = {};
    c.cancel->window()->close();
    EXPECT_TRUE(flags.*(c.flag));
    EXPECT_TRUE(c.window->isShown());

    c.window->hideWindow();
    EXPECT_FALSE(c.window->isShown());
    EXPECT_TRUE(c.cancel->window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(c.cancel->window()->isModal());
  }
}

TEST(MessageForms, TextCaptionsAndChoices) {
  board::CancelFlags flags;
  app::MesForm mes(flags);
  const QSize size = mes.size();
  mes.setCaption("Sending Bootloader Code");
  mes.setText(QString("Set the jumpers and press RESET.\n").repeated(20));
  mes.showWindow();
  EXPECT_EQ(mes.windowTitle(), "Sending Bootloader Code");
  EXPECT_EQ(mes.size(), size) << "a long text is cut off, the window keeps its size";
  EXPECT_EQ(mes.label()->size(), QSize(337, 81));
  mes.hideWindow();

  app::MesForm2 mes2(flags);
  EXPECT_EQ(mes2.comboBox()->currentText(), "ComboBox1");
  mes2.setChoices({"8-bit, Narrow Mode", "16-bit, Wide Mode"}, 1);
  EXPECT_EQ(mes2.selectedChoice(), 1);
  mes2.comboBox()->setCurrentIndex(0);
  EXPECT_EQ(mes2.selectedChoice(), 0);
  mes2.setChoices({"a"}, -1);
  EXPECT_EQ(mes2.selectedChoice(), -1);

  app::StatusFrm1 status(flags);
  EXPECT_EQ(status.windowTitle(), "StatusFrm1");
  EXPECT_EQ(status.text(), "Label1");
  status.setText("Line 12");
  EXPECT_EQ(status.text(), "Line 12");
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
  const Case cases[] = {{"32-bit", -1}, {"16-bit, wide mode", -1}, {"16-bit, Wide Mode", 1}, {"8", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    mes2.setChoices({"8-bit, Narrow Mode", "16-bit, Wide Mode"}, 0);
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
  EXPECT_EQ(mes.progressBar()->value(), 250);
  EXPECT_TRUE(mes.progressText().startsWith("1024 of 4096 bytes"));
  EXPECT_GE(mes.cancelButton()->y(), mes.progressBar()->geometry().bottom()) << "nothing overlaps";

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
  const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {6, 7}, {8, 9}, {9, 1}};
  for (auto [selected, port] : cases) {
    c.selected = selected;
    EXPECT_EQ(app::portFromChoice(c), port) << selected;
  }
}

TEST(PortChoice, DialogListsEachPortWithItsDeviceBeside) {
  board::PortChoice c;
  c.items = {"COM1", "COM2", "COM3"};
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
  list->topLevelItem(2)->setSelected(true);
  EXPECT_EQ(form.selectedIndex(), 2);
  EXPECT_TRUE(form.findChild<QLabel*>("Label1")->text() == "Select the PC Serial port to use:");
}

TEST(FileFilter, PipeFiltersBecomeQtFilters) {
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
