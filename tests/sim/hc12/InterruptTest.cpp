// Interrupts, SWI, TRAP, WAI, STOP, BGND, the encodings the core refuses,
// reset and the opcode map.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "CaseTable.h"
#include "TestBus.h"
#include "sim/hc12/Cpu.h"

namespace hc12test {
namespace {

using hc12::RunState;
namespace ccr = hc12::ccr;

constexpr std::uint16_t kRti = 0xFFF0;  // a device vector (the A4's real-time interrupt)

// Every vector points to its own handler: 0x8000 + (vector & 0xFF) * 0x10.
constexpr std::uint16_t handlerFor(std::uint16_t vector) {
  return static_cast<std::uint16_t>(0x8000 + (vector & 0xFF) * 0x10);
}

class Hc12Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    for (unsigned v = hc12::kVectorFirst; v <= 0xFFFE; v += 2)
      bus.poke16(static_cast<std::uint16_t>(v), handlerFor(static_cast<std::uint16_t>(v)));
  }
  void load(std::initializer_list<std::uint8_t> code, std::uint8_t flags) {
    bus.poke(0xC000, code);
    auto& r = cpu.registers();
    r.a = 0x11;
    r.b = 0x22;
    r.x = 0x3344;
    r.y = 0x5566;
    r.sp = 0x1000;
    r.pc = 0xC000;
    r.ccr = flags;
  }
  // The nine bytes from SP up, as the CPU stacked them.
  std::string frame() const {
    std::ostringstream s;
    s << std::hex;
    for (std::uint16_t a = cpu.registers().sp; a < cpu.registers().sp + 9; ++a)
      s << (bus.mem[a] < 16 ? "0" : "") << int(bus.mem[a]);
    return s.str();
  }

  RamBus bus;
  hc12::Cpu<RamBus> cpu{bus};
};

TEST_F(Hc12Interrupts, SwiStacksEveryRegisterAndRtiRestoresThem) {
  load({0x3F}, ccr::S | ccr::X | ccr::C);
  bus.poke(handlerFor(hc12::kVectorSwi), {0x0B});
  const hc12::Registers before = cpu.registers();

  EXPECT_EQ(cpu.step(), 9u);
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc12::kVectorSwi));
  EXPECT_EQ(cpu.registers().sp, 0x0FF7);
  // CCR, B, A, X, Y, return address (after the SWI).
  EXPECT_EQ(frame(), "c1221133445566c001");
  EXPECT_EQ(cpu.registers().ccr, ccr::S | ccr::X | ccr::I | ccr::C);  // I set, X untouched

  EXPECT_EQ(cpu.step(), 8u);
  hc12::Registers expected = before;
  expected.pc = 0xC001;
  EXPECT_EQ(describe(cpu.registers(), 0), describe(expected, 0));
  EXPECT_TRUE(bus.taken.empty());  // SWI is not a request line
}

TEST_F(Hc12Interrupts, MaskableRequestWaitsForIAndOneInstructionAfterCli) {
  load({0xA7, 0x10, 0xEF, 0xA7, 0xA7}, ccr::S | ccr::X | ccr::I);  // NOP CLI NOP NOP
  cpu.setRequest(hc12::kVectorIrq, true);

  EXPECT_EQ(cpu.step(), 1u);  // NOP: masked
  EXPECT_EQ(cpu.step(), 1u);  // CLI
  EXPECT_EQ(cpu.step(), 1u);  // the instruction after CLI always runs
  EXPECT_EQ(cpu.registers().pc, 0xC004);
  EXPECT_TRUE(bus.taken.empty());

  EXPECT_EQ(cpu.step(), hc12::kInterruptEntryCycles);
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc12::kVectorIrq));
  EXPECT_EQ(frame(), "c0221133445566c004");  // CCR as it was (I clear), return to the pending NOP
  EXPECT_EQ(cpu.registers().ccr, ccr::S | ccr::X | ccr::I);
  EXPECT_EQ(bus.taken, std::vector<std::uint16_t>{hc12::kVectorIrq});
}

TEST_F(Hc12Interrupts, XirqIgnoresIButWaitsForXAndMasksBoth) {
  // LDAA #$10 ; TFR A,CCR (clears X, keeps I) ; NOP ; NOP
  load({0x86, 0x10, 0xB7, 0x02, 0xA7, 0xA7}, ccr::S | ccr::X | ccr::I);
  cpu.setRequest(hc12::kVectorXirq, true);
  cpu.setRequest(hc12::kVectorIrq, true);

  cpu.step();  // LDAA: X still set
  cpu.step();  // TFR
  EXPECT_EQ(cpu.registers().ccr & ccr::X, 0);
  cpu.step();  // one instruction after unmasking
  EXPECT_EQ(cpu.registers().pc, 0xC005);
  EXPECT_EQ(cpu.step(), hc12::kInterruptEntryCycles);
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc12::kVectorXirq));
  EXPECT_EQ(cpu.registers().ccr & (ccr::X | ccr::I), ccr::X | ccr::I);
  EXPECT_EQ(bus.mem[cpu.registers().sp] & ccr::X, 0);  // stacked CCR still has X clear
  EXPECT_EQ(bus.taken, std::vector<std::uint16_t>{hc12::kVectorXirq});
}

TEST_F(Hc12Interrupts, PriorityPicksTheWinner) {
  struct Row {
    std::vector<std::uint16_t> pending;
    std::uint16_t promoted;
    std::uint8_t flags;
    std::uint16_t expected;
  };
  const Row rows[] = {
      {{0xFFD6, kRti, 0xFFEE}, hc12::kVectorIrq, 0, kRti},  // the higher vector address wins
      {{0xFFC0, 0xFFC2}, hc12::kVectorIrq, 0, 0xFFC2},
      {{kRti, hc12::kVectorIrq}, hc12::kVectorIrq, 0, hc12::kVectorIrq},
      {{0xFFD6, kRti, hc12::kVectorIrq}, 0xFFD6, 0, 0xFFD6},  // promoted above IRQ
      {{kRti, 0xFFEE}, 0xFFD6, 0, kRti},                      // promoting an idle source changes nothing
      {{hc12::kVectorXirq, hc12::kVectorIrq, 0xFFD6}, 0xFFD6, 0, hc12::kVectorXirq},
      {{hc12::kVectorXirq, 0xFFD6}, hc12::kVectorIrq, ccr::X, 0xFFD6},
      {{hc12::kVectorXirq, 0xFFD6}, hc12::kVectorIrq, ccr::I, hc12::kVectorXirq},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.expected);
    RamBus b;
    hc12::Cpu<RamBus> c(b);
    b.poke16(row.expected, 0x4000);
    c.registers().ccr = row.flags;
    c.registers().sp = 0x1000;
    c.setHighestPriority(row.promoted);
    for (std::uint16_t v : row.pending) c.setRequest(v, true);
    c.step();
    EXPECT_EQ(c.registers().pc, 0x4000);
    EXPECT_EQ(b.taken, std::vector<std::uint16_t>{row.expected});
  }
}

TEST_F(Hc12Interrupts, RequestLinesAreNamedByVectorAndOthersIgnored) {
  cpu.setRequest(kRti, true);
  cpu.setRequest(0xFFF6, true);  // SWI: not a request line
  cpu.setRequest(0xFFC1, true);  // odd
  cpu.setRequest(0x1234, true);
  EXPECT_TRUE(cpu.requested(kRti));
  EXPECT_FALSE(cpu.requested(0xFFF6));
  EXPECT_FALSE(cpu.requested(0xFFC1));
  cpu.setRequest(kRti, false);
  EXPECT_FALSE(cpu.requested(kRti));
  cpu.setHighestPriority(hc12::kVectorXirq);  // cannot be promoted: back to IRQ
  EXPECT_EQ(cpu.highestPriority(), hc12::kVectorIrq);
}

TEST_F(Hc12Interrupts, RtiWithARequestPendingGoesStraightToTheVector) {
  // Handler: RTI. The request stays asserted, so RTI re-enters at once
  // with the frame it just read left in place.
  load({0xA7}, ccr::S | ccr::X);
  bus.poke(handlerFor(kRti), {0x0B});
  cpu.setRequest(kRti, true);
  EXPECT_EQ(cpu.step(), hc12::kInterruptEntryCycles);
  const std::string stacked = frame();
  EXPECT_EQ(cpu.step(), hc12::kRtiToInterruptCycles);
  EXPECT_EQ(cpu.registers().pc, handlerFor(kRti));
  EXPECT_EQ(cpu.registers().sp, 0x0FF7);
  EXPECT_EQ(frame(), stacked);
  EXPECT_EQ(cpu.registers().a, 0x11);  // registers as the frame had them
  EXPECT_EQ(bus.taken, (std::vector<std::uint16_t>{kRti, kRti}));

  cpu.setRequest(kRti, false);
  EXPECT_EQ(cpu.step(), 8u);
  EXPECT_EQ(cpu.registers().pc, 0xC000);
  EXPECT_EQ(cpu.registers().sp, 0x1000);
}

TEST_F(Hc12Interrupts, WaiStacksOnceAndWakesOnlyOnAnUnmaskedRequest) {
  load({0x3E}, ccr::I);  // WAI with I set, X clear
  EXPECT_EQ(cpu.step(), 8u);
  EXPECT_EQ(cpu.state(), RunState::Waiting);
  EXPECT_EQ(frame(), "10221133445566c001");

  cpu.setRequest(hc12::kVectorIrq, true);  // masked by I: keeps waiting, clocks run
  EXPECT_EQ(cpu.step(), 1u);
  EXPECT_EQ(cpu.step(), 1u);
  EXPECT_EQ(cpu.state(), RunState::Waiting);

  cpu.setRequest(hc12::kVectorXirq, true);
  EXPECT_EQ(cpu.step(), hc12::kWaitWakeCycles);
  EXPECT_EQ(cpu.state(), RunState::Running);
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc12::kVectorXirq));
  EXPECT_EQ(cpu.registers().sp, 0x0FF7);  // no second frame
  EXPECT_EQ(cpu.registers().ccr, ccr::X | ccr::I);
  EXPECT_EQ(bus.ticked, 8u + 1 + 1 + hc12::kWaitWakeCycles);
}

TEST_F(Hc12Interrupts, StopStacksAndHaltsTimeUntilARequestWakesIt) {
  load({0x18, 0x3E, 0xA7}, ccr::X | ccr::I);  // STOP (S clear) ; NOP
  EXPECT_EQ(cpu.step(), 8u);
  EXPECT_EQ(cpu.state(), RunState::Stopped);
  EXPECT_EQ(frame(), "50221133445566c002");
  EXPECT_EQ(cpu.step(), 0u);
  EXPECT_EQ(cpu.run(1000), 0u);

  cpu.setRequest(hc12::kVectorIrq, true);  // masked: cannot wake
  EXPECT_EQ(cpu.step(), 0u);
  EXPECT_EQ(bus.ticked, 8u);

  // XIRQ wakes even while masked by X: execution continues after STOP and
  // the frame is dropped.
  cpu.setRequest(hc12::kVectorXirq, true);
  EXPECT_EQ(cpu.step(), hc12::kStopRecoveryCycles);
  EXPECT_EQ(cpu.state(), RunState::Running);
  EXPECT_EQ(cpu.registers().pc, 0xC002);
  EXPECT_EQ(cpu.registers().sp, 0x1000);
  cpu.setRequest(hc12::kVectorXirq, false);
  EXPECT_EQ(cpu.step(), 1u);  // the NOP
}

TEST_F(Hc12Interrupts, StopEndsInTheHandlerOfAnUnmaskedRequestWithTheStackedFrame) {
  load({0x18, 0x3E, 0xA7}, ccr::X);
  cpu.setStopRecoveryCycles(4);
  cpu.step();
  ASSERT_EQ(cpu.state(), RunState::Stopped);
  cpu.setRequest(kRti, true);
  EXPECT_EQ(cpu.step(), 4u + 6u);
  EXPECT_EQ(cpu.registers().pc, handlerFor(kRti));
  EXPECT_EQ(cpu.registers().sp, 0x0FF7);
  EXPECT_EQ(bus.peek16(cpu.registers().sp + 7), 0xC002);
  EXPECT_EQ(bus.taken, std::vector<std::uint16_t>{kRti});
}

TEST_F(Hc12Interrupts, TrapStacksTheAddressAfterTheTrapNumber) {
  for (std::uint8_t op : {0x30, 0x39, 0x40, 0x80, 0xFF}) {
    SCOPED_TRACE(int(op));
    RamBus b;
    hc12::Cpu<RamBus> c(b);
    b.poke(0xC000, {0x18, op});
    b.poke16(hc12::kVectorTrap, 0x9000);
    c.registers().pc = 0xC000;
    c.registers().sp = 0x1000;
    c.registers().ccr = 0;
    EXPECT_EQ(c.step(), 11u);
    EXPECT_EQ(c.registers().pc, 0x9000);
    EXPECT_EQ(c.registers().sp, 0x0FF7);
    EXPECT_EQ(b.peek16(0x0FFE), 0xC002);  // the handler finds the number at (return - 1)
    EXPECT_EQ(c.registers().ccr, ccr::I);
  }
}

// Which page-2 opcodes exist, found by executing each one (operands all
// zero) and seeing whether it traps, compared with the opcode map's holes.
// Page 1 has none.
TEST_F(Hc12Interrupts, OpcodeMapMatchesTheTrapBehaviour) {
  auto traps = [](bool page2, std::uint8_t op) {
    RamBus b;
    hc12::Cpu<RamBus> c(b);
    std::uint16_t a = 0xC000;
    if (page2) b.mem[a++] = 0x18;
    b.mem[a] = op;
    b.poke16(hc12::kVectorTrap, 0x9ABC);
    c.registers().pc = 0xC000;
    c.registers().sp = 0x1000;
    c.registers().ccr = ccr::S | ccr::X;
    c.step();
    return c.registers().pc == 0x9ABC && b.peek16(0x0FFE) == (page2 ? 0xC002 : 0xC001);
  };
  std::set<int> holes;
  for (int op = 0x30; op <= 0x39; ++op) holes.insert(op);
  for (int op = 0x40; op <= 0xFF; ++op) holes.insert(op);
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(op);
    const auto o = static_cast<std::uint8_t>(op);
    if (op != 0x18) {
      EXPECT_FALSE(traps(false, o)) << "page 1";
    }
    EXPECT_EQ(traps(true, o), holes.count(op) == 1) << "page 2";
  }
}

// Encodings without a defined behaviour stop the core with a reason; the
// registers stay as they were and PC stays on the instruction.
TEST_F(Hc12Interrupts, UndefinedEncodingsHaltWithAReason) {
  struct Row {
    const char* code;
    const char* reason;
  };
  const Row rows[] = {
      {"3C", "wavr"},
      {"1A E7", "indexed addressing mode"},        // LEAX [D,X]
      {"1B EB 00 10", "indexed addressing mode"},  // LEAS [16,Y]
      {"0C E7 01", "indexed addressing mode"},     // BSET [D,X]
      {"0F E3 00 00 01 00", "indexed addressing mode"},  // BRCLR [n16,X]
      {"18 08 E0 10 01", "indexed addressing mode"},     // MOVB #, 9-bit offset
      {"18 02 E2 00 10 00", "indexed addressing mode"},  // MOVW 16-bit offset source
      {"18 0A 30 E7", "indexed addressing mode"},  // MOVB 1,X+ to [D,X]: X stays
      {"18 3D E0 01", "indexed addressing mode"},  // TBL 9-bit offset
      {"18 3F E7", "indexed addressing mode"},     // ETBL [D,X]
      {"04 C0 00", "loop primitive"},              // operation 6
      {"04 02 00", "loop primitive"},              // register code 2
      {"B7 03", "factory test register"},          // TFR A,TMP2
      {"B7 B1", "factory test register"},          // EXG TMP3,B
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    RamBus b;
    hc12::Cpu<RamBus> c(b);
    const auto code = hexBytes(row.code);
    for (std::size_t i = 0; i < code.size(); ++i) b.mem[0xC000 + i] = code[i];
    hc12::Registers r;
    r.pc = 0xC000;
    r.sp = 0x1000;
    r.x = 0x2000;
    r.y = 0x3000;
    c.registers() = r;
    EXPECT_EQ(c.step(), 0u);
    EXPECT_EQ(c.state(), RunState::Halted);
    EXPECT_NE(c.haltReason().find(row.reason), std::string::npos) << c.haltReason();
    EXPECT_NE(c.haltReason().find("0xC000"), std::string::npos) << c.haltReason();
    EXPECT_EQ(describe(c.registers(), 0), describe(r, 0));
    EXPECT_EQ(c.step(), 0u);
    EXPECT_EQ(b.ticked, 0u);
    c.reset();
    EXPECT_EQ(c.state(), RunState::Running);
    EXPECT_TRUE(c.haltReason().empty());
  }
}

TEST_F(Hc12Interrupts, BgndHandsOverToADebuggerUntilReleased) {
  load({0x00, 0xA7}, ccr::S | ccr::X | ccr::I);
  EXPECT_EQ(cpu.step(), 5u);
  EXPECT_EQ(cpu.state(), RunState::Background);
  EXPECT_FALSE(cpu.haltReason().empty());
  cpu.setRequest(hc12::kVectorXirq, true);
  EXPECT_EQ(cpu.step(), 0u);
  cpu.setRequest(hc12::kVectorXirq, false);
  cpu.leaveBackground();
  EXPECT_EQ(cpu.state(), RunState::Running);
  EXPECT_EQ(cpu.step(), 1u);
  EXPECT_EQ(cpu.registers().pc, 0xC002);
}

// REV gives way to an interrupt between rule elements and, after RTI,
// finishes with the same result as without the interrupt. CLI delays the
// pending request by one instruction, so it arrives while REV runs.
TEST_F(Hc12Interrupts, RevResumesAfterAnInterrupt) {
  auto setUp = [](RamBus& b, hc12::Cpu<RamBus>& c) {
    b.poke(0xC000, {0x10, 0xEF, 0x18, 0x3A, 0xA7});  // CLI ; REV ; NOP
    b.poke(0x2000, {0x00, 0x01, 0xFE, 0x02, 0xFE, 0x01, 0xFE, 0x03, 0xFF});
    b.poke(0x3000, {0x80, 0x40, 0x10, 0x50});
    b.poke16(kRti, 0x9000);
    b.poke(0x9000, {0x0B});  // RTI
    auto& r = c.registers();
    r.pc = 0xC000;
    r.sp = 0x1000;
    r.a = 0xFF;
    r.x = 0x2000;
    r.y = 0x3000;
    r.ccr = ccr::S | ccr::X | ccr::I;
  };
  RamBus plain;
  hc12::Cpu<RamBus> reference(plain);
  setUp(plain, reference);
  reference.step();
  EXPECT_EQ(reference.step(), 29u);
  ASSERT_EQ(reference.registers().pc, 0xC004);

  RamBus b;
  hc12::Cpu<RamBus> c(b);
  setUp(b, c);
  c.setRequest(kRti, true);
  c.step();                     // CLI
  EXPECT_EQ(c.step(), 2u + 3u);  // REV: one element, then it gives way
  EXPECT_EQ(c.registers().pc, 0xC002);
  EXPECT_EQ(c.registers().x, 0x2001);
  EXPECT_EQ(c.step(), hc12::kInterruptEntryCycles);
  EXPECT_EQ(c.registers().pc, 0x9000);
  c.setRequest(kRti, false);
  c.step();  // RTI
  EXPECT_EQ(c.registers().pc, 0xC002);
  c.step();  // REV carries on
  EXPECT_EQ(describe(c.registers(), 0), describe(reference.registers(), 0));
  EXPECT_EQ(b.mem[0x3002], plain.mem[0x3002]);
  EXPECT_EQ(b.mem[0x3003], plain.mem[0x3003]);
}

// A rule list without its end marker must not freeze the simulation: REV
// works through a bounded number of elements per step and carries on in
// the next one, as after an interrupt.
TEST_F(Hc12Interrupts, RevOverAnEndlessListKeepsSteppingInBoundedSteps) {
  load({0x18, 0x3A}, ccr::S | ccr::X | ccr::I);  // memory from X on is all zero: no $FF anywhere
  cpu.registers().x = 0x2000;
  std::uint64_t total = 0;
  for (int i = 0; i < 100; ++i) {
    const unsigned n = cpu.step();
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, 1000u);
    total += n;
  }
  EXPECT_EQ(cpu.registers().pc, 0xC000);
  EXPECT_EQ(cpu.state(), RunState::Running);
  // 3 cycles per element and the 2-cycle start once, however the work is split.
  EXPECT_EQ(total, 2u + 3u * static_cast<std::uint16_t>(cpu.registers().x - 0x2000));
}

TEST_F(Hc12Interrupts, ResetVectorsAndLeavingWai) {
  cpu.registers().ccr = 0;
  cpu.reset();
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc12::kVectorReset));
  EXPECT_EQ(cpu.registers().ccr, ccr::S | ccr::X | ccr::I);
  cpu.reset(hc12::ResetKind::Cop);
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc12::kVectorCop));
  cpu.reset(hc12::ResetKind::ClockMonitor);
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc12::kVectorClockMonitor));

  load({0x3E}, 0);
  cpu.step();
  ASSERT_EQ(cpu.state(), RunState::Waiting);
  cpu.reset();
  EXPECT_EQ(cpu.state(), RunState::Running);
  EXPECT_EQ(cpu.registers().pc, handlerFor(hc12::kVectorReset));
}

TEST_F(Hc12Interrupts, RunCountsCyclesAndTicksTheBus) {
  load({0xA7, 0x20, 0xFD}, ccr::S | ccr::X | ccr::I);  // NOP ; BRA back to the NOP: 4 cycles a round
  EXPECT_EQ(cpu.run(100), 100u);
  EXPECT_EQ(cpu.run(1), 1u);  // whole instructions only
  EXPECT_EQ(cpu.cycles(), 101u);
  EXPECT_EQ(bus.ticked, 101u);
}

// The virtual-bus flavour compiled into the library reaches the optional
// hooks, PPAGE included.
TEST(Hc12DynamicBus, CallsTheVirtualHooks) {
  struct VirtualBus : hc12::Bus {
    std::uint8_t read(std::uint16_t a) override { return mem[a]; }
    void write(std::uint16_t a, std::uint8_t v) override { mem[a] = v; }
    void tick(unsigned n) override { ticked += n; }
    void interruptTaken(std::uint16_t v) override { taken.push_back(v); }
    std::array<std::uint8_t, 0x10000> mem{};
    unsigned ticked = 0;
    std::vector<std::uint16_t> taken;
  } bus;
  hc12::DynamicCpu cpu(bus);
  bus.mem[kRti] = 0x12;
  bus.mem[kRti + 1] = 0x34;
  bus.mem[0x1234] = 0x4A;  // CALL 0x8000, page 5
  bus.mem[0x1235] = 0x80;
  bus.mem[0x1236] = 0x00;
  bus.mem[0x1237] = 0x05;
  cpu.registers().ccr = 0;
  cpu.registers().sp = 0x1000;
  cpu.setRequest(kRti, true);
  EXPECT_EQ(cpu.step(), hc12::kInterruptEntryCycles);
  EXPECT_EQ(cpu.registers().pc, 0x1234);
  EXPECT_EQ(bus.ticked, hc12::kInterruptEntryCycles);
  EXPECT_EQ(bus.taken, std::vector<std::uint16_t>{kRti});

  bus.writePpage(2);
  EXPECT_EQ(cpu.step(), 8u);
  EXPECT_EQ(bus.readPpage(), 5);
  EXPECT_EQ(bus.mem[cpu.registers().sp], 2);
}

}  // namespace
}  // namespace hc12test
