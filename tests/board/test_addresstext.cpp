// Address texts of the Read Range dialog and the range rules built on them.

#include "board/AddressText.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressTextTest, ConvertsDecimalAndPrefixedHex) {
  struct Case { const char* text; quint32 value; };
  const Case cases[] = {
      {"0xE000", 0xE000}, {"0XE000", 0xE000}, {"0xc0ff", 0xC0FF}, {"57344", 57344},
      {"010", 10},  // a leading 0 is decimal, not octal
      {"0", 0},     {" 0x10 ", 16}, {"0x1E000", 0x1E000}, {"0xFFFFFFFF", 0xFFFFFFFF}, {"4294967295", 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    QString error;
    const auto v = board::parseAddressText(QString::fromLatin1(c.text), &error);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
    EXPECT_TRUE(error.isEmpty());
  }
}

TEST(AddressTextTest, AnythingElseIsAnErrorNamingTheText) {
  for (const char* text : {"", "0x", "E000", "0x12G4", "-1", "+5", "12.5", "$C000", "0x100000000",
                           "4294967296", "0x 10", "1 2"}) {
    QString error;
    EXPECT_FALSE(board::parseAddressText(QString::fromLatin1(text), &error).has_value()) << text;
    EXPECT_TRUE(error.contains(QStringLiteral("'%1'").arg(QString::fromLatin1(text)))) << error.toStdString();
  }
}

TEST(AddressTextTest, RangesCoverWholePagesOfTheSixteenBitSpace) {
  struct Case { quint32 first, second, start, end, blocks; };
  const Case cases[] = {
      {0xE010, 0xE005, 0xE000, 0xE0FF, 4},   // swapped and widened
      {0x1E000, 0xE0FF, 0xE000, 0xE0FF, 4},  // low 16 bits only
      {0xE0FF, 0xE0FF, 0xE000, 0xE0FF, 4},   // one address reads its page
      {0xFF80, 0xFFFF, 0xFF00, 0xFFFF, 4},
      {0x0000, 0xFFFF, 0x0000, 0xFFFF, 1024},
  };
  for (const auto& c : cases) {
    const board::ReadRange r = board::readRangeFromValues(c.first, c.second);
    EXPECT_EQ(r.start, c.start) << std::hex << c.first;
    EXPECT_EQ(r.end, c.end) << std::hex << c.first;
    EXPECT_EQ(r.blockCount(), c.blocks);
  }
  const board::ReadRange r = board::readRangeFromValues(0xE010, 0xE005);
  EXPECT_EQ(r.lineCount(), 16u);
  EXPECT_EQ(r.recordCount(), 8u);

  // The walk of a range ending at 0xFFFF stops after block 0xFFC0; the next
  // block address wraps to 0 but is never used.
  const board::ReadRange top = board::readRangeFromValues(0xFF00, 0xFFFF);
  quint32 block = top.start;
  int blocks = 1;
  while (!top.isLastBlock(block)) {
    block = board::ReadRange::nextBlock(block);
    ASSERT_LE(++blocks, 4);
  }
  EXPECT_EQ(block, 0xFFC0u);
  EXPECT_EQ(board::ReadRange::nextBlock(block), 0u);
}

TEST(AddressTextTest, RangeFromTextsReportsTheBadText) {
  QString error;
  const auto r = board::readRangeFromTexts(QStringLiteral("0xE010"), QStringLiteral("0xE005"), &error);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->start, 0xE000u);
  EXPECT_EQ(r->end, 0xE0FFu);
  EXPECT_FALSE(board::readRangeFromTexts(QStringLiteral("0xE000"), QStringLiteral("E1OO"), &error).has_value());
  EXPECT_TRUE(error.startsWith(QStringLiteral("'E1OO' is not a valid address"))) << error.toStdString();
}

}  // namespace
