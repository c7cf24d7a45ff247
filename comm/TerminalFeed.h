#pragma once
// Helpers that let the terminal absorb a flood of output quickly.
//
// When a batch of received bytes holds far more lines than the screen and
// the scroll-back can show, the lines that would only scroll off the top of
// the scroll-back need not pass through the screen model. That is exact only
// when the skipped bytes are plain text, CR/LF/TAB/BS/BEL, colour changes
// (SGR, which are replayed) and edits within a row; the cut follows a CR LF;
// the tail still holds enough lines of the same kind of bytes to replace
// every row of screen and scroll-back; and no scrolling region, left/right
// margins or alternate screen is in force. FeedScanner follows the byte
// stream to know the latter; planFeed decides how much of a batch to skip.

#include <QByteArray>
#include <cstddef>

namespace comm {

class FeedScanner {
 public:
  // Follows the escape-sequence structure of the (UTF-8, 7-bit control)
  // bytes given to the model. Stops right after a full reset (ESC c), so the
  // caller can restore its own settings there; returns the bytes consumed.
  size_t scan(const char* data, size_t len);

  bool inGround() const { return state_ == State::Ground; }
  bool marginsOrAltScreen() const { return regionSet_ || leftRightMode_ || altScreen_; }
  bool skipAllowed() const { return inGround() && !marginsOrAltScreen(); }
  unsigned resets() const { return resets_; }  // full resets seen so far

 private:
  enum class State { Ground, Esc, EscInter, Csi, Str, StrEsc };
  bool escByte(unsigned char c);  // true on a full reset
  void csiFinal(unsigned char final);
  void resetCsi();

  State state_ = State::Ground;
  char leader_ = 0;
  bool csiInter_ = false;
  bool paramsOverflow_ = false;
  char params_[32] = {};
  int paramLen_ = 0;
  bool regionSet_ = false;
  bool leftRightMode_ = false;
  bool altScreen_ = false;
  unsigned resets_ = 0;
};

struct FeedPlan {
  size_t skip = 0;        // bytes at the front that need not reach the model
  QByteArray prelude;     // feed this instead of them (colour changes, then CR)
};

// screenRows/scrollbackRows: the model's current height and scroll-back capacity.
FeedPlan planFeed(const FeedScanner& scanner, const char* data, size_t len, int screenRows,
                  int scrollbackRows);

}  // namespace comm
