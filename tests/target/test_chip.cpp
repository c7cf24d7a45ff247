// The HC11 chip model on the bench: SCI flag sequences and timing, EEPROM
// and CONFIG programming interlocks, INIT and HPRIO, the external page-write
// EEPROM and the boot ROM's download rules.
#include "ChipRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hc11;
using chiptest::Bytes;
using chiptest::ChipRig;
using chiptest::configFor;

namespace {

constexpr std::uint16_t SCSR = 0x102E, SCDR = 0x102F, SCCR2 = 0x102D, BAUD = 0x102B;
constexpr std::uint16_t PPROG = 0x103B, BPROT = 0x1035, INIT = 0x103D, HPRIO = 0x103C;
constexpr std::uint16_t CONFIG = 0x103F;

void sciOn(ChipRig& r) {
  r.wr(BAUD, 0x30);
  r.wr(SCCR2, sci::TE | sci::RE);
  r.run(2 * r.charTime());  // preamble
}

}  // namespace

TEST(ChipSci, RatesFollowBaudAndClock) {
  struct Case {
    double e;
    std::uint8_t baud;
    double rate;
  } cases[] = {{2e6, 0x22, 7812.5}, {2e6, 0x33, 1201.9}, {2e6, 0x30, 9615.4}, {2457600, 0x22, 9600}};
  for (const Case& c : cases) {
    ChipRig r(configFor(Series::E, c.e));
    r.wr(BAUD, c.baud);
    EXPECT_NEAR(r.chip.sciBaud(), c.rate, 0.1) << std::hex << int(c.baud);
  }
}

TEST(ChipSci, ReceiveFlagsClearOnlyByStatusThenDataRead) {
  ChipRig r(configFor(Series::E));
  sciOn(r);
  r.feed(0x41);
  EXPECT_EQ(r.rd(SCDR), 0x41);
  EXPECT_TRUE(r.rd(SCSR) & sci::RDRF) << "a data read alone does not clear RDRF";
  EXPECT_EQ(r.rd(SCDR), 0x41);
  EXPECT_FALSE(r.rd(SCSR) & sci::RDRF);

  // A second character before the first was read: overrun, first one kept.
  r.feed(0x01);
  r.feed(0x02);
  EXPECT_EQ(r.rd(SCSR) & (sci::RDRF | sci::OR), sci::RDRF | sci::OR);
  EXPECT_EQ(r.rd(SCDR), 0x01);
  EXPECT_EQ(r.rd(SCSR) & (sci::RDRF | sci::OR), 0);

  // Idle line: one character time of silence after a character.
  r.feed(0x03);
  EXPECT_FALSE(r.rd(SCSR) & sci::IDLE);
  r.run(1.5 * r.charTime());
  EXPECT_TRUE(r.rd(SCSR) & sci::IDLE);
  r.rd(SCDR);
  r.run(3 * r.charTime());
  EXPECT_FALSE(r.rd(SCSR) & sci::IDLE) << "IDLE comes again only after another character";
}

TEST(ChipSci, TransmitNeedsStatusReadFirstAndSetsTcAfterTheFrame) {
  ChipRig r(configFor(Series::E));
  sciOn(r);
  r.wr(SCDR, 0x55);  // no SCSR read before: TDRE stays set, nothing goes out
  r.run(2 * r.charTime());
  EXPECT_TRUE(r.sent.empty());

  ASSERT_TRUE(r.rd(SCSR) & sci::TDRE);
  r.wr(SCDR, 0x66);
  EXPECT_EQ(r.sent, Bytes{0x66});
  EXPECT_EQ(r.rd(SCSR) & (sci::TDRE | sci::TC), sci::TDRE) << "moved to the shifter, frame on the wire";
  r.run(0.5 * r.charTime());
  EXPECT_FALSE(r.rd(SCSR) & sci::TC);
  r.run(0.6 * r.charTime());
  EXPECT_TRUE(r.rd(SCSR) & sci::TC);

  // Break: characters of zeros for as long as SBK stays set.
  r.wr(SCCR2, sci::TE | sci::RE | sci::SBK);
  r.run(5 * r.charTime());
  EXPECT_GE(r.breaks, 4);
  r.wr(SCCR2, sci::TE | sci::RE);
  const int n = r.breaks;
  r.run(5 * r.charTime());
  EXPECT_LE(r.breaks, n + 1);
}

// ------------------------------------------------------------------ EEPROM

namespace {

// The documented sequence: latch, write, pulse for `hold`, all off.
void program(ChipRig& r, std::uint16_t a, std::uint8_t v, std::uint8_t mode, double hold) {
  r.wr(PPROG, pprog::EELAT | mode);
  r.wr(a, v);
  r.wr(PPROG, pprog::EELAT | pprog::EPGM | mode);
  r.run(hold);
  r.wr(PPROG, 0);
}

}  // namespace

TEST(ChipEeprom, ProgrammingAndEraseRules) {
  ChipRig r(configFor(Series::E));
  r.wr(BPROT, 0);  // within 64 cycles of reset
  for (unsigned i = 0; i < kEepromSize; ++i) r.chip.poke(static_cast<std::uint16_t>(kEepromBase + i), 0xF0);

  program(r, 0xB600, 0x3C, 0, 0.0101);
  EXPECT_EQ(r.rd(0xB600), 0x30) << "programming only clears bits";
  program(r, 0xB601, 0x00, 0, 0.009);
  EXPECT_EQ(r.rd(0xB601), 0xF0) << "a pulse cut short changes nothing";

  r.wr(0xB602, 0x00);  // plain store
  r.wr(PPROG, pprog::EELAT | pprog::EPGM);  // EPGM in the same write as the latch
  r.wr(0xB602, 0x00);
  r.run(0.011);
  r.wr(PPROG, 0);
  EXPECT_EQ(r.rd(0xB602), 0xF0);

  program(r, 0xB623, 0x00, pprog::ERASE | pprog::BYTE, 0.0101);
  EXPECT_EQ(r.rd(0xB623), 0xFF);
  EXPECT_EQ(r.rd(0xB622), 0xF0);
  program(r, 0xB645, 0x00, pprog::ERASE | pprog::ROW, 0.0101);
  for (std::uint16_t a = 0xB640; a < 0xB650; ++a) EXPECT_EQ(r.rd(a), 0xFF) << std::hex << a;
  EXPECT_EQ(r.rd(0xB650), 0xF0);
  EXPECT_EQ(r.rd(0xB63F), 0xF0);
  program(r, 0xB7FF, 0x00, pprog::ERASE, 0.0101);
  for (unsigned i = 0; i < kEepromSize; ++i) ASSERT_EQ(r.chip.eepromByte(i), 0xFF) << i;
}

TEST(ChipEeprom, BprotLowersOnlyEarlyInNormalModes) {
  ChipRig r(configFor(Series::E));
  r.run(0.001);
  r.wr(BPROT, 0);
  EXPECT_EQ(r.rd(BPROT), 0x1F);
  program(r, 0xB600, 0x00, 0, 0.011);
  EXPECT_EQ(r.rd(0xB600), 0xFF) << "protected block";

  r.reset(Mode::SingleChip);
  r.wr(BPROT, 0x08);  // early: blocks 0-2 open, 3 (0xB6E0-) stays protected
  program(r, 0xB6DF, 0x00, 0, 0.011);
  program(r, 0xB6E0, 0x00, 0, 0.011);
  EXPECT_EQ(r.rd(0xB6DF), 0x00);
  EXPECT_EQ(r.rd(0xB6E0), 0xFF);

  r.reset(Mode::SpecialTest);
  r.run(0.001);
  r.wr(BPROT, 0);
  EXPECT_EQ(r.rd(BPROT), 0x00) << "any time in the special modes";
}

TEST(ChipEeprom, ConfigCellProgrammingByModeAndSeries) {
  struct Case {
    Series series;
    Mode mode;
    std::uint8_t bprot;  // written right after reset (E series)
    bool programs;
  } cases[] = {
      {Series::A, Mode::SingleChip, 0, false},  // A series: special modes only
      {Series::A, Mode::SpecialTest, 0, true},
      {Series::E, Mode::SingleChip, 0x00, true},
      {Series::E, Mode::SingleChip, 0x10, false},  // PTCON
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.series == Series::A ? "A " : "E ") << int(c.mode));
    ChipRig r(configFor(c.series));
    r.chip.setConfigCell(0x0F, true);
    r.reset(c.mode);
    r.wr(BPROT, c.bprot);
    program(r, CONFIG, 0x05, 0, 0.011);
    EXPECT_EQ(r.rd(CONFIG), 0x0F) << "the register keeps its reset value";
    EXPECT_EQ(r.chip.configCell(), c.programs ? 0x05 : 0x0F);
    r.reset(c.mode);
    EXPECT_EQ(r.rd(CONFIG), c.programs ? 0x05 : 0x0F) << "latched at reset";
    if (c.programs) {
      r.wr(BPROT, c.bprot);
      program(r, CONFIG, 0x00, pprog::ERASE | pprog::BYTE, 0.011);
      EXPECT_EQ(r.chip.configCell(), 0x0F);
    }
  }
}

TEST(ChipEeprom, EepromAndEpromLeaveTheMapWithTheirConfigBits) {
  ChipConfig c = configFor(Series::E);
  c.hasEprom = true;
  c.configCell = 0x0C;  // EEON and ROMON clear
  ChipRig r(c, Mode::Expanded);
  r.chip.poke(0xB600, 0x11);  // external memory now
  r.chip.poke(0xE000, 0x22);
  r.chip.setConfigCell(0x0F, false);
  r.reset(Mode::Expanded);
  EXPECT_EQ(r.rd(0xB600), 0xFF) << "EEPROM, erased";
  EXPECT_EQ(r.rd(0xE000), 0xFF) << "EPROM, blank";
  EXPECT_EQ(r.chip.externalByte(0xB600), 0x11);

  // EPROM programming through ELAT and EPGM.
  r.wr(PPROG, pprog::ELAT);
  r.wr(0xE000, 0x5A);
  r.wr(PPROG, pprog::ELAT | pprog::EPGM);
  r.run(0.003);
  r.wr(PPROG, 0);
  EXPECT_EQ(r.rd(0xE000), 0x5A);
  r.wr(0xE001, 0x00);
  EXPECT_EQ(r.rd(0xE001), 0xFF) << "plain stores do not program";
}

// ------------------------------------------------------------ INIT, HPRIO

TEST(ChipMap, InitMovesRamAndRegistersEarlyOrInSpecialModes) {
  ChipRig r(configFor(Series::A));
  r.chip.poke(0x0010, 0x77);
  r.wr(INIT, 0x92);  // RAM to 0x9000, registers to 0x2000
  EXPECT_EQ(r.rd(0x9010), 0x77);
  EXPECT_EQ(r.rd(0x203D), 0x92);
  EXPECT_EQ(r.chip.regBase(), 0x2000);
  r.wr(0x203D, 0x01);  // a second write in a normal mode is ignored
  EXPECT_EQ(r.chip.ramBase(), 0x9000);

  r.reset(Mode::SpecialTest);
  r.run(0.001);
  r.wr(INIT, 0x41);
  EXPECT_EQ(r.chip.ramBase(), 0x4000);
  EXPECT_EQ(r.chip.regBase(), 0x1000);
}

TEST(ChipMap, HprioOpensTheBusFromBootstrapOnly) {
  ChipRig r(configFor(Series::E), Mode::Bootstrap);
  EXPECT_EQ(r.chip.mode(), Mode::Bootstrap);
  EXPECT_EQ(r.chip.cpu().vectorPage(), 0xBF);
  EXPECT_EQ(r.rd(0xBFD6) << 8 | r.rd(0xBFD7), 0x00C4) << "SCI pseudo-vector";
  EXPECT_EQ(r.rd(0xBFFE) << 8 | r.rd(0xBFFF), kBootEntry);
  r.wr(0x8000, 0x12);
  EXPECT_EQ(r.rd(0x8000), 0xFF) << "no bus in single-chip bootstrap mode";
  r.wr(HPRIO, static_cast<std::uint8_t>(r.rd(HPRIO) | hprio::MDA));
  EXPECT_EQ(r.chip.mode(), Mode::SpecialTest);
  r.wr(0x8000, 0x12);
  EXPECT_EQ(r.rd(0x8000), 0x12);
  ASSERT_TRUE(r.rd(HPRIO) & hprio::RBOOT);
  r.wr(0xC000, 0x34);
  EXPECT_EQ(r.rd(0xC000), 0x34) << "the boot ROM ends at 0xBFFF; memory above it stays visible";

  r.wr(HPRIO, hprio::MDA);  // SMOD cleared: normal expanded mode, for good
  EXPECT_EQ(r.chip.mode(), Mode::Expanded);
  EXPECT_EQ(r.chip.cpu().vectorPage(), 0xFF);
  r.wr(HPRIO, hprio::SMOD);
  EXPECT_EQ(r.chip.mode(), Mode::Expanded);

  r.reset(Mode::SingleChip);
  r.wr(HPRIO, hprio::MDA);
  EXPECT_EQ(r.chip.mode(), Mode::SingleChip);
}

TEST(ChipPageEeprom, PageWriteWindowAndDataPolling) {
  const double e = 2e6;
  auto us = [&](double t) { return static_cast<std::uint64_t>(t * 1e-6 * e); };
  PageEeprom p(0x8000, e);
  p.write(0x8040, 0x81, us(0));
  p.write(0x8041, 0x02, us(100));
  p.write(0x8080, 0x33, us(200)) /* another page inside the window */;
  p.write(0x8042, 0x83, us(240));  // 140 us after the previous write: still in
  EXPECT_TRUE(p.busy(us(300)));
  const std::uint8_t a = p.read(0x8042, us(400)), b = p.read(0x8042, us(401));
  EXPECT_EQ(a & 0x80, 0x00) << "bit 7 inverted while programming";
  EXPECT_NE(a & 0x40, b & 0x40) << "bit 6 toggles";
  p.write(0x8043, 0x00, us(500));  // ignored while programming
  EXPECT_EQ(p.read(0x8042, us(5500)), 0x83);
  EXPECT_EQ(p.peek(0x8040), 0x81);
  EXPECT_EQ(p.peek(0x8041), 0x02);
  EXPECT_EQ(p.peek(0x8043), 0xFF);
  EXPECT_EQ(p.peek(0x8080), 0xFF);
  EXPECT_FALSE(p.busy(us(5500)));

  // A gap longer than the window ends the page and starts programming: a
  // writer that slow loses the next byte.
  p.write(0x8000, 0x01, us(10000));
  p.write(0x8001, 0x02, us(10200));
  EXPECT_EQ(p.read(0x8000, us(20000)), 0x01);
  EXPECT_EQ(p.read(0x8001, us(20000)), 0xFF);
}

// --------------------------------------------------------------- boot ROM

TEST(ChipBoot, BreakUntilFirstByteWhichSelectsTheRate) {
  for (std::uint8_t first : {std::uint8_t{0xFF}, std::uint8_t{0xC0}}) {
    ChipRig r(configFor(Series::E), Mode::Bootstrap);
    r.run(0.01);
    EXPECT_NEAR(r.chip.sciBaud(), 7812.5, 0.1);
    EXPECT_GE(r.breaks, 5);
    EXPECT_EQ(r.chip.bootPhase(), Chip::BootPhase::WaitFirst);
    r.feed(first);
    r.run(0.001);
    const int breaks = r.breaks;
    r.run(0.01);
    EXPECT_LE(r.breaks, breaks + 1) << "break ends with the first byte";
    EXPECT_EQ(r.chip.bootPhase(), Chip::BootPhase::Download);
    EXPECT_NEAR(r.chip.sciBaud(), first == 0xFF ? 7812.5 : 1201.9, 0.1);
    EXPECT_TRUE(r.sent.empty()) << "the first byte is not echoed";
  }
}

TEST(ChipBoot, DownloadEndsAtSizeOrIdleAndTheProgramRuns) {
  const Bytes echo = chiptest::programImage("echo.bin");
  ASSERT_FALSE(echo.empty());
  for (Series series : {Series::A, Series::E}) {
    SCOPED_TRACE(series == Series::A ? "A series" : "E series");
    ChipRig r(configFor(series), Mode::Bootstrap);
    r.run(0.005);
    r.feed(0xFF);
    Bytes image = echo;
    if (series == Series::A) image.resize(256, 0x00);
    r.feed(image);
    r.run(3 * r.charTime());
    if (series == Series::A) {
      // Exactly 256: started without waiting for the line to go quiet.
      EXPECT_EQ(r.chip.bootPhase(), Chip::BootPhase::None);
    } else {
      EXPECT_EQ(r.chip.bootPhase(), Chip::BootPhase::Download) << "3 idle character times";
      r.run(1.5 * r.charTime());
      EXPECT_EQ(r.chip.bootPhase(), Chip::BootPhase::None);
    }
    EXPECT_EQ(r.chip.bootCount(), image.size());
    EXPECT_EQ(r.sent, image) << "every byte echoed";
    const Registers& regs = r.chip.cpu().registers();
    EXPECT_EQ(regs.sp, series == Series::A ? 0x00FF : 0x01FF);
    EXPECT_EQ(r.chip.mode(), Mode::Bootstrap);
    r.sent.clear();
    r.run(0.001);
    r.feed(0x30);  // now at the program's 9600
    r.run(2 * r.charTime());
    EXPECT_EQ(r.sent, Bytes{0xCF});
  }
}

TEST(ChipBoot, InterruptsReachThePseudoVectorsInRam) {
  const Bytes image = chiptest::programImage("irqecho.bin");
  ASSERT_FALSE(image.empty());
  ChipRig r(configFor(Series::E), Mode::Bootstrap);
  r.run(0.005);
  r.feed(0xFF);
  r.feed(image);
  r.run(0.01);
  ASSERT_EQ(r.chip.bootPhase(), Chip::BootPhase::None);
  r.sent.clear();
  r.feed(Bytes{0x30, 0x0F});
  r.run(2 * r.charTime());
  EXPECT_EQ(r.sent, (Bytes{0xCF, 0xF0}));
  EXPECT_EQ(r.chip.cpu().state(), RunState::Waiting) << "back asleep in WAI";
}

TEST(ChipBoot, SecurityErasesEepromBeforeTheDownload) {
  ChipConfig c = configFor(Series::E);
  c.configCell = 0x05;  // NOSEC = 0
  ChipRig r(c);
  r.chip.poke(0xB600, 0x12);
  r.chip.poke(0x0040, 0x34);
  r.reset(Mode::Bootstrap);
  r.run(0.002);
  EXPECT_EQ(r.chip.eepromByte(0), 0xFF);
  EXPECT_EQ(r.chip.peek(0x0040), 0xFF);
  EXPECT_EQ(r.chip.configCell(), 0x0F);
}

TEST(ChipRun, ParkedOnlyInBranchToItself) {
  ChipRig r(configFor(Series::E));  // the rig parks the CPU in "bra ." at 0x0000
  r.run(0.001);
  EXPECT_TRUE(r.chip.parked());
  // "brclr *0x2E,#0x20,." waits for a bit: a program still at work.
  const Bytes wait{0x13, 0x2E, 0x20, 0xFC};
  for (std::size_t i = 0; i < wait.size(); ++i) r.chip.poke(static_cast<std::uint16_t>(i), wait[i]);
  r.chip.poke(0x2E, 0x00);
  r.chip.cpu().registers().pc = 0;
  r.run(0.001);
  EXPECT_EQ(r.chip.cpu().registers().pc, 0);
  EXPECT_FALSE(r.chip.parked());
}

TEST(ChipTimer, CountsAtThePrescaledRateAndFlagsCompares) {
  ChipRig r(configFor(Series::E));
  r.wr(0x1024, 0x01);  // TMSK2 PR = 01: E / 4, within 64 cycles of reset
  const auto tcnt = [&] { return static_cast<unsigned>(r.rd(0x100E) << 8 | r.rd(0x100F)); };
  const unsigned t0 = tcnt();
  r.run(0.004);  // 8000 E cycles
  EXPECT_NEAR(static_cast<int>(tcnt() - t0), 2000, 3);
  r.wr(0x1024, 0x00);  // too late now: stays E / 4
  EXPECT_EQ(r.rd(0x1024) & 3, 1);

  const unsigned target = (tcnt() + 100) & 0xFFFF;
  r.wr(0x1016, static_cast<std::uint8_t>(target >> 8));  // TOC1
  r.wr(0x1017, static_cast<std::uint8_t>(target));
  r.run(0.0001);
  EXPECT_FALSE(r.rd(0x1023) & 0x80);
  r.run(0.0002);
  EXPECT_TRUE(r.rd(0x1023) & 0x80);
  r.wr(0x1023, 0x7F);  // writing 0 leaves a flag
  EXPECT_TRUE(r.rd(0x1023) & 0x80);
  r.wr(0x1023, 0x80);  // writing 1 clears it
  EXPECT_FALSE(r.rd(0x1023) & 0x80);

  r.run(0.140);  // 35000 counts: the count wraps once at least
  EXPECT_TRUE(r.rd(0x1025) & 0x80) << "TOF";
}

TEST(ChipRun, CopResetsAProgramThatDoesNotServiceIt) {
  ChipConfig c = configFor(Series::E);
  c.configCell = 0x0B;  // NOCOP = 0: watchdog on
  ChipRig r(c, Mode::Expanded);
  r.chip.poke(0xFFFA, 0x12);  // COP failure vector
  r.chip.poke(0xFFFB, 0x34);
  r.chip.poke(0x1234, 0x20);  // bra .
  r.chip.poke(0x1235, 0xFE);
  for (int i = 0; i < 4; ++i) {  // serviced every 10 ms: no reset
    r.run(0.010);
    r.wr(0x103A, 0x55);
    r.wr(0x103A, 0xAA);
  }
  EXPECT_EQ(r.chip.cpu().registers().pc, 0x0000);
  r.run(0.017);  // 2^15 E cycles: 16.4 ms
  EXPECT_EQ(r.chip.cpu().registers().pc, 0x1234);

  r.reset(Mode::SpecialTest);  // the special modes keep COP resets off
  r.run(0.05);
  EXPECT_EQ(r.chip.cpu().registers().pc, 0x0000);
}

// A program that waits (a loop polling a flag, "bra .", WAI) is not stepped
// through pass by pass: time jumps to just before the next event. The result
// must be the one stepping gives, to the cycle: same registers, memory and
// output, with characters arriving at the same cycles.
TEST(ChipRun, WaitingIsSkippedExactlyAsIfStepped) {
  const uint8_t tof = vectorOffset(Interrupt::TimerOverflow);
  struct Case {
    const char* name;
    Mode mode;
    Bytes program;  // at 0x0000
    std::vector<std::pair<std::uint16_t, std::uint8_t>> pokes;
    std::vector<std::pair<std::uint64_t, std::uint8_t>> received;  // at cycle, byte
    std::uint64_t end;
    std::pair<std::uint16_t, Bytes> result;  // what the program leaves in RAM (erased: 0xFF)
    std::uint8_t config = 0x0F;
  };
  const std::vector<Case> cases = {
      {"timer flag: TOC2 5000 counts on, TCNT stored",
       Mode::SingleChip,
       {0xFC, 0x10, 0x0E, 0xC3, 0x13, 0x88, 0xFD, 0x10, 0x18,  // ldd TCNT; addd #5000; std TOC2
        0x86, 0x40, 0xB7, 0x10, 0x23,                          // ldaa #OC2F; staa TFLG1
        0xB6, 0x10, 0x23, 0x85, 0x40, 0x27, 0xF9,              // 1: ldaa TFLG1; bita #OC2F; beq 1b
        0xFC, 0x10, 0x0E, 0xDD, 0x80, 0x20, 0xFE},             // ldd TCNT; std 0x80; bra .
       {},
       {},
       40000,
       {0x80, {0x13, 0x97}}},  // the count just past TOC2
      {"SCI: brclr on RDRF, each byte counted and kept",
       Mode::SingleChip,
       {0x86, 0x0C, 0xB7, 0x10, 0x2D,  // ldaa #TE|RE; staa SCCR2
        0xCE, 0x10, 0x00,              // ldx #0x1000
        0x1F, 0x2E, 0x20, 0xFC,        // 1: brclr SCSR,x,#RDRF,1b
        0xA6, 0x2F, 0x97, 0x81,        // ldaa SCDR,x; staa 0x81
        0x7C, 0x00, 0x82,              // inc 0x82
        0x20, 0xF3},                   // bra 1b
       {},
       {{30011, 0x41}, {95000, 0x42}, {95001, 0x43}, {200003, 0x44}},
       260000,
       {0x81, {0x44, 0x02}}},  // three counted from 0xFF: 0x43 came while 0x42 waited (overrun)
      {"WAI woken by the timer overflow, counted in the handler",
       Mode::SpecialTest,
       {0x86, 0x80, 0xB7, 0x10, 0x24,  // ldaa #TOI; staa TMSK2
        0x0E, 0x3E, 0x20, 0xFD,        // cli; 1: wai; bra 1b
        0x7C, 0x00, 0x80,              // isr: inc 0x80
        0x86, 0x80, 0xB7, 0x10, 0x25,  // ldaa #TOF; staa TFLG2
        0x3B},                         // rti
       {{static_cast<std::uint16_t>(0xBF00 | tof), 0x00}, {static_cast<std::uint16_t>(0xBF01 | tof), 0x09}},
       {},
       300000,
       {0x80, {0x03}}},  // four overflows (one every 65536 cycles) counted from 0xFF
      {"parked with the watchdog on: each COP reset counted",
       Mode::Expanded,
       {0x20, 0xFE,                                        // bra .
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,   // nop ...
        0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
        0x7C, 0x00, 0x80, 0x20, 0xFE},                     // 0x10: inc 0x80; bra .
       {{0xFFFA, 0x00}, {0xFFFB, 0x10}},
       {},
       200000,
       {0x80, {0x05}},  // six resets, one every 2^15 cycles
       0x0B},           // NOCOP = 0
  };
  struct Outcome {
    Registers registers;
    std::uint64_t cycles;
    Bytes ram;
    std::uint64_t stepped;  // cycles the CPU was stepped through
  };
  auto runCase = [](const Case& c, bool skipping) {
    ChipConfig config = configFor(Series::E);
    config.configCell = c.config;
    ChipRig r(config, c.mode);
    for (std::size_t i = 0; i < c.program.size(); ++i) r.chip.poke(static_cast<std::uint16_t>(i), c.program[i]);
    for (const auto& [a, v] : c.pokes) r.chip.poke(a, v);
    r.chip.cpu().registers().pc = 0;
    auto runTo = [&](std::uint64_t cycle) {
      if (skipping) r.chip.runUntil(cycle);
      else
        while (r.chip.cycles() < cycle && r.chip.step() != 0) {
        }
    };
    for (const auto& [at, byte] : c.received) {
      runTo(at);
      r.chip.receive(byte);
    }
    runTo(c.end);
    Outcome o{r.chip.cpu().registers(), r.chip.cycles(), {}, r.chip.cpu().cycles()};
    for (std::uint16_t a = 0; a < 0x100; ++a) o.ram.push_back(r.chip.peek(a));
    return o;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome stepped = runCase(c, false), skipped = runCase(c, true);
    EXPECT_EQ(skipped.registers, stepped.registers);
    EXPECT_EQ(skipped.cycles, stepped.cycles);
    EXPECT_EQ(skipped.ram, stepped.ram);
    const auto& [at, expected] = c.result;
    EXPECT_EQ(Bytes(stepped.ram.begin() + at, stepped.ram.begin() + at + std::ptrdiff_t(expected.size())), expected);
    EXPECT_LT(skipped.stepped * 10, stepped.stepped) << "the waits were skipped";
  }
}

// The board runs the chip in short slices. A flag that sets late in the
// passes that would prove a loop quiet (after the pass read it) must end the
// wait at once, whatever the slice: the result is the stepped one.
TEST(ChipRun, FlagSetDuringTheProvingPassesEndsTheWait) {
  const Bytes program = {0xFC, 0x10, 0x0E, 0xC3, 0x13, 0x88, 0xFD, 0x10, 0x18,  // ldd TCNT; addd #5000; std TOC2
                         0x86, 0x40, 0xB7, 0x10, 0x23,                          // ldaa #OC2F; staa TFLG1
                         0xB6, 0x10, 0x23, 0x85, 0x40, 0x27, 0xF9,              // 1: ldaa TFLG1; bita #OC2F; beq 1b
                         0xFC, 0x10, 0x0E, 0xDD, 0x80, 0x20, 0xFE};             // ldd TCNT; std 0x80; bra .
  for (std::uint64_t slice = 1; slice <= 64; ++slice) {
    SCOPED_TRACE(slice);
    ChipRig r(configFor(Series::E));
    for (std::size_t i = 0; i < program.size(); ++i) r.chip.poke(static_cast<std::uint16_t>(i), program[i]);
    r.chip.cpu().registers().pc = 0;
    while (r.chip.cycles() < 6000) r.chip.runUntil(r.chip.cycles() + slice);
    EXPECT_EQ(r.chip.peek(0x80), 0x13);
    EXPECT_EQ(r.chip.peek(0x81), 0x97);  // the count just past TOC2, as stepping leaves it
  }
}
