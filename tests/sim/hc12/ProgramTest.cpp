// Small programs assembled with the GNU cross assembler (-m68hc12) during
// the build, run from reset to STOP; their end state and cycle count are
// worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "TestBus.h"
#include "sim/hc12/Cpu.h"

namespace hc12test {
namespace {

std::vector<std::uint8_t> readImage(const char* name) {
  const std::string path = std::string(HC12_PROGRAM_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(image.size(), 0x2000u) << path;  // the linker script fills 0xE000-0xFFFF
  image.resize(0x2000);
  return image;
}

void loadImage(RamBus& bus, const char* name) {
  const auto image = readImage(name);
  std::copy(image.begin(), image.end(), bus.mem.begin() + 0xE000);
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

TEST(Hc12Programs, NestedLoopOnTheLoopPrimitives) {
  RamBus bus;
  loadImage(bus, "loop.bin");
  hc12::Cpu<RamBus> cpu(bus);
  cpu.reset();
  // 2+1+2 set-up, 100 outer rounds of 2+1 + 10*(3+3) + 3, 8 for STOP.
  const std::uint64_t expected = 2 + 1 + 2 + 100 * (2 + 1 + 10 * (3 + 3) + 3) + 8;
  EXPECT_EQ(runToStop(cpu, 100000), expected);
  EXPECT_EQ(cpu.state(), hc12::RunState::Stopped);
  EXPECT_EQ(bus.mem[0x0040], 1000 % 256);
  EXPECT_EQ(cpu.registers().y, 0);
  EXPECT_EQ(cpu.registers().b, 0);
  EXPECT_EQ(bus.ticked, expected);
}

TEST(Hc12Programs, ExtendedDivisionTable) {
  struct Half {
    std::uint16_t q, r;
    std::uint8_t vc;  // V and C after the divide
    std::uint8_t nz;  // N and Z, when it succeeded
  };
  struct Row {
    std::uint32_t dividend;
    std::uint16_t divisor;
    Half ediv, edivs;
  };
  constexpr std::uint8_t N = 0x8, Z = 0x4, V = 0x2, C = 0x1;
  // A failed divide (V or C) keeps Y and D, so they still hold the dividend.
  const Row rows[] = {
      {0x00000064, 0x0007, {0x000E, 0x0002, 0, 0}, {0x000E, 0x0002, 0, 0}},
      {0x00010000, 0x0010, {0x1000, 0x0000, 0, 0}, {0x1000, 0x0000, 0, 0}},
      {0xFFFFFF9C, 0x0007, {0xFFFF, 0xFF9C, V, 0}, {0xFFF2, 0xFFFE, 0, N}},
      {0x7FFFFFFF, 0xFFFF, {0x8000, 0x7FFF, 0, N}, {0x7FFF, 0xFFFF, V, 0}},
      {0x00000005, 0x0000, {0x0000, 0x0005, C, 0}, {0x0000, 0x0005, C, 0}},
      {0x00000000, 0x0003, {0x0000, 0x0000, 0, Z}, {0x0000, 0x0000, 0, Z}},
      {0xFFFF8000, 0x0001, {0xFFFF, 0x8000, V, 0}, {0x8000, 0x0000, 0, N}},
      {0x00008000, 0xFFFF, {0x0000, 0x8000, 0, Z}, {0x8000, 0x0000, 0, N}},
  };
  RamBus bus;
  loadImage(bus, "divide.bin");
  hc12::Cpu<RamBus> cpu(bus);
  cpu.reset();
  EXPECT_EQ(runToStop(cpu, 100000), 2u + 1 + 8 * 55 + 8);
  ASSERT_EQ(cpu.state(), hc12::RunState::Stopped);
  std::uint16_t at = 0x0100;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.dividend << " / " << row.divisor);
    for (const Half& h : {row.ediv, row.edivs}) {
      EXPECT_EQ(bus.peek16(at), h.q);
      EXPECT_EQ(bus.peek16(at + 2), h.r);
      const std::uint8_t ccr = bus.mem[at + 4];
      EXPECT_EQ(ccr & (V | C), h.vc);
      if (h.vc == 0) {
        EXPECT_EQ(ccr & (N | Z), h.nz);
      }
      at += 5;
    }
  }
}

// RAM everywhere except the program window 0x8000-0xBFFF, which shows the
// page PPAGE selects (pages 1 and 2 come from the image; others read as
// zero, which is BGND). Writing to ackIrq releases IRQ.
class PagedBus final {
 public:
  static constexpr std::uint16_t kAckIrq = 0x0030;

  std::uint8_t read(std::uint16_t a) {
    if (a >= 0x8000 && a < 0xC000) return ppage == 1 ? page1[a & 0x3FF] : ppage == 2 ? page2[a & 0x3FF] : 0;
    return mem[a];
  }
  void write(std::uint16_t a, std::uint8_t v) {
    if (a >= 0x8000 && a < 0xC000) return;
    mem[a] = v;
    if (a == kAckIrq && cpu) cpu->setRequest(hc12::kVectorIrq, false);
  }
  void tick(unsigned n) { ticked += n; }
  std::uint8_t readPpage() { return ppage; }
  void writePpage(std::uint8_t v) {
    ppage = v;
    pages.push_back(v);
  }
  std::uint16_t peek16(std::uint16_t a) const { return static_cast<std::uint16_t>(mem[a] << 8 | mem[a + 1]); }

  std::array<std::uint8_t, 0x10000> mem{};
  std::array<std::uint8_t, 0x400> page1{}, page2{};
  std::uint8_t ppage = 0;
  std::vector<std::uint8_t> pages;
  hc12::Cpu<PagedBus>* cpu = nullptr;
  std::uint64_t ticked = 0;
};

TEST(Hc12Programs, CallsAcrossPagesAndInterruptRoundTrips) {
  const auto image = readImage("calls.bin");
  PagedBus bus;
  std::copy(image.begin(), image.end(), bus.mem.begin() + 0xE000);
  std::copy(image.begin() + 0x1000, image.begin() + 0x1400, bus.page1.begin());
  std::copy(image.begin() + 0x1400, image.begin() + 0x1800, bus.page2.begin());
  hc12::Cpu<PagedBus> cpu(bus);
  bus.cpu = &cpu;
  cpu.reset();
  const std::uint64_t total = runToStop(cpu, 100000, [&] {
    if (cpu.state() == hc12::RunState::Waiting && !cpu.requested(hc12::kVectorIrq) && bus.mem[0x48] == 0)
      cpu.setRequest(hc12::kVectorIrq, true);
  });
  ASSERT_EQ(cpu.state(), hc12::RunState::Stopped) << cpu.haltReason();

  EXPECT_EQ(bus.peek16(0x40), 0x2224);  // (0x1111 + 1) * 2: f1 on page 1, then f2 on page 2
  EXPECT_EQ(bus.peek16(0x42), 0x4448);  // f2 called directly
  EXPECT_EQ(bus.peek16(0x44), 0x8890);  // f2 through the pointer
  EXPECT_EQ(bus.pages, (std::vector<std::uint8_t>{1, 2, 1, 0, 2, 0, 2, 0}));
  EXPECT_EQ(bus.mem[0x46], 1);     // SWI handler ran once
  EXPECT_EQ(bus.mem[0x47], 0x30);  // the trap number
  EXPECT_EQ(bus.mem[0x48], 1);     // IRQ handler ran once
  EXPECT_EQ(bus.peek16(0x4A), 0x0C00);  // the stack is balanced
  // Set-up 5, calls 31+3+15+3+2+17+3, SWI round trip 21, TRAP round trip 28,
  // CLI 1, WAI 8, wake 5, IRQ handler 15, STS 3, STOP 8.
  EXPECT_EQ(total, 168u);
  EXPECT_EQ(bus.ticked, 168u);
}

}  // namespace
}  // namespace hc12test
