#pragma once
// A 32 KiB parallel EEPROM with page writes, as boards put on the HC11's
// external bus: bytes written within 150 µs of each other to one 64-byte
// page are collected and programmed together once the window closes; while
// the part programs, a read returns the complement of bit 7 of the last byte
// written (data polling) with bit 6 toggling on every read, and writes are
// ignored. Times are in E-clock cycles.

#include <array>
#include <cstdint>
#include <vector>

namespace hc11 {

class PageEeprom {
 public:
  static constexpr unsigned kSize = 0x8000;
  static constexpr unsigned kPage = 64;

  PageEeprom(std::uint16_t base, double eClockHz)
      : base_(base),
        window_(static_cast<std::uint64_t>(150e-6 * eClockHz)),
        writeTime_(static_cast<std::uint64_t>(5e-3 * eClockHz)),
        data_(kSize, 0xFF) {}

  bool contains(std::uint16_t a) const { return static_cast<std::uint16_t>(a - base_) < kSize; }
  bool busy(std::uint64_t now) {
    update(now);
    return state_ != State::Idle;
  }

  std::uint8_t read(std::uint16_t a, std::uint64_t now) {
    update(now);
    // Reading ends the byte-load window at once: the part starts programming.
    if (state_ == State::Loading) startWrite(now);
    if (state_ == State::Writing) {
      toggle_ ^= 0x40;
      return static_cast<std::uint8_t>((~last_ & 0x80) | toggle_ | (last_ & 0x3F));
    }
    return data_[offset(a)];
  }

  void write(std::uint16_t a, std::uint8_t v, std::uint64_t now) {
    update(now);
    if (state_ == State::Writing) return;
    const unsigned page = offset(a) / kPage;
    if (state_ == State::Idle) {
      state_ = State::Loading;
      page_ = page;
      loaded_.fill(false);
    } else if (page != page_) {
      return;  // another page inside the window: the part keeps the first one
    }
    buffer_[offset(a) % kPage] = v;
    loaded_[offset(a) % kPage] = true;
    last_ = v;
    windowEnd_ = now + window_;
  }

  std::uint8_t peek(std::uint16_t a) const { return data_[offset(a)]; }
  void poke(std::uint16_t a, std::uint8_t v) { data_[offset(a)] = v; }

 private:
  enum class State { Idle, Loading, Writing };

  unsigned offset(std::uint16_t a) const { return static_cast<std::uint16_t>(a - base_) % kSize; }

  void startWrite(std::uint64_t at) {
    state_ = State::Writing;
    writeEnd_ = at + writeTime_;
  }

  void update(std::uint64_t now) {
    if (state_ == State::Loading && now >= windowEnd_) startWrite(windowEnd_);
    if (state_ == State::Writing && now >= writeEnd_) {
      for (unsigned i = 0; i < kPage; ++i)
        if (loaded_[i]) data_[page_ * kPage + i] = buffer_[i];
      state_ = State::Idle;
    }
  }

  std::uint16_t base_;
  std::uint64_t window_, writeTime_;
  std::vector<std::uint8_t> data_;
  State state_ = State::Idle;
  unsigned page_ = 0;
  std::array<std::uint8_t, kPage> buffer_{};
  std::array<bool, kPage> loaded_{};
  std::uint8_t last_ = 0xFF;
  std::uint8_t toggle_ = 0;
  std::uint64_t windowEnd_ = 0, writeEnd_ = 0;
};

}  // namespace hc11
