// The wire model on its own: what a receiver makes of frames sent at a rate.
#include "sim/boardsim/SerialLine.h"

#include <gtest/gtest.h>

#include <vector>

using boardsim::CharFormat;
using boardsim::Received;
using boardsim::SerialLine;

namespace {

// Sends bytes back to back (one burst) and reads everything at rxRate.
std::vector<Received> transfer(const std::vector<uint8_t>& bytes, double txRate, double rxRate,
                               const CharFormat& txFormat = {}, const CharFormat& rxFormat = {}) {
  SerialLine line(false);
  const double t = 100.0;
  for (uint8_t b : bytes) line.send(b, txRate, t, txFormat);
  std::vector<Received> got;
  // Far enough in the future that every sample is final.
  const double later = t + 10.0;
  for (;;) {
    Received r;
    double wake = 0;
    SerialLine::Status st = line.receive(rxRate, later, &r, &wake, rxFormat);
    if (st != SerialLine::Status::Byte) break;
    got.push_back(r);
  }
  return got;
}

TEST(SerialLine, ReceiverSamplesAtItsOwnRate) {
  struct Case {
    const char* what;
    std::vector<uint8_t> sent;
    double txRate, rxRate;
    std::vector<uint8_t> received;
    bool garbled;
    CharFormat txFormat = {}, rxFormat = {};
  };
  const CharFormat f7E1{7, true, false, 1};
  const Case cases[] = {
      {"same rate", {0x00, 0x55, 0xA5, 0xFF}, 9600, 9600, {0x00, 0x55, 0xA5, 0xFF}, false},
      {"9600 into 9615 (BAUD 0x30 on 8 MHz)", {0x30, 0xCF}, 9600, 9615.38, {0x30, 0xCF}, false},
      // The HC11 boot ROM's speed detection: a slow 0xFF reads as 0xC0.
      {"0xFF at 1200 into 7812.5", {0xFF}, 1200, 7812.5, {0xC0}, true},
      // At 9600 the start bit is shorter than the boot ROM's bit: still 0xFF.
      {"0xFF at 9600 into 7812.5", {0xFF}, 9600, 7812.5, {0xFF}, false},
      {"0x30 at 9600 into 1200", {0x30}, 9600, 1200, {0xFF}, true},
      // Format mismatch at the same rate: the parity bit lands in bit 7.
      {"7E1, parity bit 0, into 8N1", {0x41}, 9600, 9600, {0x41}, false, f7E1, {}},
      {"7E1, parity bit 1, into 8N1", {0x43}, 9600, 9600, {0xC3}, true, f7E1, {}},
      {"8N1 into 7E1", {0xC3}, 9600, 9600, {0x43}, true, {}, f7E1},
  };
  for (const Case& c : cases) {
    std::vector<Received> got = transfer(c.sent, c.txRate, c.rxRate, c.txFormat, c.rxFormat);
    ASSERT_EQ(got.size(), c.received.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].byte, c.received[i]) << c.what << " byte " << i;
      EXPECT_EQ(got[i].garbled, c.garbled) << c.what << " byte " << i;
    }
  }
}

TEST(SerialLine, FastBurstCollapsesIntoFewerSlowCharacters) {
  std::vector<uint8_t> burst(16, 0x55);
  std::vector<Received> got = transfer(burst, 9600, 1200);
  EXPECT_LT(got.size(), burst.size());
  EXPECT_GT(got.size(), 0u);
  // Deterministic: the same burst always reads the same.
  std::vector<Received> again = transfer(burst, 9600, 1200);
  ASSERT_EQ(again.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(again[i].byte, got[i].byte);
}

TEST(SerialLine, SlowSampleWaitsUntilNoLaterFrameCanChangeIt) {
  SerialLine line(false);
  line.send(0x30, 9600, 10.0);
  Received r;
  double wake = 0;
  // Read at 1200 the window is 7.9 ms long, the frame only 1 ms: not final yet.
  EXPECT_EQ(line.receive(1200, 10.0001, &r, &wake), SerialLine::Status::NotYet);
  EXPECT_GT(wake, 10.0079);
  EXPECT_EQ(line.receive(1200, wake + 1e-9, &r, &wake), SerialLine::Status::Byte);
}

TEST(SerialLine, PacedReceiverGetsTheByteAtItsStopBit) {
  SerialLine line(true);
  line.send(0x41, 1200, 50.0);
  Received r;
  double wake = 0;
  EXPECT_EQ(line.receive(1200, 50.0, &r, &wake), SerialLine::Status::NotYet);
  EXPECT_NEAR(wake, 50.0 + 9.5 / 1200, 1e-9);
  ASSERT_EQ(line.receive(1200, wake + 1e-9, &r, &wake), SerialLine::Status::Byte);
  EXPECT_EQ(r.byte, 0x41);
  // The next byte of a burst starts when this one has left the wire.
  boardsim::Frame f = line.send(0x42, 1200, 50.0001);
  EXPECT_NEAR(f.start, 50.0 + 10.0 / 1200, 1e-9);
}

// A sender with its own clock (the simulated chip) gives the frame's start;
// a receiver clock running ahead takes it once past its stop bit; a start
// behind where the receiver already is moves up to it and is not lost.
TEST(SerialLine, SenderAndReceiverWithClocksOfTheirOwn) {
  SerialLine paced(true);
  boardsim::Frame f = paced.sendAt(0x41, 9600, 20.0005, 20.0);
  EXPECT_DOUBLE_EQ(f.start, 20.0005);
  Received r;
  double wake = 0;
  EXPECT_EQ(paced.receive(9600, 20.0, &r, &wake), SerialLine::Status::NotYet);
  ASSERT_EQ(paced.receive(9600, 20.0, &r, &wake, {}, 20.0005 + 9.6 / 9600), SerialLine::Status::Byte);
  EXPECT_EQ(r.byte, 0x41);

  SerialLine line(false);  // unpaced: the wire clock runs ahead of a burst
  for (int i = 0; i < 50; ++i) line.send(0x20, 9600, 30.0);
  while (line.receive(9600, 30.001, &r, &wake) == SerialLine::Status::Byte) {
  }
  line.clear(30.002);
  line.sendAt(0xCF, 9600, 30.002, 30.002);
  ASSERT_EQ(line.receive(9600, 30.003, &r, &wake), SerialLine::Status::Byte);
  EXPECT_EQ(r.byte, 0xCF);
}

}  // namespace
