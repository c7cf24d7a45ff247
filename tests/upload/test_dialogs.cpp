// The upload and assemble dialogs and the output window as widgets: what
// they show, what they hand back, Browse, and the output window's bounds.

#include "app/AssembleDialog.h"
#include "app/OutputForm.h"
#include "app/UploadDialog.h"
#include "board/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(UploadWidgets, UploadDialogRoundTripAndBrowse) {
  app::UploadDialog dialog;
  board::UploadDialogData in;
  in.history = {"/a/one.txt", "/a/two.txt"};
  in.path = "/a/one.txt";
  in.pacing = "15";
  in.lineEcho = true;
  QStringList browsedFrom;
  std::optional<QString> chosen = QStringLiteral("/b/new.s19");
  in.browse = [&](const QString& current) {
    browsedFrom << current;
    return chosen;
  };
  dialog.setData(in);
  EXPECT_EQ(dialog.pathBox()->count(), 2);
  EXPECT_EQ(dialog.pathBox()->currentText(), QStringLiteral("/a/one.txt"));
  EXPECT_EQ(dialog.pacingEdit()->text(), QStringLiteral("15"));
  EXPECT_TRUE(dialog.echoBox()->isChecked());

  dialog.browseButton()->click();
  EXPECT_EQ(browsedFrom, QStringList{QStringLiteral("/a/one.txt")});
  EXPECT_EQ(dialog.pathBox()->currentText(), QStringLiteral("/b/new.s19"));
  chosen.reset();  // cancelled: the text stays
  dialog.browseButton()->click();
  EXPECT_EQ(dialog.pathBox()->currentText(), QStringLiteral("/b/new.s19"));

  dialog.pacingEdit()->setText(QStringLiteral("abc"));
  dialog.echoBox()->setChecked(false);
  const board::UploadDialogData out = dialog.data();
  EXPECT_EQ(out.path, QStringLiteral("/b/new.s19"));
  EXPECT_EQ(out.pacing, QStringLiteral("abc"));
  EXPECT_FALSE(out.lineEcho);
  EXPECT_EQ(out.history, in.history);
}

TEST(UploadWidgets, AssembleDialogRoundTrip) {
  app::AssembleDialog dialog;
  board::AssembleDialogData in;
  in.history = {"/s/blink.asm"};
  in.path = "/s/blink.asm";
  in.symbolTable = true;
  in.browse = [](const QString&) { return std::optional<QString>(QStringLiteral("/s/other.s")); };
  dialog.setData(in);
  EXPECT_FALSE(dialog.crossReferenceBox()->isChecked());
  EXPECT_TRUE(dialog.symbolTableBox()->isChecked());
  EXPECT_FALSE(dialog.cycleCountingBox()->isChecked());
  dialog.browseButton()->click();
  dialog.cycleCountingBox()->setChecked(true);
  const board::AssembleDialogData out = dialog.data();
  EXPECT_EQ(out.path, QStringLiteral("/s/other.s"));
  EXPECT_TRUE(out.symbolTable);
  EXPECT_TRUE(out.cycleCounting);
  EXPECT_FALSE(out.crossReference);
}

TEST(UploadWidgets, OutputWindowShowsListingAndSavesBoundsOnClose) {
  board::MemorySettings settings;
  app::OutputForm window(settings);
  window.showListing(QStringLiteral("/s/blink.lst"), QStringLiteral("0001 0000 01  nop\n"));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("/s/blink.lst"));
  EXPECT_EQ(window.text()->toPlainText(), QStringLiteral("0001 0000 01  nop\n"));
  EXPECT_TRUE(window.text()->isReadOnly());
  EXPECT_EQ(window.text()->lineWrapMode(), QPlainTextEdit::NoWrap);

  window.move(40, 50);
  window.resize(500, 250);
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(settings.readInteger("OutputForm1", "Left", 0), window.pos().x());
  EXPECT_EQ(settings.readInteger("OutputForm1", "Top", 0), window.pos().y());
  EXPECT_EQ(settings.readInteger("OutputForm1", "Width", 0), 500);
  EXPECT_EQ(settings.readInteger("OutputForm1", "Height", 0), 250);
  // The listing stays until the next one replaces it.
  EXPECT_EQ(window.text()->toPlainText(), QStringLiteral("0001 0000 01  nop\n"));
}

}  // namespace
