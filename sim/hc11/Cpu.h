#pragma once
// MC68HC11 instruction-set core. One step() executes one instruction (or
// starts one interrupt service) and returns the E-clock cycles it took; the
// same count goes to the bus's tick(), once per step, so devices can be timed
// without a call per cycle.
//
// The core is a template over its bus so that a final bus class costs no
// virtual call per byte. Interrupt requests are level-sensitive lines the
// chip model drives with setRequest(); the core picks the winner by the
// fixed priority order (one maskable source can be promoted, as the chip's
// HPRIO register does) whenever the masks allow it, before each instruction.

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <utility>

#include "sim/hc11/OpcodeTable.h"
#include "sim/hc11/Types.h"

namespace hc11 {

template <class B>
concept CpuBus = requires(B& bus, std::uint16_t address, std::uint8_t value) {
  { bus.read(address) } -> std::convertible_to<std::uint8_t>;
  bus.write(address, value);
};

// The bus type may refer to its Cpu (a chip model raising requests), so the
// concept is checked where the type is complete, not on the class template.
template <class BusT>
class Cpu {
 public:
  explicit Cpu(BusT& bus) : bus_(bus) {
    static_assert(CpuBus<BusT>, "a bus needs read(uint16_t) and write(uint16_t, uint8_t)");
  }

  Registers& registers() { return r_; }
  const Registers& registers() const { return r_; }
  RunState state() const { return state_; }
  // E cycles executed since construction (steps only; reset() costs none).
  std::uint64_t cycles() const { return cycles_; }

  // Sets S, X and I, leaves WAI/STOP, and loads PC from the reset vector of
  // that kind. Request lines are left as they are: the chip model owns them.
  void reset(ResetKind kind = ResetKind::External) {
    state_ = RunState::Running;
    inhibit_ = false;
    r_.ccr |= ccr::S | ccr::X | ccr::I;
    const std::uint8_t v = kind == ResetKind::Cop            ? kVectorCop
                           : kind == ResetKind::ClockMonitor ? kVectorClockMonitor
                                                             : kVectorReset;
    r_.pc = vector(v);
  }

  // One instruction, one interrupt entry, or (halted) one idle cycle after WAI.
  // Returns 0 only while stopped with nothing to wake the CPU: no time passes.
  unsigned step() {
    unsigned n;
    if (state_ != RunState::Running) [[unlikely]] {
      n = stepHalted();
      if (n == 0) return 0;
    } else {
      // After CLI or a TAP that unmasks, one more instruction runs before an
      // interrupt is recognised: "CLI; WAI" must reach the WAI.
      const bool inhibit = inhibit_;
      inhibit_ = false;
      int source = -1;
      if (requests_ != 0 && !inhibit) [[unlikely]]
        source = pendingInterrupt();
      if (source >= 0) [[unlikely]] {
        pushAll();
        enterVector(static_cast<Interrupt>(source));
        n = kInterruptEntryCycles;
      } else {
        n = execute();
      }
    }
    cycles_ += n;
    if constexpr (requires { bus_.tick(n); }) bus_.tick(n);
    return n;
  }

  // Steps until at least minCycles passed or the CPU is stopped for good;
  // returns the cycles run.
  std::uint64_t run(std::uint64_t minCycles) {
    std::uint64_t done = 0;
    while (done < minCycles) {
      const unsigned n = step();
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  // Request lines: asserted while the source's flag and enable are both set.
  void setRequest(Interrupt source, bool asserted) {
    if (asserted)
      requests_ |= interruptBit(source);
    else
      requests_ &= ~interruptBit(source);
  }
  bool requested(Interrupt source) const { return (requests_ & interruptBit(source)) != 0; }
  std::uint32_t requests() const { return requests_; }

  // Makes one maskable source the highest-priority one (XIRQ stays above it).
  // XIRQ itself cannot be promoted; asking for it restores the default (IRQ).
  void setHighestPriority(Interrupt source) {
    promoted_ = source == Interrupt::Xirq ? Interrupt::Irq : source;
  }
  Interrupt highestPriority() const { return promoted_; }

  // High byte of the vector addresses: 0xFF, or 0xBF where a boot ROM
  // supplies the vectors.
  void setVectorPage(std::uint8_t page) { vectorPage_ = page; }
  std::uint8_t vectorPage() const { return vectorPage_; }

  // Cycles spent restarting the clocks when STOP ends (at least one).
  void setStopRecoveryCycles(unsigned n) { stopRecovery_ = n ? n : 1; }

 private:
  // ---- memory -----------------------------------------------------------
  std::uint8_t rd(std::uint16_t a) { return static_cast<std::uint8_t>(bus_.read(a)); }
  void wr(std::uint16_t a, std::uint8_t v) { bus_.write(a, v); }
  std::uint16_t rd16(std::uint16_t a) {
    const std::uint8_t hi = rd(a);
    return static_cast<std::uint16_t>(hi << 8 | rd(static_cast<std::uint16_t>(a + 1)));
  }
  void wr16(std::uint16_t a, std::uint16_t v) {
    wr(a, static_cast<std::uint8_t>(v >> 8));
    wr(static_cast<std::uint16_t>(a + 1), static_cast<std::uint8_t>(v));
  }
  std::uint8_t fetch() { return rd(r_.pc++); }
  std::uint16_t fetch16() {
    const std::uint8_t hi = fetch();
    return static_cast<std::uint16_t>(hi << 8 | fetch());
  }
  void push8(std::uint8_t v) { wr(r_.sp--, v); }
  void push16(std::uint16_t v) {
    push8(static_cast<std::uint8_t>(v));
    push8(static_cast<std::uint8_t>(v >> 8));
  }
  std::uint8_t pull8() { return rd(++r_.sp); }
  std::uint16_t pull16() {
    const std::uint8_t hi = pull8();
    return static_cast<std::uint16_t>(hi << 8 | pull8());
  }
  // Interrupt frame, lowest address last: PCL PCH IYL IYH IXL IXH A B CCR.
  void pushAll() {
    push16(r_.pc);
    push16(r_.y);
    push16(r_.x);
    push8(r_.a);
    push8(r_.b);
    push8(r_.ccr);
  }
  std::uint16_t vector(std::uint8_t low) {
    return rd16(static_cast<std::uint16_t>(vectorPage_ << 8 | low));
  }

  // ---- condition codes --------------------------------------------------
  static constexpr std::uint8_t kNZVC = ccr::N | ccr::Z | ccr::V | ccr::C;

  void setFlags(std::uint8_t affected, std::uint8_t values) {
    r_.ccr = static_cast<std::uint8_t>((r_.ccr & ~affected) | values);
  }
  static std::uint8_t nz8(std::uint8_t v) {
    return static_cast<std::uint8_t>((v & 0x80 ? ccr::N : 0) | (v == 0 ? ccr::Z : 0));
  }
  static std::uint8_t nz16(std::uint16_t v) {
    return static_cast<std::uint8_t>((v & 0x8000 ? ccr::N : 0) | (v == 0 ? ccr::Z : 0));
  }
  // Loads, stores, logic: N and Z from the value, V cleared.
  void nzv8(std::uint8_t v) { setFlags(ccr::N | ccr::Z | ccr::V, nz8(v)); }
  void nzv16(std::uint16_t v) { setFlags(ccr::N | ccr::Z | ccr::V, nz16(v)); }

  std::uint8_t add8(unsigned a, unsigned m, unsigned carry) {
    const unsigned r = a + m + carry;
    const std::uint8_t f = static_cast<std::uint8_t>(
        ((a ^ m ^ r) & 0x10 ? ccr::H : 0) | nz8(static_cast<std::uint8_t>(r)) |
        (~(a ^ m) & (a ^ r) & 0x80 ? ccr::V : 0) | (r & 0x100 ? ccr::C : 0));
    setFlags(ccr::H | kNZVC, f);
    return static_cast<std::uint8_t>(r);
  }
  std::uint8_t sub8(unsigned a, unsigned m, unsigned borrow) {
    const unsigned r = a - m - borrow;
    const std::uint8_t f = static_cast<std::uint8_t>(nz8(static_cast<std::uint8_t>(r)) |
                                                     ((a ^ m) & (a ^ r) & 0x80 ? ccr::V : 0) |
                                                     (r & 0x100 ? ccr::C : 0));
    setFlags(kNZVC, f);
    return static_cast<std::uint8_t>(r);
  }
  std::uint16_t add16(unsigned a, unsigned m) {
    const unsigned r = a + m;
    const std::uint8_t f = static_cast<std::uint8_t>(nz16(static_cast<std::uint16_t>(r)) |
                                                     (~(a ^ m) & (a ^ r) & 0x8000 ? ccr::V : 0) |
                                                     (r & 0x10000 ? ccr::C : 0));
    setFlags(kNZVC, f);
    return static_cast<std::uint16_t>(r);
  }
  std::uint16_t sub16(unsigned a, unsigned m) {
    const unsigned r = a - m;
    const std::uint8_t f = static_cast<std::uint8_t>(nz16(static_cast<std::uint16_t>(r)) |
                                                     ((a ^ m) & (a ^ r) & 0x8000 ? ccr::V : 0) |
                                                     (r & 0x10000 ? ccr::C : 0));
    setFlags(kNZVC, f);
    return static_cast<std::uint16_t>(r);
  }

  // Shifts and rotates: V = N xor C after the operation.
  std::uint8_t shifted(unsigned r, bool carry) {
    const std::uint8_t v = static_cast<std::uint8_t>(r);
    const bool n = v & 0x80;
    setFlags(kNZVC, static_cast<std::uint8_t>(nz8(v) | (carry ? ccr::C : 0) | (n != carry ? ccr::V : 0)));
    return v;
  }

  // The single-operand column shared by accumulators (4x, 5x) and memory
  // (6x, 7x): returns the new value (TST returns it unchanged).
  template <unsigned low>
  std::uint8_t modify(std::uint8_t m) {
    const unsigned c = r_.ccr & ccr::C;
    switch (low) {
      case 0x0: return sub8(0, m, 0);                                  // NEG
      case 0x3: {                                                      // COM
        const std::uint8_t v = static_cast<std::uint8_t>(~m);
        setFlags(kNZVC, static_cast<std::uint8_t>(nz8(v) | ccr::C));
        return v;
      }
      case 0x4: return shifted(m >> 1, m & 1);                         // LSR
      case 0x6: return shifted(m >> 1 | c << 7, m & 1);                // ROR
      case 0x7: return shifted(m >> 1 | (m & 0x80), m & 1);            // ASR
      case 0x8: return shifted(unsigned(m) << 1, m & 0x80);            // ASL
      case 0x9: return shifted(unsigned(m) << 1 | c, m & 0x80);        // ROL
      case 0xA: {                                                      // DEC
        const std::uint8_t v = static_cast<std::uint8_t>(m - 1);
        setFlags(ccr::N | ccr::Z | ccr::V, static_cast<std::uint8_t>(nz8(v) | (m == 0x80 ? ccr::V : 0)));
        return v;
      }
      case 0xC: {                                                      // INC
        const std::uint8_t v = static_cast<std::uint8_t>(m + 1);
        setFlags(ccr::N | ccr::Z | ccr::V, static_cast<std::uint8_t>(nz8(v) | (m == 0x7F ? ccr::V : 0)));
        return v;
      }
      case 0xD:                                                        // TST
        setFlags(kNZVC, nz8(m));
        return m;
      default:                                                         // CLR (0xF)
        setFlags(kNZVC, ccr::Z);
        return 0;
    }
  }

  // ---- addressing by page -----------------------------------------------
  // Pages 2 and 4 index with Y; pages 2 and 3 use Y where page 1 uses X as
  // the loaded/stored/compared register.
  template <Page P>
  std::uint16_t indexBase() const {
    return (P == Page::P2 || P == Page::P4) ? r_.y : r_.x;
  }
  template <Page P>
  std::uint16_t& indexReg() {
    return (P == Page::P2 || P == Page::P3) ? r_.y : r_.x;
  }
  template <Page P>
  std::uint16_t indexed() {
    return static_cast<std::uint16_t>(indexBase<P>() + fetch());
  }

  void branchIf(bool taken) {
    const auto rel = static_cast<std::int8_t>(fetch());
    if (taken) r_.pc = static_cast<std::uint16_t>(r_.pc + rel);
  }
  template <std::uint8_t op>
  bool condition() const {
    const std::uint8_t c = r_.ccr;
    const bool n = c & ccr::N, z = c & ccr::Z, v = c & ccr::V, cy = c & ccr::C;
    bool t;
    switch ((op >> 1) & 7) {
      case 0: t = true; break;              // BRA / BRN
      case 1: t = !(cy || z); break;        // BHI / BLS
      case 2: t = !cy; break;               // BCC / BCS
      case 3: t = !z; break;                // BNE / BEQ
      case 4: t = !v; break;                // BVC / BVS
      case 5: t = !n; break;                // BPL / BMI
      case 6: t = n == v; break;            // BGE / BLT
      default: t = !z && n == v; break;     // BGT / BLE
    }
    return (op & 1) ? !t : t;
  }

  // 0x12-0x15 (direct) and 0x1C-0x1F (indexed): BSET/BCLR set N and Z from
  // the result and clear V; BRSET/BRCLR change no flag.
  template <Page P, std::uint8_t op>
  void bitOp() {
    const std::uint16_t ea = (op & 0x08) ? indexed<P>() : fetch();
    const std::uint8_t mask = fetch();
    switch (op & 0x03) {
      case 0: {  // BSET
        const std::uint8_t v = static_cast<std::uint8_t>(rd(ea) | mask);
        wr(ea, v);
        nzv8(v);
        break;
      }
      case 1: {  // BCLR
        const std::uint8_t v = static_cast<std::uint8_t>(rd(ea) & ~mask);
        wr(ea, v);
        nzv8(v);
        break;
      }
      case 2: branchIf((~rd(ea) & mask) == 0); break;  // BRSET: all mask bits set
      default: branchIf((rd(ea) & mask) == 0); break;  // BRCLR: all mask bits clear
    }
  }

  // 0x60-0x7F: memory forms of the single-operand column, and JMP.
  template <Page P, std::uint8_t op>
  void memoryModify() {
    const std::uint16_t ea = (op & 0x10) ? fetch16() : indexed<P>();
    constexpr unsigned low = op & 0x0F;
    if (low == 0xE) {  // JMP
      r_.pc = ea;
      return;
    }
    const std::uint8_t v = modify<low>(rd(ea));
    if (low != 0xD) wr(ea, v);  // TST only reads
  }

  // 0x80-0xFF: the two-operand block. Immediate operands are read where
  // they stand in the instruction stream, so every mode ends in one
  // effective address.
  template <Page P, std::uint8_t op>
  void twoOperand() {
    constexpr unsigned low = op & 0x0F;
    if constexpr (P == Page::P1) {
      if (op == 0x8D) {  // BSR
        const auto rel = static_cast<std::int8_t>(fetch());
        push16(r_.pc);
        r_.pc = static_cast<std::uint16_t>(r_.pc + rel);
        return;
      }
      if (op == 0xCF) {  // STOP: a NOP while S is set
        if (!(r_.ccr & ccr::S)) state_ = RunState::Stopped;
        return;
      }
    }
    if (op == 0x8F) {  // XGDX / XGDY
      std::uint16_t& reg = indexReg<P>();
      const std::uint16_t d = r_.d();
      r_.setD(reg);
      reg = d;
      return;
    }
    std::uint16_t ea;
    switch ((op >> 4) & 3) {
      case 0:
        ea = r_.pc;
        r_.pc = static_cast<std::uint16_t>(r_.pc + ((low == 0x3 || low == 0xC || low == 0xE) ? 2 : 1));
        break;
      case 1: ea = fetch(); break;
      case 2: ea = indexed<P>(); break;
      default: ea = fetch16(); break;
    }
    std::uint8_t& acc = (op & 0x40) ? r_.b : r_.a;
    switch (low) {
      case 0x0: acc = sub8(acc, rd(ea), 0); break;                        // SUB
      case 0x1: sub8(acc, rd(ea), 0); break;                              // CMP
      case 0x2: acc = sub8(acc, rd(ea), r_.ccr & ccr::C); break;          // SBC
      case 0x3: {
        const std::uint16_t m = rd16(ea);
        if constexpr (P == Page::P3 || P == Page::P4)
          sub16(r_.d(), m);                                               // CPD
        else if (op & 0x40)
          r_.setD(add16(r_.d(), m));                                      // ADDD
        else
          r_.setD(sub16(r_.d(), m));                                      // SUBD
        break;
      }
      case 0x4: acc &= rd(ea); nzv8(acc); break;                          // AND
      case 0x5: nzv8(static_cast<std::uint8_t>(acc & rd(ea))); break;     // BIT
      case 0x6: acc = rd(ea); nzv8(acc); break;                           // LDA
      case 0x7: wr(ea, acc); nzv8(acc); break;                            // STA
      case 0x8: acc ^= rd(ea); nzv8(acc); break;                          // EOR
      case 0x9: acc = add8(acc, rd(ea), r_.ccr & ccr::C); break;          // ADC
      case 0xA: acc |= rd(ea); nzv8(acc); break;                          // ORA
      case 0xB: acc = add8(acc, rd(ea), 0); break;                        // ADD
      case 0xC:
        if (op & 0x40) {                                                  // LDD
          r_.setD(rd16(ea));
          nzv16(r_.d());
        } else {
          sub16(indexReg<P>(), rd16(ea));                                 // CPX / CPY
        }
        break;
      case 0xD:
        if (op & 0x40) {                                                  // STD
          wr16(ea, r_.d());
          nzv16(r_.d());
        } else {                                                          // JSR
          push16(r_.pc);
          r_.pc = ea;
        }
        break;
      case 0xE: {                                                         // LDS / LDX / LDY
        std::uint16_t& reg = (op & 0x40) ? indexReg<P>() : r_.sp;
        reg = rd16(ea);
        nzv16(reg);
        break;
      }
      default: {                                                          // STS / STX / STY
        const std::uint16_t reg = (op & 0x40) ? indexReg<P>() : r_.sp;
        wr16(ea, reg);
        nzv16(reg);
        break;
      }
    }
  }

  // ---- instructions with their own rules ----------------------------------
  void idiv() {
    const std::uint16_t d = r_.d(), x = r_.x;
    if (x == 0) {  // quotient all ones, remainder left as it was
      r_.x = 0xFFFF;
      setFlags(ccr::Z | ccr::V | ccr::C, ccr::C);
      return;
    }
    r_.x = static_cast<std::uint16_t>(d / x);
    r_.setD(static_cast<std::uint16_t>(d % x));
    setFlags(ccr::Z | ccr::V | ccr::C, r_.x == 0 ? ccr::Z : 0);
  }
  // Fractional divide: D:0000 / X with D < X; V when X <= D (the quotient
  // would not be a fraction), C when X is zero.
  void fdiv() {
    const std::uint16_t d = r_.d(), x = r_.x;
    if (x <= d) {
      r_.x = 0xFFFF;
      setFlags(ccr::Z | ccr::V | ccr::C, static_cast<std::uint8_t>(ccr::V | (x == 0 ? ccr::C : 0)));
      return;
    }
    const std::uint32_t n = std::uint32_t(d) << 16;
    r_.x = static_cast<std::uint16_t>(n / x);
    r_.setD(static_cast<std::uint16_t>(n % x));
    setFlags(ccr::Z | ccr::V | ccr::C, r_.x == 0 ? ccr::Z : 0);
  }
  // Decimal adjust after a binary add of two BCD bytes; H and C say which
  // digits overflowed. V is left as it was.
  void daa() {
    const std::uint8_t a = r_.a;
    unsigned correction = 0;
    bool carry = r_.ccr & ccr::C;
    if ((r_.ccr & ccr::H) || (a & 0x0F) > 9) correction |= 0x06;
    if (carry || a > 0x99) {
      correction |= 0x60;
      carry = true;
    }
    r_.a = static_cast<std::uint8_t>(a + correction);
    setFlags(ccr::N | ccr::Z | ccr::C, static_cast<std::uint8_t>(nz8(r_.a) | (carry ? ccr::C : 0)));
  }
  // CCR from a byte (TAP, RTI): X may go from 1 to 0 but never back.
  void loadCcr(std::uint8_t v) {
    r_.ccr = static_cast<std::uint8_t>(v & (r_.ccr | ~ccr::X));
  }

  unsigned illegal(std::uint16_t start) {
    r_.pc = start;  // the handler finds the offending opcode (or its prebyte) here
    pushAll();
    r_.ccr |= ccr::I;
    r_.pc = vector(kVectorIllegalOpcode);
    return kIllegalOpcodeCycles;
  }

  // ---- decoding ---------------------------------------------------------
  // One handler per opcode and page, each compiled with its addressing mode
  // and operation fixed: decoding costs one indexed call per instruction.
  using Handler = unsigned (*)(Cpu&);

  template <Page P, std::uint8_t op>
  static unsigned handler(Cpu& cpu) {
    return cpu.template exec<P, op>();
  }
  template <Page P, std::size_t... I>
  static constexpr std::array<Handler, 256> makeTable(std::index_sequence<I...>) {
    return {{&Cpu::template handler<P, static_cast<std::uint8_t>(I)>...}};
  }
  template <Page P>
  static const std::array<Handler, 256>& table() {
    static constexpr std::array<Handler, 256> t = makeTable<P>(std::make_index_sequence<256>{});
    return t;
  }

  unsigned execute() { return table<Page::P1>()[fetch()](*this); }

  template <Page P, std::uint8_t op>
  unsigned exec() {
    if constexpr (P == Page::P1 && op == kPrebyteP2) {
      return table<Page::P2>()[fetch()](*this);
    } else if constexpr (P == Page::P1 && op == kPrebyteP3) {
      return table<Page::P3>()[fetch()](*this);
    } else if constexpr (P == Page::P1 && op == kPrebyteP4) {
      return table<Page::P4>()[fetch()](*this);
    } else if constexpr (instructionCycles(P, op) == 0) {
      // Back to the opcode, or to its prebyte.
      return illegal(static_cast<std::uint16_t>(r_.pc - (P == Page::P1 ? 1 : 2)));
    } else {
      if constexpr (op >= 0x80) {
        twoOperand<P, op>();
      } else if constexpr (op >= 0x60) {
        memoryModify<P, op>();
      } else if constexpr (op >= 0x40) {
        std::uint8_t& acc = (op & 0x10) ? r_.b : r_.a;
        acc = modify<op & 0x0F>(acc);
      } else if constexpr ((op & 0xF0) == 0x20) {
        branchIf(condition<op>());
      } else if constexpr (P == Page::P1) {
        inherent<op>();
      } else {
        inherentY<P, op>();  // only page 2 has opcodes below 0x60
      }
      return instructionCycles(P, op);
    }
  }

  template <std::uint8_t op>
  void inherent() {
    switch (op) {
      case 0x01: break;                                                    // NOP
      case 0x02: idiv(); break;
      case 0x03: fdiv(); break;
      case 0x04: {                                                         // LSRD
        const std::uint16_t d = r_.d();
        r_.setD(static_cast<std::uint16_t>(d >> 1));
        const bool c = d & 1;
        setFlags(kNZVC, static_cast<std::uint8_t>((r_.d() == 0 ? ccr::Z : 0) | (c ? ccr::C | ccr::V : 0)));
        break;
      }
      case 0x05: {                                                         // ASLD
        const std::uint16_t d = r_.d();
        r_.setD(static_cast<std::uint16_t>(d << 1));
        const bool c = d & 0x8000, n = r_.d() & 0x8000;
        setFlags(kNZVC, static_cast<std::uint8_t>(nz16(r_.d()) | (c ? ccr::C : 0) | (n != c ? ccr::V : 0)));
        break;
      }
      case 0x06: {                                                         // TAP
        const std::uint8_t before = r_.ccr;
        loadCcr(r_.a);
        if (before & ~r_.ccr & (ccr::I | ccr::X)) inhibit_ = true;
        break;
      }
      case 0x07: r_.a = r_.ccr; break;                                     // TPA
      case 0x08: r_.x++; setFlags(ccr::Z, r_.x == 0 ? ccr::Z : 0); break;  // INX
      case 0x09: r_.x--; setFlags(ccr::Z, r_.x == 0 ? ccr::Z : 0); break;  // DEX
      case 0x0A: r_.ccr &= ~ccr::V; break;                                 // CLV
      case 0x0B: r_.ccr |= ccr::V; break;                                  // SEV
      case 0x0C: r_.ccr &= ~ccr::C; break;                                 // CLC
      case 0x0D: r_.ccr |= ccr::C; break;                                  // SEC
      case 0x0E:                                                           // CLI
        if (r_.ccr & ccr::I) inhibit_ = true;
        r_.ccr &= ~ccr::I;
        break;
      case 0x0F: r_.ccr |= ccr::I; break;                                  // SEI
      case 0x10: r_.a = sub8(r_.a, r_.b, 0); break;                        // SBA
      case 0x11: sub8(r_.a, r_.b, 0); break;                               // CBA
      case 0x12: case 0x13: case 0x14: case 0x15:
      case 0x1C: case 0x1D: case 0x1E: case 0x1F: bitOp<Page::P1, op>(); break;
      case 0x16: r_.b = r_.a; nzv8(r_.b); break;                           // TAB
      case 0x17: r_.a = r_.b; nzv8(r_.a); break;                           // TBA
      case 0x19: daa(); break;
      case 0x1B: r_.a = add8(r_.a, r_.b, 0); break;                        // ABA
      case 0x30: r_.x = static_cast<std::uint16_t>(r_.sp + 1); break;      // TSX
      case 0x31: r_.sp++; break;                                           // INS
      case 0x32: r_.a = pull8(); break;                                    // PULA
      case 0x33: r_.b = pull8(); break;                                    // PULB
      case 0x34: r_.sp--; break;                                           // DES
      case 0x35: r_.sp = static_cast<std::uint16_t>(r_.x - 1); break;      // TXS
      case 0x36: push8(r_.a); break;                                       // PSHA
      case 0x37: push8(r_.b); break;                                       // PSHB
      case 0x38: r_.x = pull16(); break;                                   // PULX
      case 0x39: r_.pc = pull16(); break;                                  // RTS
      case 0x3A: r_.x = static_cast<std::uint16_t>(r_.x + r_.b); break;    // ABX
      case 0x3B:                                                           // RTI
        loadCcr(pull8());
        r_.b = pull8();
        r_.a = pull8();
        r_.x = pull16();
        r_.y = pull16();
        r_.pc = pull16();
        break;
      case 0x3C: push16(r_.x); break;                                      // PSHX
      case 0x3D:                                                           // MUL: C = bit 7 of B, for rounding
        r_.setD(static_cast<std::uint16_t>(r_.a * r_.b));
        setFlags(ccr::C, (r_.b & 0x80) ? ccr::C : 0);
        break;
      case 0x3E:                                                           // WAI
        pushAll();
        state_ = RunState::Waiting;
        break;
      case 0x3F:                                                           // SWI
        pushAll();
        r_.ccr |= ccr::I;
        r_.pc = vector(kVectorSwi);
        break;
      default: break;
    }
  }

  template <Page P, std::uint8_t op>
  void inherentY() {
    switch (op) {
      case 0x08: r_.y++; setFlags(ccr::Z, r_.y == 0 ? ccr::Z : 0); break;  // INY
      case 0x09: r_.y--; setFlags(ccr::Z, r_.y == 0 ? ccr::Z : 0); break;  // DEY
      case 0x1C: case 0x1D: case 0x1E: case 0x1F: bitOp<P, op>(); break;
      case 0x30: r_.y = static_cast<std::uint16_t>(r_.sp + 1); break;      // TSY
      case 0x35: r_.sp = static_cast<std::uint16_t>(r_.y - 1); break;      // TYS
      case 0x38: r_.y = pull16(); break;                                   // PULY
      case 0x3A: r_.y = static_cast<std::uint16_t>(r_.y + r_.b); break;    // ABY
      case 0x3C: push16(r_.y); break;                                      // PSHY
      default: break;
    }
  }

  // ---- interrupts -------------------------------------------------------
  int pendingInterrupt() const {
    std::uint32_t req = requests_;
    if ((req & interruptBit(Interrupt::Xirq)) && !(r_.ccr & ccr::X))
      return static_cast<int>(Interrupt::Xirq);
    if (r_.ccr & ccr::I) return -1;
    req &= ~interruptBit(Interrupt::Xirq);
    if (req == 0) return -1;
    if (req & interruptBit(promoted_)) return static_cast<int>(promoted_);
    return std::bit_width(req) - 1;
  }

  void enterVector(Interrupt source) {
    r_.ccr |= ccr::I;
    if (source == Interrupt::Xirq) r_.ccr |= ccr::X;
    r_.pc = vector(vectorOffset(source));
    if constexpr (requires { bus_.interruptTaken(source); }) bus_.interruptTaken(source);
  }

  unsigned stepHalted() {
    if (state_ == RunState::Waiting) {
      const int source = pendingInterrupt();
      if (source < 0) return 1;  // clocks run: one idle cycle
      state_ = RunState::Running;
      enterVector(static_cast<Interrupt>(source));  // stacked by WAI already
      return kWaitWakeCycles;
    }
    // Stopped: only the pins can restart the clocks. XIRQ does so even
    // when masked (execution then continues after STOP); the interrupt
    // itself, if unmasked, is taken by the next step.
    const bool xirq = requests_ & interruptBit(Interrupt::Xirq);
    const bool irq = (requests_ & interruptBit(Interrupt::Irq)) && !(r_.ccr & ccr::I);
    if (!xirq && !irq) return 0;
    state_ = RunState::Running;
    return stopRecovery_;
  }

  BusT& bus_;
  Registers r_;
  RunState state_ = RunState::Running;
  std::uint64_t cycles_ = 0;
  std::uint32_t requests_ = 0;
  Interrupt promoted_ = Interrupt::Irq;
  std::uint8_t vectorPage_ = 0xFF;
  unsigned stopRecovery_ = kStopRecoveryCycles;
  bool inhibit_ = false;
};

// The virtual-call flavour, compiled once in the library.
extern template class Cpu<Bus>;
using DynamicCpu = Cpu<Bus>;

}  // namespace hc11
