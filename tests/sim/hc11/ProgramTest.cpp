// Small programs assembled with the GNU cross assembler during the build,
// run from reset to STOP; their end state is worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TestBus.h"
#include "sim/hc11/Cpu.h"

namespace hc11test {
namespace {

using hc11::Interrupt;

// RAM plus three "device" addresses the round-trip program drives.
class PortBus final {
 public:
  static constexpr std::uint16_t kAckIrq = 0x1000, kRaiseXirq = 0x1001, kAckXirq = 0x1002;

  std::uint8_t read(std::uint16_t a) { return mem[a]; }
  void write(std::uint16_t a, std::uint8_t v) {
    mem[a] = v;
    if (!cpu) return;
    if (a == kAckIrq) cpu->setRequest(Interrupt::Irq, false);
    if (a == kRaiseXirq) cpu->setRequest(Interrupt::Xirq, true);
    if (a == kAckXirq) cpu->setRequest(Interrupt::Xirq, false);
  }
  void tick(unsigned n) { ticked += n; }
  void interruptTaken(Interrupt i) { taken.push_back(i); }

  std::uint16_t peek16(std::uint16_t a) const { return static_cast<std::uint16_t>(mem[a] << 8 | mem[a + 1]); }

  std::array<std::uint8_t, 0x10000> mem{};
  hc11::Cpu<PortBus>* cpu = nullptr;
  std::uint64_t ticked = 0;
  std::vector<Interrupt> taken;
};

template <class B>
void loadImage(B& bus, const char* name) {
  const std::string path = std::string(HC11_PROGRAM_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot open " << path;
  const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(image.size(), 0x2000u) << path;  // the linker script fills 0xE000-0xFFFF
  for (std::size_t i = 0; i < image.size(); ++i) bus.mem[0xE000 + i] = static_cast<std::uint8_t>(image[i]);
}

// Steps until the CPU is stopped (step returns 0), with a cap against a runaway.
template <class C>
std::uint64_t runToStop(C& cpu, std::uint64_t cap, const std::function<void()>& eachStep = {}) {
  std::uint64_t total = 0;
  while (total < cap) {
    const unsigned n = cpu.step();
    if (n == 0) break;
    total += n;
    if (eachStep) eachStep();
  }
  return total;
}

TEST(Hc11Programs, NestedLoopTakesTheCountedCycles) {
  RamBus bus;
  ASSERT_NO_FATAL_FAILURE(loadImage(bus, "loop.bin"));
  hc11::Cpu<RamBus> cpu(bus);
  cpu.reset();
  // 3+2+2+4 set-up, 100 outer rounds of 3+2 + 10*(6+2+3) + 4+3, 2 for STOP.
  const std::uint64_t expected = 3 + 2 + 2 + 4 + 100 * (3 + 2 + 10 * (6 + 2 + 3) + 4 + 3) + 2;
  EXPECT_EQ(runToStop(cpu, 100000), expected);
  EXPECT_EQ(cpu.state(), hc11::RunState::Stopped);
  EXPECT_EQ(bus.mem[0x0040], 1000 % 256);
  EXPECT_EQ(cpu.registers().y, 0);
  EXPECT_EQ(bus.ticked, expected);
}

TEST(Hc11Programs, DivisionTable) {
  struct Row {
    std::uint16_t n, d;
    std::uint16_t iq, ir;
    std::uint8_t izvc;  // Z V C after IDIV
    std::uint16_t fq, fr;
    std::uint8_t fzvc;  // Z V C after FDIV
    bool remaindersDefined;
  };
  // Quotient 0xFFFF on overflow or division by zero; the remainder is
  // then not defined by the chip and not checked.
  const Row rows[] = {
      {100, 7, 14, 2, 0, 0xFFFF, 0, 0x2, false},
      {0xFFFF, 1, 0xFFFF, 0, 0, 0xFFFF, 0, 0x2, false},
      {0xFFFF, 0xFFFF, 1, 0, 0, 0xFFFF, 0, 0x2, false},
      {5, 0, 0xFFFF, 0, 0x1, 0xFFFF, 0, 0x3, false},
      {0, 3, 0, 0, 0x4, 0, 0, 0x4, true},
      {1, 2, 0, 1, 0x4, 0x8000, 0, 0, true},
      {0x1234, 0x5678, 0, 0x1234, 0x4, 0x35E4, 0x2520, 0, true},
      {0x8000, 0x8000, 1, 0, 0, 0xFFFF, 0, 0x2, false},
      {3, 0x10, 0, 3, 0x4, 0x3000, 0, 0, true},
  };
  RamBus bus;
  ASSERT_NO_FATAL_FAILURE(loadImage(bus, "divide.bin"));
  hc11::Cpu<RamBus> cpu(bus);
  cpu.reset();
  runToStop(cpu, 1000000);
  ASSERT_EQ(cpu.state(), hc11::RunState::Stopped);
  std::uint16_t at = 0x0100;
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.n << " / " << r.d);
    EXPECT_EQ(bus.peek16(at), r.iq);
    if (r.d != 0) {
      EXPECT_EQ(bus.peek16(at + 2), r.ir);
    }
    EXPECT_EQ(bus.mem[at + 4] & 0x07, r.izvc);
    EXPECT_EQ(bus.peek16(at + 5), r.fq);
    if (r.remaindersDefined) {
      EXPECT_EQ(bus.peek16(at + 7), r.fr);
    }
    EXPECT_EQ(bus.mem[at + 9] & 0x07, r.fzvc);
    at += 10;
  }
}

TEST(Hc11Programs, StackAndInterruptRoundTrip) {
  PortBus bus;
  ASSERT_NO_FATAL_FAILURE(loadImage(bus, "roundtrip.bin"));
  hc11::Cpu<PortBus> cpu(bus);
  bus.cpu = &cpu;
  cpu.reset();
  int waits = 0;
  runToStop(cpu, 100000, [&] {
    if (cpu.state() == hc11::RunState::Waiting && !cpu.requested(Interrupt::Irq) && waits++ == 0)
      cpu.setRequest(Interrupt::Irq, true);
  });
  ASSERT_EQ(cpu.state(), hc11::RunState::Stopped);

  EXPECT_EQ(bus.mem[0x40], 1);  // SWI handler ran once
  EXPECT_EQ(bus.mem[0x41], 1);  // IRQ handler ran once
  EXPECT_EQ(bus.mem[0x42] & 0x50, 0x50);  // inside the XIRQ handler X and I are set
  EXPECT_EQ(bus.taken, (std::vector<Interrupt>{Interrupt::Irq, Interrupt::Xirq}));

  // Registers after the round trips: A B X Y SP, then CCR with S, X, I clear.
  EXPECT_EQ(bus.mem[0x50], 0x11);
  EXPECT_EQ(bus.mem[0x51], 0x22);
  EXPECT_EQ(bus.peek16(0x52), 0x3344);
  EXPECT_EQ(bus.peek16(0x54), 0x5566);
  EXPECT_EQ(bus.peek16(0x56), 0x01FF);
  EXPECT_EQ(bus.mem[0x58] & 0xD0, 0);

  // The last frame (XIRQ, right after the store at `back`) is still in RAM.
  const std::uint16_t back = bus.peek16(0x59);
  EXPECT_EQ(bus.mem[0x1F7] & 0xD0, 0);  // CCR as it was
  EXPECT_EQ(bus.mem[0x1F8], 0x22);
  EXPECT_EQ(bus.mem[0x1F9], 0x11);
  EXPECT_EQ(bus.peek16(0x1FA), 0x3344);
  EXPECT_EQ(bus.peek16(0x1FC), 0x5566);
  EXPECT_EQ(bus.peek16(0x1FE), back + 3);
}

}  // namespace
}  // namespace hc11test
