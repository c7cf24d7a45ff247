// Interrupts, SWI, WAI, STOP, the illegal-opcode trap, reset and the opcode map.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "CaseTable.h"
#include "TestBus.h"
#include "sim/hc11/Cpu.h"

namespace hc11test {
namespace {

using hc11::Interrupt;
using hc11::RunState;
namespace ccr = hc11::ccr;

// Every vector of the page points to its own handler: 0x8000 + offset * 0x10.
constexpr std::uint16_t handlerFor(std::uint8_t vectorLow) { return static_cast<std::uint16_t>(0x8000 + vectorLow * 0x10); }
constexpr std::uint16_t handlerFor(Interrupt i) { return handlerFor(hc11::vectorOffset(i)); }

class Hc11Interrupts : public ::testing::Test {
 protected:
  void SetUp() override { fillVectors(0xFF); }

  void fillVectors(std::uint8_t page) {
    for (unsigned low = 0xD6; low <= 0xFE; low += 2)
      bus.poke16(static_cast<std::uint16_t>(page << 8 | low), handlerFor(static_cast<std::uint8_t>(low)));
  }
  void load(std::initializer_list<std::uint8_t> code, std::uint8_t flags) {
    bus.poke(0xC000, code);
    auto& r = cpu.registers();
    r.a = 0x11;
    r.b = 0x22;
    r.x = 0x3344;
    r.y = 0x5566;
    r.sp = 0x01FF;
    r.pc = 0xC000;
    r.ccr = flags;
  }
  // The nine bytes below SP+1 as the CPU stacked them.
  std::string frame() const {
    std::ostringstream s;
    s << std::hex;
    for (std::uint16_t a = cpu.registers().sp + 1; a < cpu.registers().sp + 10; ++a)
      s << (bus.mem[a] < 16 ? "0" : "") << int(bus.mem[a]);
    return s.str();
  }

  RamBus bus;
  hc11::Cpu<RamBus> cpu{bus};
};

TEST_F(Hc11Interrupts, SwiStacksEveryRegisterAndRtiRestoresThem) {
  load({0x3F}, ccr::S | ccr::X | ccr::C);
  bus.poke(handlerFor(hc11::kVectorSwi), {0x3B});
  const hc11::Registers before = cpu.registers();

  EXPECT_EQ(cpu.step(), 14u);
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc11::kVectorSwi));
  EXPECT_EQ(cpu.registers().sp, 0x01F6);
  // CCR, B, A, X, Y, return address (after the SWI).
  EXPECT_EQ(frame(), "c1221133445566c001");
  EXPECT_EQ(cpu.registers().ccr, ccr::S | ccr::X | ccr::I | ccr::C);  // I set, X untouched

  EXPECT_EQ(cpu.step(), 12u);
  hc11::Registers expected = before;
  expected.pc = 0xC001;
  EXPECT_EQ(describe(cpu.registers()), describe(expected));
  EXPECT_TRUE(bus.taken.empty());  // SWI is not a request line
}

TEST_F(Hc11Interrupts, MaskableRequestWaitsForIAndOneInstructionAfterCli) {
  load({0x01, 0x0E, 0x01, 0x01}, ccr::S | ccr::X | ccr::I);  // NOP CLI NOP NOP
  cpu.setRequest(Interrupt::Irq, true);

  EXPECT_EQ(cpu.step(), 2u);  // NOP: masked
  EXPECT_EQ(cpu.step(), 2u);  // CLI
  EXPECT_EQ(cpu.step(), 2u);  // the instruction after CLI always runs
  EXPECT_EQ(cpu.registers().pc, 0xC003);
  EXPECT_TRUE(bus.taken.empty());

  EXPECT_EQ(cpu.step(), hc11::kInterruptEntryCycles);
  EXPECT_EQ(cpu.registers().pc, handlerFor(Interrupt::Irq));
  EXPECT_EQ(frame(), "c0221133445566c003");  // CCR as it was (I clear), return to the pending NOP
  EXPECT_EQ(cpu.registers().ccr, ccr::X | ccr::I | ccr::S);
  EXPECT_EQ(bus.taken, std::vector<Interrupt>{Interrupt::Irq});
}

TEST_F(Hc11Interrupts, XirqIgnoresIButWaitsForXAndMasksBoth) {
  // LDAA #$10 ; TAP (clears X, keeps I) ; NOP ; NOP
  load({0x86, 0x10, 0x06, 0x01, 0x01}, ccr::S | ccr::X | ccr::I);
  cpu.setRequest(Interrupt::Xirq, true);
  cpu.setRequest(Interrupt::Irq, true);

  cpu.step();  // LDAA: X still set
  cpu.step();  // TAP
  EXPECT_EQ(cpu.registers().ccr & ccr::X, 0);
  cpu.step();  // one instruction after unmasking
  EXPECT_EQ(cpu.registers().pc, 0xC004);
  EXPECT_EQ(cpu.step(), hc11::kInterruptEntryCycles);
  EXPECT_EQ(cpu.registers().pc, handlerFor(Interrupt::Xirq));
  EXPECT_EQ(cpu.registers().ccr & (ccr::X | ccr::I), ccr::X | ccr::I);
  EXPECT_EQ(bus.mem[cpu.registers().sp + 1] & ccr::X, 0);  // stacked CCR still has X clear
  EXPECT_EQ(bus.taken, std::vector<Interrupt>{Interrupt::Xirq});
}

TEST_F(Hc11Interrupts, PriorityPicksTheWinner) {
  struct Row {
    std::vector<Interrupt> pending;
    Interrupt promoted;
    std::uint8_t flags;
    Interrupt expected;
  };
  const Row rows[] = {
      {{Interrupt::Sci, Interrupt::RealTime, Interrupt::Tic1}, Interrupt::Irq, 0, Interrupt::RealTime},
      {{Interrupt::Sci, Interrupt::Spi}, Interrupt::Irq, 0, Interrupt::Spi},
      {{Interrupt::RealTime, Interrupt::Irq}, Interrupt::Irq, 0, Interrupt::Irq},
      {{Interrupt::Toc5, Interrupt::Toc4}, Interrupt::Irq, 0, Interrupt::Toc4},
      {{Interrupt::Sci, Interrupt::RealTime}, Interrupt::Sci, 0, Interrupt::Sci},
      {{Interrupt::RealTime, Interrupt::Toc2}, Interrupt::Sci, 0, Interrupt::RealTime},
      {{Interrupt::Xirq, Interrupt::Irq, Interrupt::Sci}, Interrupt::Sci, 0, Interrupt::Xirq},
      {{Interrupt::Xirq, Interrupt::Sci}, Interrupt::Irq, ccr::X, Interrupt::Sci},
      {{Interrupt::Xirq, Interrupt::Sci}, Interrupt::Irq, ccr::I, Interrupt::Xirq},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.expected));
    RamBus b;
    hc11::Cpu<RamBus> c(b);
    b.poke16(0xFF00 | hc11::vectorOffset(row.expected), 0x4000);
    c.registers().ccr = row.flags;
    c.registers().sp = 0x01FF;
    c.setHighestPriority(row.promoted);
    for (Interrupt i : row.pending) c.setRequest(i, true);
    c.step();
    EXPECT_EQ(c.registers().pc, 0x4000);
    EXPECT_EQ(b.taken, std::vector<Interrupt>{row.expected});
  }
}

TEST_F(Hc11Interrupts, WaiStacksOnceAndWakesOnlyOnAnUnmaskedRequest) {
  load({0x3E}, ccr::I);  // WAI with I set, X clear
  EXPECT_EQ(cpu.step(), 12u);  // opcode fetch and stacking
  EXPECT_EQ(cpu.state(), RunState::Waiting);
  EXPECT_EQ(frame(), "10221133445566c001");

  cpu.setRequest(Interrupt::Irq, true);  // masked by I: keeps waiting, clocks run
  EXPECT_EQ(cpu.step(), 1u);
  EXPECT_EQ(cpu.step(), 1u);
  EXPECT_EQ(cpu.state(), RunState::Waiting);

  cpu.setRequest(Interrupt::Xirq, true);
  EXPECT_EQ(cpu.step(), 2u);  // the vector fetch
  EXPECT_EQ(cpu.state(), RunState::Running);
  EXPECT_EQ(cpu.registers().pc, handlerFor(Interrupt::Xirq));
  EXPECT_EQ(cpu.registers().sp, 0x01F6);  // no second frame
  EXPECT_EQ(cpu.registers().ccr, ccr::X | ccr::I);
  // WAI and the interrupt that ends it: 14 + n cycles for n cycles of waiting.
  EXPECT_EQ(bus.ticked, 14u + 2);
}

TEST_F(Hc11Interrupts, StopHaltsTimeUntilAPinWakesIt) {
  load({0xCF, 0x01}, ccr::X | ccr::I);  // STOP (S clear) ; NOP
  EXPECT_EQ(cpu.step(), 2u);
  EXPECT_EQ(cpu.state(), RunState::Stopped);
  EXPECT_EQ(cpu.step(), 0u);
  EXPECT_EQ(cpu.run(1000), 0u);

  cpu.setRequest(Interrupt::Irq, true);  // masked: cannot wake
  cpu.setRequest(Interrupt::RealTime, true);
  EXPECT_EQ(cpu.step(), 0u);
  EXPECT_EQ(bus.ticked, 2u);

  // XIRQ wakes even while masked by X, and execution continues after STOP.
  cpu.setRequest(Interrupt::Xirq, true);
  EXPECT_EQ(cpu.step(), hc11::kStopRecoveryCycles);
  EXPECT_EQ(cpu.state(), RunState::Running);
  EXPECT_EQ(cpu.registers().pc, 0xC001);
  EXPECT_EQ(cpu.registers().sp, 0x01FF);
  cpu.setRequest(Interrupt::Xirq, false);
  EXPECT_EQ(cpu.step(), 2u);  // the NOP
}

TEST_F(Hc11Interrupts, StopEndsWithTheUnmaskedIrq) {
  load({0xCF, 0x01}, ccr::X);
  cpu.setStopRecoveryCycles(4);
  cpu.step();
  ASSERT_EQ(cpu.state(), RunState::Stopped);
  cpu.setRequest(Interrupt::Irq, true);
  EXPECT_EQ(cpu.step(), 4u);
  EXPECT_EQ(cpu.step(), hc11::kInterruptEntryCycles);
  EXPECT_EQ(cpu.registers().pc, handlerFor(Interrupt::Irq));
  EXPECT_EQ(bus.peek16(cpu.registers().sp + 8), 0xC001);
}

TEST_F(Hc11Interrupts, IllegalOpcodeStacksTheAddressOfItsFirstByte) {
  const char* sequences[] = {"00", "41", "87", "C7", "18 00", "18 86", "1A 86", "1A 08", "CD 86", "CD 18"};
  for (const char* seq : sequences) {
    SCOPED_TRACE(seq);
    RamBus b;
    hc11::Cpu<RamBus> c(b);
    const auto bytes = hexBytes(seq);
    for (std::size_t i = 0; i < bytes.size(); ++i) b.mem[0xC000 + i] = bytes[i];
    b.poke16(0xFFF8, 0x9000);
    c.registers().pc = 0xC000;
    c.registers().sp = 0x01FF;
    c.registers().ccr = 0;
    EXPECT_EQ(c.step(), hc11::kIllegalOpcodeCycles);
    EXPECT_EQ(c.registers().pc, 0x9000);
    EXPECT_EQ(c.registers().sp, 0x01F6);
    EXPECT_EQ(b.peek16(0x01FE), 0xC000);
    EXPECT_EQ(c.registers().ccr, ccr::I);
  }
}

// Which opcodes exist, found by executing each one (operands all zero) and
// seeing whether it traps; compared with the opcode map.
TEST_F(Hc11Interrupts, OpcodeMapMatchesTheTrapBehaviour) {
  auto traps = [](std::initializer_list<std::uint8_t> prefix, std::uint8_t op) {
    RamBus b;
    hc11::Cpu<RamBus> c(b);
    std::uint16_t a = 0xC000;
    for (std::uint8_t p : prefix) b.mem[a++] = p;
    b.mem[a] = op;
    b.poke16(0xFFF8, 0x9ABC);
    c.registers().pc = 0xC000;
    c.registers().sp = 0x01FF;
    c.registers().ccr = ccr::S | ccr::X;
    c.step();
    return c.registers().pc == 0x9ABC && b.peek16(0x01FE) == 0xC000;
  };
  auto legalSet = [](const char* list) {
    std::set<int> s;
    std::istringstream in(list);
    std::string tok;
    while (in >> tok) {
      const auto dash = tok.find('-');
      const int lo = std::stoi(tok.substr(0, dash), nullptr, 16);
      const int hi = dash == std::string::npos ? lo : std::stoi(tok.substr(dash + 1), nullptr, 16);
      for (int v = lo; v <= hi; ++v) s.insert(v);
    }
    return s;
  };
  // Page 1 minus its holes and TEST (a test-mode-only opcode, trapped here);
  // the three prebytes are tested through their pages.
  std::set<int> page1 = legalSet("01-FF");
  for (int op : {0x41, 0x42, 0x45, 0x4B, 0x4E, 0x51, 0x52, 0x55, 0x5B, 0x5E, 0x61, 0x62, 0x65, 0x6B, 0x71,
                 0x72, 0x75, 0x7B, 0x87, 0xC7})
    page1.erase(op);
  const std::set<int> page2 = legalSet(
      "08 09 1C-1F 30 35 38 3A 3C 60 63 64 66-6A 6C-6F 8C 8F 9C A0-AF BC CE DE DF E0-EF FE FF");
  const std::set<int> page3 = legalSet("83 93 A3 AC B3 EE EF");
  const std::set<int> page4 = legalSet("A3 AC EE EF");

  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(op);
    const auto o = static_cast<std::uint8_t>(op);
    if (op != 0x18 && op != 0x1A && op != 0xCD) {
      EXPECT_EQ(!traps({}, o), page1.count(op) == 1) << "page 1";
    }
    EXPECT_EQ(!traps({0x18}, o), page2.count(op) == 1) << "page 2";
    EXPECT_EQ(!traps({0x1A}, o), page3.count(op) == 1) << "page 3";
    EXPECT_EQ(!traps({0xCD}, o), page4.count(op) == 1) << "page 4";
  }
}

TEST_F(Hc11Interrupts, ResetAndVectorPage) {
  bus.poke16(0xFFFE, 0xE000);
  bus.poke16(0xFFFA, 0xE100);
  bus.poke16(0xFFFC, 0xE200);
  cpu.registers().ccr = 0;
  cpu.reset();
  EXPECT_EQ(cpu.registers().pc, 0xE000);
  EXPECT_EQ(cpu.registers().ccr, ccr::S | ccr::X | ccr::I);
  cpu.reset(hc11::ResetKind::Cop);
  EXPECT_EQ(cpu.registers().pc, 0xE100);
  cpu.reset(hc11::ResetKind::ClockMonitor);
  EXPECT_EQ(cpu.registers().pc, 0xE200);

  // Boot-ROM style vectors at 0xBFxx, also for interrupts; reset leaves WAI.
  fillVectors(0xBF);
  bus.poke16(0xBFFE, 0xBF40);
  bus.poke(0xBF40, {0x0E, 0x3E});  // CLI ; WAI
  cpu.setVectorPage(0xBF);
  cpu.reset();
  EXPECT_EQ(cpu.registers().pc, 0xBF40);
  cpu.registers().sp = 0x00FF;
  cpu.step();
  cpu.step();
  ASSERT_EQ(cpu.state(), RunState::Waiting);
  cpu.setRequest(Interrupt::Sci, true);
  cpu.step();
  EXPECT_EQ(cpu.registers().pc, handlerFor(Interrupt::Sci));
  cpu.step();
  cpu.reset();
  EXPECT_EQ(cpu.state(), RunState::Running);
}

TEST_F(Hc11Interrupts, RunCountsCyclesAndTicksTheBus) {
  load({0x01, 0x20, 0xFD}, ccr::S | ccr::X | ccr::I);  // NOP ; BRA back to the NOP: 5 cycles a round
  EXPECT_EQ(cpu.run(100), 100u);
  EXPECT_EQ(cpu.run(1), 2u);  // whole instructions only
  EXPECT_EQ(cpu.cycles(), 102u);
  EXPECT_EQ(bus.ticked, 102u);
}

// The virtual-bus flavour compiled into the library reaches the optional hooks.
TEST(Hc11DynamicBus, CallsTheVirtualHooks) {
  struct VirtualBus : hc11::Bus {
    std::uint8_t read(std::uint16_t a) override { return mem[a]; }
    void write(std::uint16_t a, std::uint8_t v) override { mem[a] = v; }
    void tick(unsigned n) override { ticked += n; }
    void interruptTaken(Interrupt i) override { taken.push_back(i); }
    std::array<std::uint8_t, 0x10000> mem{};
    unsigned ticked = 0;
    std::vector<Interrupt> taken;
  } bus;
  hc11::DynamicCpu cpu(bus);
  bus.mem[0xFFF0] = 0x12;
  bus.mem[0xFFF1] = 0x34;
  cpu.registers().ccr = 0;
  cpu.registers().sp = 0x01FF;
  cpu.setRequest(Interrupt::RealTime, true);
  EXPECT_EQ(cpu.step(), hc11::kInterruptEntryCycles);
  EXPECT_EQ(cpu.registers().pc, 0x1234);
  EXPECT_EQ(bus.ticked, hc11::kInterruptEntryCycles);
  EXPECT_EQ(bus.taken, std::vector<Interrupt>{Interrupt::RealTime});
}

}  // namespace
}  // namespace hc11test
