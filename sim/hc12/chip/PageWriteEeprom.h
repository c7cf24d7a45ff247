#pragma once
// A byte-wide parallel EEPROM with page writes, as the A4 boards put in
// their program-memory socket: bytes written within 150 us of each other to
// one 64-byte page are collected and programmed together once the window
// closes (5 ms); while the part programs, a read returns the complement of
// bit 7 of the last byte written (data polling) with bit 6 toggling on every
// read, and writes are ignored. A write with the write-enable jumper off
// never reaches the part. Times are in E-clock cycles.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "sim/hc12/chip/ExternalBus.h"

namespace hc12 {

class PageWriteEeprom {
 public:
  static constexpr unsigned kPage = 64;

  PageWriteEeprom(std::uint32_t size, double eClockHz)
      : window_(static_cast<std::uint64_t>(150e-6 * eClockHz)),
        writeTime_(static_cast<std::uint64_t>(5e-3 * eClockHz)),
        data_(size, 0xFF) {}

  std::uint32_t size() const { return static_cast<std::uint32_t>(data_.size()); }

  std::uint8_t read(std::uint32_t offset, std::uint64_t now) {
    update(now);
    // Reading ends the byte-load window at once: the part starts programming.
    if (state_ == State::Loading) startWrite(now);
    if (state_ == State::Writing) {
      toggle_ ^= 0x40;
      return static_cast<std::uint8_t>((~last_ & 0x80) | toggle_ | (last_ & 0x3F));
    }
    return data_[offset % size()];
  }

  void write(std::uint32_t offset, std::uint8_t v, std::uint64_t now) {
    update(now);
    if (state_ == State::Writing) return;
    offset %= size();
    const std::uint32_t page = offset / kPage;
    if (state_ == State::Idle) {
      state_ = State::Loading;
      page_ = page;
      loaded_.fill(false);
    } else if (page != page_) {
      return;  // another page inside the window: the part keeps the first one
    }
    buffer_[offset % kPage] = v;
    loaded_[offset % kPage] = true;
    last_ = v;
    windowEnd_ = now + window_;
  }

  // The next cycle at which the part changes by itself, after `now`.
  std::uint64_t nextEvent(std::uint64_t now) const {
    if (state_ == State::Loading) {
      if (windowEnd_ > now) return windowEnd_;
      return windowEnd_ + writeTime_ > now ? windowEnd_ + writeTime_ : now + 1;
    }
    if (state_ == State::Writing) return writeEnd_ > now ? writeEnd_ : now + 1;
    return kNoEvent;
  }
  bool busy(std::uint64_t now) const { return nextEvent(now) != kNoEvent; }

  std::uint8_t peek(std::uint32_t offset) const { return data_[offset % size()]; }
  void poke(std::uint32_t offset, std::uint8_t v) { data_[offset % size()] = v; }

 private:
  enum class State { Idle, Loading, Writing };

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

  std::uint64_t window_, writeTime_;
  std::vector<std::uint8_t> data_;
  State state_ = State::Idle;
  std::uint32_t page_ = 0;
  std::array<std::uint8_t, kPage> buffer_{};
  std::array<bool, kPage> loaded_{};
  std::uint8_t last_ = 0xFF;
  std::uint8_t toggle_ = 0;
  std::uint64_t windowEnd_ = 0, writeEnd_ = 0;
};

}  // namespace hc12
