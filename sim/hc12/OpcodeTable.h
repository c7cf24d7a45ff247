#pragma once
// E-clock cycles of every CPU12 instruction, by opcode page, from the
// per-instruction access details of the CPU12 reference manual (original
// M68HC12 timing, not the later HCS12 one). Each letter of an access detail
// is one cycle; the optional "O" cycles are counted, as the manual's summary
// counts them. Where the count depends on the memory width or alignment
// these are the counts for aligned 16-bit internal memory, which is also what
// the summary assumes. The page-2 counts include the 0x18 prebyte.
//
// Most instructions take a fixed count. Those with an indexed operand take
// one of five counts by the kind of post-byte (IndexKind); their rows name a
// Timing. Branches, loop primitives and the list-processing instructions
// (REV, REVW, WAV) depend on what happens and are counted in the core.

#include <array>
#include <cstdint>

namespace hc12 {

enum class Page : std::uint8_t { P1 = 0, P2 = 1 };  // page 2: after the 0x18 prebyte

inline constexpr std::uint8_t kPrebyte = 0x18;

// The indexed post-byte families, in the order of the timing columns.
enum class IndexKind : std::uint8_t {
  Short = 0,     // 5-bit constant offset, auto pre/post increment or decrement, A/B/D offset
  Offset9 = 1,   // 9-bit constant offset (one extension byte)
  Offset16 = 2,  // 16-bit constant offset (two extension bytes)
  IndirectD = 3,   // [D,r]
  Indirect16 = 4,  // [n16,r]
};

// Cycles per IndexKind; 0 marks a post-byte family the instruction does not
// accept (the core halts with a message rather than guess).
using Timing = std::array<std::uint8_t, 5>;

namespace timing {
//                                      IDX IDX1 IDX2 [D] [IDX2]
inline constexpr Timing kLoad        = {3, 3, 4, 6, 6};     // LDAA ADDD CPX ... TST JMP
inline constexpr Timing kStore       = {2, 3, 3, 5, 5};     // STAA STD STX CLR
inline constexpr Timing kModify      = {3, 4, 5, 6, 6};     // NEG COM INC DEC shifts
inline constexpr Timing kJsr         = {4, 4, 5, 7, 7};
inline constexpr Timing kCall        = {8, 8, 9, 10, 10};
inline constexpr Timing kLea         = {2, 2, 2, 0, 0};
inline constexpr Timing kBitSet      = {4, 4, 6, 0, 0};     // BSET BCLR
inline constexpr Timing kBitBranch   = {4, 6, 8, 0, 0};     // BRSET BRCLR
inline constexpr Timing kMinMaxReg   = {4, 4, 5, 7, 7};     // MAXA MINA EMAXD EMIND
inline constexpr Timing kMinMaxMem   = {4, 5, 6, 7, 7};     // MAXM MINM EMAXM EMINM
inline constexpr Timing kTbl         = {8, 0, 0, 0, 0};
inline constexpr Timing kEtbl        = {10, 0, 0, 0, 0};
}  // namespace timing

// Fixed counts of the non-indexed forms.
namespace cycles {
inline constexpr unsigned kBranchTaken = 3, kBranchNotTaken = 1;           // "PPP" / "P"
inline constexpr unsigned kLongBranchTaken = 4, kLongBranchNotTaken = 3;   // "OPPP" / "OPO"
inline constexpr unsigned kLoop = 3;                                       // "PPP" / "PPO"
inline constexpr unsigned kTrap = 11;                                      // "OfVSPSSPSsP"
inline constexpr unsigned kSwi = 9;                                        // "VSPSSPSsP"
inline constexpr unsigned kRti = 8;                                        // "uUUUUPPP"
inline constexpr unsigned kWai = 8;                                        // "OSSSfSsf"
inline constexpr unsigned kStop = 8;                                       // "OOSSSfSs"
inline constexpr unsigned kStopDisabled = 2;                               // "OO" while S is set
inline constexpr unsigned kBgnd = 5;                                       // "VfPPP"
}  // namespace cycles

namespace detail {

using Row = std::array<std::uint8_t, 16>;

// Page 1, laid out like the opcode map. Zero where the count is not fixed
// (indexed forms, branches, loop primitives, wavr).
inline constexpr std::array<Row, 16> kPage1Rows = {{
    // 0x: BGND MEM INY DEY loop JMPidx JMPext BSR INX DEX RTC RTI BSETidx BCLRidx BRSETidx BRCLRidx
    {5, 5, 1, 1, 0, 0, 3, 4, 1, 1, 6, 8, 0, 0, 0, 0},
    // 1x: ANDCC EDIV MUL EMUL ORCC JSRidx JSRext JSRdir (18) LEAY LEAX LEAS BSET BCLR BRSET BRCLR ext
    {1, 11, 3, 3, 1, 0, 4, 4, 0, 0, 0, 0, 4, 4, 5, 5},
    // 2x: branches
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // 3x: PULX PULY PULA PULB PSHX PSHY PSHA PSHB PULC PSHC PULD PSHD wavr RTS WAI SWI
    {3, 3, 3, 3, 2, 2, 2, 2, 3, 2, 3, 2, 0, 5, 8, 9},
    // 4x: NEGA COMA INCA DECA LSRA ROLA RORA ASRA ASLA LSRD CALLext CALLidx BSET BCLR BRSET BRCLR dir
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 0, 4, 4, 4, 4},
    // 5x: NEGB ... ASLB ASLD STAA STAB STD STY STX STS dir
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2},
    // 6x: indexed read-modify-write, CLR and stores
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // 7x: extended read-modify-write ("rOPw"), CLR ("wOP") and stores ("wOP"/"WOP")
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3},
    // 8x: immediate, A side: SUBA CMPA SBCA SUBD ANDA BITA LDAA CLRA EORA ADCA ORAA ADDA CPD CPY CPX CPS
    {1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    // 9x: direct, A side ("rfP"/"RfP"); TSTA
    {3, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3, 3, 3},
    // Ax: indexed, A side; NOP
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    // Bx: extended, A side ("rOP"/"ROP"); TFR/EXG/SEX
    {3, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3, 3, 3},
    // Cx: immediate, B side: ... ADDD ... CLRB ... LDD LDY LDX LDS
    {1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    // Dx: direct, B side; TSTB
    {3, 3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3, 3, 3},
    // Ex: indexed, B side; TST indexed
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // Fx: extended, B side; TST extended
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
}};

struct Entry {
  std::uint8_t op;
  std::uint8_t cycles;
};

// Page 2 fixed counts. MOVB/MOVW and the indexed forms are counted in the
// core; REV, REVW and WAV by their list length.
inline constexpr Entry kPage2Entries[] = {
    {0x00, 4}, {0x01, 5}, {0x02, 5}, {0x03, 5}, {0x04, 6}, {0x05, 5},  // MOVW
    {0x06, 2}, {0x07, 3},                                              // ABA DAA
    {0x08, 4}, {0x09, 5}, {0x0A, 5}, {0x0B, 4}, {0x0C, 6}, {0x0D, 5},  // MOVB
    {0x0E, 2}, {0x0F, 2},                                              // TAB TBA
    {0x10, 12}, {0x11, 12}, {0x12, 13}, {0x13, 3}, {0x14, 12}, {0x15, 12},  // IDIV FDIV EMACS EMULS EDIVS IDIVS
    {0x16, 2}, {0x17, 2},                                              // SBA CBA
    {0x3D, 8}, {0x3E, cycles::kStop}, {0x3F, 10},                      // TBL STOP ETBL
};

constexpr std::array<std::uint8_t, 256> buildPage1() {
  std::array<std::uint8_t, 256> t{};
  for (int op = 0; op < 256; ++op) t[op] = kPage1Rows[op >> 4][op & 0x0F];
  return t;
}

constexpr std::array<std::uint8_t, 256> buildPage2() {
  std::array<std::uint8_t, 256> t{};
  for (const Entry& e : kPage2Entries) t[e.op] = e.cycles;
  return t;
}

}  // namespace detail

inline constexpr std::array<std::uint8_t, 256> kPage1Cycles = detail::buildPage1();
inline constexpr std::array<std::uint8_t, 256> kPage2Cycles = detail::buildPage2();

// Page-2 opcodes that exist; every other one is the unimplemented-opcode
// TRAP (0x18 0x30-0x39 and 0x18 0x40-0xFF). Page 1 has no holes.
constexpr bool page2Exists(std::uint8_t op) {
  return op < 0x30 || (op >= 0x3A && op <= 0x3F);
}

// The timing row of an indexed opcode, or nullptr when the opcode has no
// indexed form. Page 1: the 6x/Ax/Ex columns and the odd ones out.
constexpr const Timing* indexedTiming(Page page, std::uint8_t op) {
  if (page == Page::P2) {
    if (op >= 0x18 && op <= 0x1F) return (op & 0x04) ? &timing::kMinMaxMem : &timing::kMinMaxReg;
    if (op == 0x3D) return &timing::kTbl;
    if (op == 0x3F) return &timing::kEtbl;
    return nullptr;
  }
  switch (op) {
    case 0x05: return &timing::kLoad;  // JMP
    case 0x0C: case 0x0D: return &timing::kBitSet;
    case 0x0E: case 0x0F: return &timing::kBitBranch;
    case 0x15: return &timing::kJsr;
    case 0x19: case 0x1A: case 0x1B: return &timing::kLea;
    case 0x4B: return &timing::kCall;
    default: break;
  }
  if ((op & 0xF0) == 0x60) return (op & 0x0F) >= 0x09 ? &timing::kStore : &timing::kModify;
  if ((op & 0xB0) == 0xA0 && op != 0xA7) return &timing::kLoad;  // Ax and Ex, TST indexed included
  return nullptr;
}

}  // namespace hc12
