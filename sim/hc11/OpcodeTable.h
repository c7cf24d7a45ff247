#pragma once
// E-clock cycles of every HC11 instruction, by opcode page. A zero marks an
// opcode that does not exist on that page (the illegal-opcode trap) or, on
// page 1, a prebyte. The counts include the prebyte fetch. Every HC11
// instruction takes the same number of cycles whatever its operands or
// branch outcome, so this table is the whole timing model of the core.
// WAI's 14 cycles are split around the wait: 12 here (opcode fetch and
// stacking), the last 2 (the vector fetch) when an interrupt ends the wait.

#include <array>
#include <cstdint>

namespace hc11 {

enum class Page : std::uint8_t { P1 = 0, P2 = 1, P3 = 2, P4 = 3 };  // none, 0x18, 0x1A, 0xCD

inline constexpr std::uint8_t kPrebyteP2 = 0x18;
inline constexpr std::uint8_t kPrebyteP3 = 0x1A;
inline constexpr std::uint8_t kPrebyteP4 = 0xCD;

namespace detail {

using CycleRow = std::array<std::uint8_t, 16>;

// Page 1, laid out like the opcode map: row = high nibble, column = low nibble.
inline constexpr std::array<CycleRow, 16> kPage1Rows = {{
    {0, 2, 41, 41, 3, 3, 2, 2, 3, 3, 2, 2, 2, 2, 2, 2},     // 0x: TEST NOP IDIV FDIV LSRD ASLD TAP TPA INX DEX CLV SEV CLC SEC CLI SEI
    {2, 2, 6, 6, 6, 6, 2, 2, 0, 2, 0, 2, 7, 7, 7, 7},       // 1x: SBA CBA BRSET BRCLR BSET BCLR TAB TBA (18) DAA (1A) ABA BSET,X BCLR,X BRSET,X BRCLR,X
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},       // 2x: branches
    {3, 3, 4, 4, 3, 3, 3, 3, 5, 5, 3, 12, 4, 10, 12, 14},   // 3x: TSX INS PULA PULB DES TXS PSHA PSHB PULX RTS ABX RTI PSHX MUL WAI SWI
    {2, 0, 0, 2, 2, 0, 2, 2, 2, 2, 2, 0, 2, 2, 0, 2},       // 4x: A
    {2, 0, 0, 2, 2, 0, 2, 2, 2, 2, 2, 0, 2, 2, 0, 2},       // 5x: B
    {6, 0, 0, 6, 6, 0, 6, 6, 6, 6, 6, 0, 6, 6, 3, 6},       // 6x: ind,X
    {6, 0, 0, 6, 6, 0, 6, 6, 6, 6, 6, 0, 6, 6, 3, 6},       // 7x: ext
    {2, 2, 2, 4, 2, 2, 2, 0, 2, 2, 2, 2, 4, 6, 3, 3},       // 8x: imm A, SUBD CPX BSR LDS XGDX
    {3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 4, 4},       // 9x: dir A
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 5, 5},       // Ax: ind,X A
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 5, 5},       // Bx: ext A
    {2, 2, 2, 4, 2, 2, 2, 0, 2, 2, 2, 2, 3, 0, 3, 2},       // Cx: imm B, ADDD LDD (CD) LDX STOP
    {3, 3, 3, 5, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4},       // Dx: dir B
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5},       // Ex: ind,X B
    {4, 4, 4, 6, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5},       // Fx: ext B
}};

struct Entry {
  std::uint8_t op;
  std::uint8_t cycles;
};

// Page 2 (0x18): the Y-register forms.
inline constexpr Entry kPage2Entries[] = {
    {0x08, 4}, {0x09, 4},                                   // INY DEY
    {0x1C, 8}, {0x1D, 8}, {0x1E, 8}, {0x1F, 8},             // BSET BCLR BRSET BRCLR ind,Y
    {0x30, 4}, {0x35, 4}, {0x38, 6}, {0x3A, 4}, {0x3C, 5},  // TSY TYS PULY ABY PSHY
    {0x60, 7}, {0x63, 7}, {0x64, 7}, {0x66, 7}, {0x67, 7}, {0x68, 7},
    {0x69, 7}, {0x6A, 7}, {0x6C, 7}, {0x6D, 7}, {0x6E, 4}, {0x6F, 7},  // read-modify-write ind,Y, JMP
    {0x8C, 5}, {0x8F, 4}, {0x9C, 6}, {0xBC, 7},             // CPY imm/dir/ext, XGDY
    {0xA0, 5}, {0xA1, 5}, {0xA2, 5}, {0xA3, 7}, {0xA4, 5}, {0xA5, 5}, {0xA6, 5}, {0xA7, 5},
    {0xA8, 5}, {0xA9, 5}, {0xAA, 5}, {0xAB, 5}, {0xAC, 7}, {0xAD, 7}, {0xAE, 6}, {0xAF, 6},
    {0xCE, 4}, {0xDE, 5}, {0xDF, 5}, {0xFE, 6}, {0xFF, 6},  // LDY STY
    {0xE0, 5}, {0xE1, 5}, {0xE2, 5}, {0xE3, 7}, {0xE4, 5}, {0xE5, 5}, {0xE6, 5}, {0xE7, 5},
    {0xE8, 5}, {0xE9, 5}, {0xEA, 5}, {0xEB, 5}, {0xEC, 6}, {0xED, 6}, {0xEE, 6}, {0xEF, 6},
};

// Page 3 (0x1A): CPD, and the Y register reached through X.
inline constexpr Entry kPage3Entries[] = {
    {0x83, 5}, {0x93, 6}, {0xA3, 7}, {0xB3, 7},  // CPD
    {0xAC, 7}, {0xEE, 6}, {0xEF, 6},             // CPY LDY STY ind,X
};

// Page 4 (0xCD): CPD, and the X register reached through Y.
inline constexpr Entry kPage4Entries[] = {
    {0xA3, 7},                        // CPD ind,Y
    {0xAC, 7}, {0xEE, 6}, {0xEF, 6},  // CPX LDX STX ind,Y
};

template <std::size_t N>
constexpr std::array<std::uint8_t, 256> sparsePage(const Entry (&entries)[N]) {
  std::array<std::uint8_t, 256> t{};
  for (const Entry& e : entries) t[e.op] = e.cycles;
  return t;
}

constexpr std::array<std::array<std::uint8_t, 256>, 4> buildCycleTable() {
  std::array<std::array<std::uint8_t, 256>, 4> t{};
  for (int op = 0; op < 256; ++op) t[0][op] = kPage1Rows[op >> 4][op & 0x0F];
  t[1] = sparsePage(kPage2Entries);
  t[2] = sparsePage(kPage3Entries);
  t[3] = sparsePage(kPage4Entries);
  return t;
}

}  // namespace detail

inline constexpr std::array<std::array<std::uint8_t, 256>, 4> kCycleTable = detail::buildCycleTable();

// Cycles of an instruction, 0 when the opcode does not exist on that page.
constexpr unsigned instructionCycles(Page page, std::uint8_t op) {
  return kCycleTable[static_cast<unsigned>(page)][op];
}

}  // namespace hc11
