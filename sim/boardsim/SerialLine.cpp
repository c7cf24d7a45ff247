#include "SerialLine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace boardsim {

double monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SerialLine::wireNow(double realNow) const {
  if (pace_ || !any_) return realNow;
  return std::max(realNow, lastStart_ + (realNow - lastArrival_));
}

double SerialLine::realAt(double wireTime, double realNow) const {
  double ahead = wireTime - wireNow(realNow);
  return ahead > 0 ? realNow + ahead : realNow;
}

namespace {

int ones(unsigned v) {
  int n = 0;
  for (; v; v >>= 1) n += v & 1;
  return n;
}

}  // namespace

Frame SerialLine::send(uint8_t byte, double rate, double realNow, const CharFormat& format) {
  return sendAt(byte, rate, wireNow(realNow), realNow, format);
}

Frame SerialLine::sendAt(uint8_t byte, double rate, double wireStart, double realNow,
                         const CharFormat& format) {
  Frame f;
  f.format = format;
  f.byte = static_cast<uint8_t>(byte & ((1u << format.dataBits) - 1));
  f.rate = rate;
  f.slots = format.slots();
  f.levels = static_cast<uint16_t>(f.byte << 1);
  int slot = 1 + format.dataBits;
  if (format.parity) {
    bool bit = (ones(f.byte) & 1) != (format.oddParity ? 1 : 0);
    if (bit) f.levels |= static_cast<uint16_t>(1u << slot);
    ++slot;
  }
  for (; slot < f.slots; ++slot) f.levels |= static_cast<uint16_t>(1u << slot);
  // Never before the end of the last frame, nor before where the receiver
  // already is (a sender's clock may lag the line's, or run apart from it).
  f.start = std::max(any_ ? std::max(lastEnd_, wireStart) : wireStart, huntFrom_);
  frames_.push_back(f);
  any_ = true;
  lastStart_ = f.start;
  lastArrival_ = realNow;
  lastEnd_ = f.end();
  return f;
}

int SerialLine::levelAt(double t) const {
  for (const Frame& f : frames_) {
    if (t < f.start) return 1;
    if (t < f.end()) {
      int slot = static_cast<int>(std::floor((t - f.start) * f.rate));
      if (slot <= 0) return 0;
      if (slot >= f.slots) return 1;
      return (f.levels >> slot) & 1;
    }
  }
  return 1;  // idle
}

// First falling edge at or after t. Every frame starts with one (the line is
// high before a start bit); inside a frame there is one wherever a 1 bit is
// followed by a 0 bit.
std::optional<double> SerialLine::edgeFrom(double t) const {
  const double eps = 1e-12;
  for (const Frame& f : frames_) {
    if (f.end() <= t) continue;
    if (f.start >= t - eps) return f.start;
    int prev = 0;  // start bit
    for (int slot = 1; slot < f.slots; ++slot) {
      int level = (f.levels >> slot) & 1;
      double at = f.start + slot / f.rate;
      if (prev == 1 && level == 0 && at >= t - eps) return at;
      prev = level;
    }
  }
  return std::nullopt;
}

std::optional<double> SerialLine::nextEdge() const { return edgeFrom(huntFrom_); }

void SerialLine::dropBefore(double t) {
  while (!frames_.empty() && frames_.front().end() <= t) frames_.pop_front();
}

SerialLine::Status SerialLine::receive(double rxRate, double realNow, Received* out,
                                       double* wakeReal, const CharFormat& rx, double ahead) {
  // The receiver checks one stop bit, after the data and parity bits.
  const int stopSlot = 1 + rx.dataBits + (rx.parity ? 1 : 0);
  for (;;) {
    std::optional<double> edge = edgeFrom(huntFrom_);
    if (!edge) {
      dropBefore(huntFrom_);
      return Status::Empty;
    }
    const double e = *edge;
    const double bit = 1.0 / rxRate;
    const double stop = e + (stopSlot + 0.5) * bit;
    const double now = wireNow(realNow);

    const Frame* owner = nullptr;
    for (const Frame& f : frames_)
      if (e >= f.start && e < f.end()) { owner = &f; break; }

    Received r;
    r.edge = e;
    r.stopSample = stop;
    if (owner) {
      r.sentRate = owner->rate;
      r.sentByte = owner->byte;
    }
    bool exact = owner && owner->start == e &&
                 std::fabs(owner->rate - rxRate) <= kRateTolerance * rxRate &&
                 owner->format.dataBits == rx.dataBits && owner->format.parity == rx.parity &&
                 (!rx.parity || owner->format.oddParity == rx.oddParity);
    if (exact) {
      r.byte = owner->byte;
    } else {
      // Samples beyond the known frames are final only once no later frame
      // can still start inside the sampling window.
      if (stop > std::max(lastEnd_, now)) {
        *wakeReal = realAt(stop, realNow);
        return Status::NotYet;
      }
      if (levelAt(e + 0.5 * bit) != 0) {  // false start: glitch, keep hunting
        huntFrom_ = e + 0.5 * bit;
        continue;
      }
      uint8_t v = 0;
      for (int i = 0; i < rx.dataBits; ++i)
        if (levelAt(e + (i + 1.5) * bit)) v |= static_cast<uint8_t>(1u << i);
      r.byte = v;
      r.framingError = levelAt(stop) == 0;
      if (rx.parity) {
        int p = levelAt(e + (rx.dataBits + 1.5) * bit);
        r.parityError = ((ones(v) + p) & 1) != (rx.oddParity ? 1 : 0);
      }
      r.garbled = !owner || owner->start != e || owner->byte != v || r.framingError ||
                  r.parityError;
    }
    if (pace_ && std::max(now, exact ? ahead : 0.0) < stop) {
      *wakeReal = realAt(stop, realNow);
      return Status::NotYet;
    }
    huntFrom_ = stop;
    dropBefore(huntFrom_);
    *out = r;
    return Status::Byte;
  }
}

void SerialLine::clear(double realNow) {
  double now = wireNow(realNow);
  frames_.clear();
  huntFrom_ = std::max(now, lastEnd_);
  // The clock keeps its place so that later frames never overlap old ones.
  if (any_) {
    lastStart_ = std::max(lastStart_, now);
    lastArrival_ = realNow - (now - lastStart_);
  }
}

}  // namespace boardsim
