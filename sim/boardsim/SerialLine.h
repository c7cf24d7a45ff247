#pragma once
// One direction of an asynchronous serial line, as a waveform.
//
// The sender puts character frames on the wire (start bit, 5 to 8 data bits
// LSB first, an optional parity bit, 1 or 2 stop bits) at its own rate and
// format; the receiver finds falling edges and samples the middle of each bit
// at ITS rate and format. When both agree the receiver simply gets the sent
// byte; otherwise it gets whatever the samples say, which is how a real UART
// garbles a byte sent at the wrong speed (0xFF at 1200 baud read at 7812.5
// baud becomes 0xC0) or in the wrong format.
//
// Times are seconds on a "wire clock". With pacing the wire clock is real
// time: a frame starts when its byte arrives, or when the previous frame has
// left the wire, whichever is later. Without pacing the wire clock runs ahead
// by the backlog of a burst, so bytes written together stay back to back on
// the wire (and garble together) but nobody waits for them.

#include <cstdint>
#include <deque>
#include <optional>

namespace boardsim {

double monotonicSeconds();

// Rates closer than this are treated as equal (no sampling needed).
constexpr double kRateTolerance = 0.01;

// The rates a line can run at. The host may set any rate on the
// pseudo-terminal (termios2 takes 0 too); outside this span the line is
// taken as not there: nothing travels on it and nothing is timed by it.
constexpr double kMinRate = 50;
constexpr double kMaxRate = 4000000;
inline bool usableRate(double rate) { return rate >= kMinRate && rate <= kMaxRate; }  // NaN: no

struct CharFormat {
  int dataBits = 8;
  bool parity = false;
  bool oddParity = false;
  int stopBits = 1;
  int slots() const { return 1 + dataBits + (parity ? 1 : 0) + stopBits; }
  bool operator==(const CharFormat&) const = default;
};

struct Frame {
  uint8_t byte = 0;
  double rate = 9600;   // sender's baud rate
  double start = 0;     // wire time of the start bit's leading edge
  uint16_t levels = 0;  // line level of each bit slot, slot 0 = start bit
  int slots = 10;
  CharFormat format;
  double end() const { return start + slots / rate; }
};

struct Received {
  uint8_t byte = 0;
  bool garbled = false;      // not the byte that was sent (or a framing error)
  bool framingError = false; // stop bit sampled low
  bool parityError = false;
  double edge = 0;           // wire time of the start edge the receiver used
  double stopSample = 0;     // wire time at which the receiver has the byte
  double sentRate = 0;       // rate of the frame the start edge belonged to
  uint8_t sentByte = 0;      // byte of that frame
};

class SerialLine {
 public:
  explicit SerialLine(bool pace) : pace_(pace) {}

  // Current wire time for the real time now.
  double wireNow(double realNow) const;
  // Real time at which the wire clock reaches wireTime (now if already past).
  double realAt(double wireTime, double realNow) const;

  // The sender puts one frame on the wire; returns it.
  Frame send(uint8_t byte, double rate, double realNow, const CharFormat& format = {});
  // The same for a sender with a clock of its own (a simulated chip): the
  // frame starts at wireStart, or when the previous one has left the wire.
  Frame sendAt(uint8_t byte, double rate, double wireStart, double realNow, const CharFormat& format = {});

  enum class Status { Byte, NotYet, Empty };
  // Next character as seen by a receiver listening at rxRate. NotYet: a
  // start edge is known but the character is not complete (or not final);
  // *wakeReal then says when to look again. Empty: no start edge pending.
  // A receiver whose clock runs ahead of the wire (a simulated chip) passes
  // its wire time as `ahead`: a frame sent whole at its rate is then given
  // as soon as that clock has passed its stop bit.
  Status receive(double rxRate, double realNow, Received* out, double* wakeReal,
                 const CharFormat& rxFormat = {}, double ahead = 0);

  // Wire time of the next start edge the receiver would see, if any.
  std::optional<double> nextEdge() const;

  // Drops everything on the wire; the receiver hunts from now on.
  void clear(double realNow);
  bool empty() const { return frames_.empty(); }
  double lastEnd() const { return lastEnd_; }

 private:
  int levelAt(double t) const;
  std::optional<double> edgeFrom(double t) const;
  void dropBefore(double t);

  bool pace_;
  std::deque<Frame> frames_;
  double huntFrom_ = 0;
  bool any_ = false;
  double lastStart_ = 0, lastArrival_ = 0, lastEnd_ = 0;
};

}  // namespace boardsim
