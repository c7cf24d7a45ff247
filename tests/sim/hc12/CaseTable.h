#pragma once
// Table-driven single-instruction checks. Each case places its bytes at
// 0xC000, sets the registers and memory named in `before` over a default
// state, executes one step and compares the whole register file, PPAGE, the
// whole 64 KB and the cycle count with the default state changed by
// `after`. Anything not named in `after` must be unchanged; PC defaults to
// the byte after the instruction.
//
// State tokens, separated by blanks:
//   A=hh B=hh D=hhhh X=hhhh Y=hhhh SP=hhhh PC=hhhh PP=hh (PPAGE)
//   F=<letters>   exactly these CCR bits set, from S X H I N Z V C ("F=-": none)
//   @aaaa=hhhh..  bytes from address aaaa on
// Default state: A=B=0, X=Y=0, SP=1000, F=SXI, PPAGE 0, memory zero.

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "TestBus.h"
#include "sim/hc12/Cpu.h"

namespace hc12test {

struct Case {
  const char* name;
  const char* code;
  const char* before;
  const char* after;
  unsigned cycles;
};

inline constexpr std::uint16_t kCodeAddress = 0xC000;
inline constexpr std::uint16_t kDefaultSp = 0x1000;

inline std::vector<std::uint8_t> hexBytes(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char ch : text)
    if (ch != ' ') digits += ch;
  if (digits.size() % 2) ADD_FAILURE() << "odd hex string: " << text;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::uint8_t flagBits(const std::string& letters) {
  static const std::string order = "SXHINZVC";
  std::uint8_t bits = 0;
  for (char ch : letters) {
    if (ch == '-') continue;
    const auto pos = order.find(ch);
    if (pos == std::string::npos) {
      ADD_FAILURE() << "unknown flag letter " << ch;
      continue;
    }
    bits |= static_cast<std::uint8_t>(0x80 >> pos);
  }
  return bits;
}

inline std::string flagLetters(std::uint8_t ccr) {
  static const char order[] = "SXHINZVC";
  std::string s;
  for (int i = 0; i < 8; ++i)
    if (ccr & (0x80 >> i)) s += order[i];
  return s.empty() ? "-" : s;
}

inline std::string describe(const hc12::Registers& r, std::uint8_t ppage) {
  char buf[112];
  std::snprintf(buf, sizeof buf, "A=%02X B=%02X X=%04X Y=%04X SP=%04X PC=%04X PP=%02X F=", r.a, r.b, r.x, r.y,
                r.sp, r.pc, ppage);
  return buf + flagLetters(r.ccr);
}

// The machine state a case describes: registers, PPAGE and memory.
struct State {
  hc12::Registers r;
  std::uint8_t ppage = 0;
};

inline void applyState(const char* text, State& st, std::array<std::uint8_t, 0x10000>& mem) {
  std::string s(text);
  std::size_t pos = 0;
  while (pos < s.size()) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (pos >= s.size()) break;
    std::size_t end = s.find(' ', pos);
    if (end == std::string::npos) end = s.size();
    const std::string token = s.substr(pos, end - pos);
    pos = end;
    const auto eq = token.find('=');
    if (eq == std::string::npos) {
      ADD_FAILURE() << "bad token " << token;
      continue;
    }
    const std::string key = token.substr(0, eq), value = token.substr(eq + 1);
    if (key[0] == '@') {
      auto address = static_cast<std::uint16_t>(std::stoul(key.substr(1), nullptr, 16));
      for (std::uint8_t b : hexBytes(value)) mem[address++] = b;
      continue;
    }
    if (key == "F") {
      st.r.ccr = flagBits(value);
      continue;
    }
    const auto v = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16));
    if (key == "A") st.r.a = static_cast<std::uint8_t>(v);
    else if (key == "B") st.r.b = static_cast<std::uint8_t>(v);
    else if (key == "D") st.r.setD(v);
    else if (key == "X") st.r.x = v;
    else if (key == "Y") st.r.y = v;
    else if (key == "SP") st.r.sp = v;
    else if (key == "PC") st.r.pc = v;
    else if (key == "PP") st.ppage = static_cast<std::uint8_t>(v);
    else ADD_FAILURE() << "unknown register " << key;
  }
}

inline void runCases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RamBus bus;
    hc12::Cpu<RamBus> cpu(bus);

    const std::vector<std::uint8_t> code = hexBytes(c.code);
    State before;
    before.r.sp = kDefaultSp;
    before.r.ccr = hc12::ccr::S | hc12::ccr::X | hc12::ccr::I;
    before.r.pc = kCodeAddress;
    for (std::size_t i = 0; i < code.size(); ++i) bus.mem[kCodeAddress + i] = code[i];
    applyState(c.before, before, bus.mem);

    auto expectedMem = bus.mem;
    State expected = before;
    expected.r.pc = static_cast<std::uint16_t>(kCodeAddress + code.size());
    applyState(c.after, expected, expectedMem);

    cpu.registers() = before.r;
    bus.ppage = before.ppage;
    const unsigned n = cpu.step();
    EXPECT_EQ(cpu.state(), hc12::RunState::Running) << cpu.haltReason();
    EXPECT_EQ(n, c.cycles);
    EXPECT_EQ(bus.ticked, c.cycles);
    EXPECT_EQ(describe(cpu.registers(), bus.ppage), describe(expected.r, expected.ppage));
    int reported = 0;
    for (std::size_t a = 0; a < bus.mem.size() && reported < 4; ++a) {
      if (bus.mem[a] != expectedMem[a]) {
        ADD_FAILURE() << "memory " << std::hex << a << ": got " << int(bus.mem[a]) << ", expected "
                      << int(expectedMem[a]);
        ++reported;
      }
    }
  }
}

}  // namespace hc12test
