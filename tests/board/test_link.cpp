// The model table and the byte link, with the test playing the target on a
// pseudo-terminal.

#include "board/Boardfunctions.h"
#include "board/Models.h"
#include "test_link_rig.h"

#include <gtest/gtest.h>

using board::Family;
using board::findModel;
using board::LoaderPath;
using board::modelAt;

namespace {

TEST(Models, LookupIsExactAndCaseSensitive) {
  const char* names[] = {"BRENVIK", "CALDOR", "DUNMERE", "ELSWICK", "FARNLEY", "GARMOND", "HALVERN",
                         "ISTOWE",  "JARLOW", "KELMARSH", "LORVANE", "MARNOCK", "NEVARD"};
  ASSERT_EQ(board::models().size(), 13u);
  for (int i = 0; i < 13; ++i) {
    const board::ModelInfo* m = findModel(QString::fromLatin1(names[i]));
    ASSERT_NE(m, nullptr) << names[i];
    EXPECT_EQ(m->index, i);
    EXPECT_EQ(modelAt(i), m);
    EXPECT_EQ(m->family, i < 6 ? Family::HC11 : Family::HC12) << names[i];
    EXPECT_EQ(m->configure.available(), i < 6) << names[i];
  }
  for (const char* other : {"brenvik", "BRENVIK ", " ISTOWE", "Istowe", "", "68HC11E9"})
    EXPECT_EQ(findModel(QString::fromLatin1(other)), nullptr) << other;
  EXPECT_EQ(modelAt(-1), nullptr);
  EXPECT_EQ(modelAt(13), nullptr);
}

// Which loader image, port speed and path each tool uses per model: a wrong
// entry would download the wrong program into the target.
TEST(Models, LoaderStepsPerTool) {
  struct Row {
    const char* model;
    const char* config;
    int configBaud;
    const char* read;
    const char* eprom;
    const char* external;
    const char* eeprom;
  };
  const Row rows[] = {
      {"BRENVIK", "LDR04.DAT", 1200, "LDR06.DAT", "LDR08.DAT", "LDR11.DAT", "LDR14.DAT"},
      {"CALDOR", "LDR04.DAT", 1200, "LDR06.DAT", "", "LDR11.DAT", "LDR14.DAT"},
      {"DUNMERE", "LDR04.DAT", 1200, "LDR06.DAT", "", "LDR11.DAT", "LDR14.DAT"},
      {"ELSWICK", "LDR02.DAT", 9600, "LDR07.DAT", "LDR08.DAT", "LDR09.DAT", "LDR12.DAT"},
      {"FARNLEY", "LDR03.DAT", 1200, "LDR05.DAT", "", "LDR10.DAT", "LDR13.DAT"},
      {"GARMOND", "LDR03.DAT", 1200, "LDR05.DAT", "", "LDR10.DAT", "LDR13.DAT"},
  };
  for (const Row& r : rows) {
    const board::ModelInfo* m = findModel(QString::fromLatin1(r.model));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->configure.image, QString::fromLatin1(r.config)) << r.model;
    EXPECT_EQ(m->configure.baud, r.configBaud) << r.model;
    EXPECT_EQ(m->read.image, QString::fromLatin1(r.read)) << r.model;
    EXPECT_EQ(m->programEprom.image, QString::fromLatin1(r.eprom)) << r.model;
    EXPECT_EQ(m->programEprom.available(), *r.eprom != 0) << r.model;
    EXPECT_EQ(m->programExternal.image, QString::fromLatin1(r.external)) << r.model;
    EXPECT_EQ(m->programEeprom.image, QString::fromLatin1(r.eeprom)) << r.model;
    EXPECT_TRUE(m->configure.instructions.endsWith(
        QStringLiteral("- Press and release the RESET button on the board to begin...")))
        << r.model;
  }
  EXPECT_TRUE(findModel(QStringLiteral("ELSWICK"))->downloadsAt9600);
  EXPECT_FALSE(findModel(QStringLiteral("BRENVIK"))->downloadsAt9600);
  EXPECT_TRUE(findModel(QStringLiteral("GARMOND"))->anyLoaderAnswer);
  EXPECT_FALSE(findModel(QStringLiteral("CALDOR"))->anyLoaderAnswer);

  for (const char* name : {"HALVERN", "ISTOWE"}) {
    const board::ModelInfo* m = findModel(QString::fromLatin1(name));
    EXPECT_EQ(m->read.path, LoaderPath::HC12Bootloader);
    EXPECT_EQ(m->programExternal.image, QStringLiteral("ldr01.dat"));
  }
  EXPECT_TRUE(findModel(QStringLiteral("ISTOWE"))->busWidthChoice);
  EXPECT_FALSE(findModel(QStringLiteral("HALVERN"))->busWidthChoice);
  for (const char* name : {"JARLOW", "KELMARSH", "LORVANE", "MARNOCK", "NEVARD"}) {
    const board::ModelInfo* m = findModel(QString::fromLatin1(name));
    EXPECT_EQ(m->read.path, LoaderPath::HC12Utilities) << name;
    EXPECT_EQ(m->programExternal.path, LoaderPath::HC12Utilities) << name;
    EXPECT_TRUE(m->read.instructions.endsWith(QStringLiteral("select OK to begin..."))) << name;
  }
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(rig.open(target.path(), 9600)) << rig.port.lastError().toStdString();
  }
  linktest::PtyTarget target;
  linktest::Rig rig;
};

TEST_F(LinkTest, SendWordGoesHighByteFirstAndNothingIsRead) {
  board::Link link(rig.ctx);
  target.write(QByteArray("\x55", 1));  // must stay unread by the sends
  link.sendWord(0x1234);
  link.sendByte(0xFF);
  EXPECT_EQ(target.read(3), QByteArray("\x12\x34\xFF", 3));
  ASSERT_EQ(link.receiveByte(QStringLiteral("x")).kind, board::OutcomeKind::Done);
  EXPECT_EQ(link.lastByte(), 0x55);
}

TEST_F(LinkTest, ReceiveByteResultsAndTimeOutMessages) {
  board::Link link(rig.ctx);
  target.write(QByteArray("\xFF", 1));
  EXPECT_EQ(link.receiveByte(QStringLiteral("Checksum")).kind, board::OutcomeKind::Done);
  EXPECT_EQ(link.lastByte(), 255);
  EXPECT_TRUE(rig.user.messages.empty());

  // Nothing comes: -1, one message naming what was awaited, result 1. An
  // empty name is shown as "byte".
  struct Case {
    QString what, shown;
  };
  for (const Case& c : {Case{QStringLiteral("Configuration data byte"),
                             QStringLiteral("Timeout waiting to receive Configuration data byte")},
                        Case{QString(), QStringLiteral("Timeout waiting to receive byte")}}) {
    rig.user.messages.clear();
    EXPECT_EQ(link.receiveByte(c.what).kind, board::OutcomeKind::TimedOut);
    EXPECT_EQ(link.lastByte(), -1);
    ASSERT_EQ(rig.user.messages.size(), 1u);
    EXPECT_EQ(rig.user.messages[0].text, c.shown);
    EXPECT_EQ(rig.user.messages[0].caption, QStringLiteral("ERROR"));
    EXPECT_EQ(rig.user.messages[0].buttons, board::Buttons::Ok);
    EXPECT_EQ(rig.user.messages[0].icon, board::Icon::None);
  }
}

TEST_F(LinkTest, ReceiveEchoedWordEchoesEachByte) {
  board::Link link(rig.ctx);
  target.write(QByteArray("\x12\x34", 2));
  ASSERT_EQ(link.receiveEchoedWord().kind, board::OutcomeKind::Done);
  EXPECT_EQ(link.lastWord(), 0x1234);
  EXPECT_EQ(target.read(2), QByteArray("\x12\x34", 2));

  // The second byte never comes: the first was already echoed.
  target.write(QByteArray("\xAB", 1));
  EXPECT_EQ(link.receiveEchoedWord().kind, board::OutcomeKind::TimedOut);
  EXPECT_EQ(target.read(1), QByteArray("\xAB", 1));
  EXPECT_EQ(target.read(1, 200), QByteArray());
  EXPECT_EQ(link.lastWord(), 0xAB00);
  ASSERT_EQ(rig.user.messages.size(), 1u);
  EXPECT_EQ(rig.user.messages[0].text, QStringLiteral("Timeout waiting to receive Second byte of word"));
}

TEST_F(LinkTest, TriggerCharArmingAndLateNotification) {
  board::Link link(rig.ctx);
  int arrivals = 0;
  QObject::connect(&rig.port, &comm::SerialPort::bytesArrived, [&] { ++arrivals; });
  auto deliver = [&](const char* bytes) {
    const int before = arrivals;
    target.write(QByteArray(bytes));
    ASSERT_TRUE(board::Waiter::waitUntil([&] { return arrivals > before; }, 3000));
    board::Waiter::processEvents();
  };

  link.armTriggerChar('?');
  EXPECT_EQ(rig.port.rxTriggerChar(), '?');
  EXPECT_EQ(rig.port.issueRxTriggerEvent(), 1);
  deliver("x");
  EXPECT_FALSE(link.triggerSeen());
  deliver("?");
  EXPECT_TRUE(link.triggerSeen());

  link.disarmTriggerChar();
  EXPECT_FALSE(link.triggerSeen());
  EXPECT_EQ(rig.port.issueRxTriggerEvent(), 0);
  // After disarming, any arrival notifies; the flag then stays set until the
  // next arm or disarm.
  deliver("z");
  EXPECT_TRUE(link.triggerSeen());
  link.armTriggerChar('?');
  EXPECT_FALSE(link.triggerSeen());
}

}  // namespace
