// Configure Processor end to end: the virtual board on a pseudo-terminal, a
// scripted user who presses the board's RESET when shown the instructions.

#include "board/ConfigureProcessor.h"
#include "board/Models.h"
#include "sim/boardsim/VirtualBoard.h"
#include "test_link_rig.h"

#include <gtest/gtest.h>

using board::ConfigDialogData;

namespace {

// One model of each HC11 loader group, each box rule once.
TEST(ConfigureOnBoard, RoundTripPerLoaderGroup) {
  enum class Edit { None, TickAll, ClearAll };
  struct Case {
    const char* model;
    int configBefore;
    ConfigDialogData shown;
    Edit edit;
    int lowBitsAfter;
  };
  const Case cases[] = {
      {"BRENVIK", 0x0F, {true, true, false, false}, Edit::None, 0x0F},
      {"ELSWICK", 0xF0, {false, false, true, true}, Edit::None, 0x00},
      {"FARNLEY", 0x05, {true, false, false, true}, Edit::TickAll, 0x03},
      {"CALDOR", 0x0A, {false, true, true, false}, Edit::ClearAll, 0x0C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    boardsim::Options options;
    options.board = c.model;
    options.loaderRole = "config";
    options.configByte = c.configBefore;
    boardsim::VirtualBoard vb(options);
    std::string error;
    ASSERT_TRUE(vb.start(&error)) << error;

    linktest::Rig rig;
    const int userBaud = 9600;
    ASSERT_TRUE(rig.open(QString::fromStdString(vb.slavePath()), userBaud));
    // The A-series boot ROM takes exactly 256 bytes; the others stop at an idle line.
    rig.writeImage(board::findModel(QString::fromLatin1(c.model))->configure.image, 256);
    int baudAtShow = 0;
    rig.mesForm.onShow = [&](auto&) {
      baudAtShow = rig.port.baudRate();
      vb.pressReset(boardsim::ResetMode::Bootstrap);
    };
    ConfigDialogData shown;
    rig.user.onConfigDialog = [&](ConfigDialogData& d) {
      shown = d;
      if (c.edit == Edit::TickAll) d = {true, true, true, true};
      if (c.edit == Edit::ClearAll) d = {false, false, false, false};
      return true;
    };

    EXPECT_EQ(board::configureProcessor(rig.ctx, QString::fromLatin1(c.model)).kind, board::OutcomeKind::Done);
    EXPECT_EQ(baudAtShow, QLatin1String(c.model) == QLatin1String("ELSWICK") ? 9600 : 1200);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(vb.config() & 0x0F, c.lowBitsAfter);
    ASSERT_FALSE(vb.hostBytes().empty());
    EXPECT_EQ(vb.hostBytes().back(), c.lowBitsAfter);  // the byte sent, bits 4 to 7 clear
    EXPECT_TRUE(rig.user.messages.empty()) << rig.user.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(rig.mesForm.shown);

    // Given back at the user's speed, the port reads the board's monitor again.
    rig.port.setBaudRate(userBaud);
    rig.port.clearRxBuffer();
    vb.pressReset(boardsim::ResetMode::Run);
    QByteArray seen;
    board::Waiter::waitUntil(
        [&] {
          seen += rig.port.takeReceived();
          return seen.contains("monitor");
        },
        5000);
    EXPECT_TRUE(seen.contains(QByteArray(c.model) + " (")) << seen.toStdString();
  }
}

}  // namespace
