#include "comm/TerminalFeed.h"

#include <cstring>

namespace comm {

namespace {
constexpr unsigned char ESC = 0x1b, CAN = 0x18, SUB = 0x1a, BEL = 0x07;
// Below this many bytes skipping is not worth the scan.
constexpr size_t kMinSkip = 4096;

bool isPlain(unsigned char c) {
  return (c >= 0x20 && c < 0x7f) || c >= 0x80 || c == '\r' || c == '\n' || c == '\t' || c == '\b' ||
         c == BEL;
}
}  // namespace

void FeedScanner::resetCsi() {
  leader_ = 0;
  csiInter_ = false;
  paramsOverflow_ = false;
  paramLen_ = 0;
}

size_t FeedScanner::scan(const char* data, size_t len) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* end = p + len;
  while (p < end) {
    unsigned char c = *p++;
    switch (state_) {
      case State::Ground:
        if (c == ESC) {
          state_ = State::Esc;
        } else {
          // Plain text and C0 controls: nothing to follow. Jump to the next
          // byte that could start a sequence.
          const void* next = memchr(p, ESC, size_t(end - p));
          p = next ? static_cast<const unsigned char*>(next) : end;
        }
        break;
      case State::Esc:
        if (escByte(c)) return size_t(p - reinterpret_cast<const unsigned char*>(data));
        break;
      case State::EscInter:
        if (c == ESC) state_ = State::Esc;
        else if (c == CAN || c == SUB) state_ = State::Ground;
        else if (c >= 0x30 && c < 0x7f) state_ = State::Ground;
        break;
      case State::Csi:
        if (c == ESC) {
          state_ = State::Esc;
        } else if (c == CAN || c == SUB) {
          state_ = State::Ground;
        } else if (c >= 0x30 && c <= 0x3f) {
          if (paramLen_ == 0 && !leader_ && (c == '<' || c == '=' || c == '>' || c == '?')) {
            leader_ = char(c);
          } else if (paramLen_ < int(sizeof params_) - 1) {
            params_[paramLen_++] = char(c);
          } else {
            paramsOverflow_ = true;
          }
        } else if (c >= 0x20 && c <= 0x2f) {
          csiInter_ = true;
        } else if (c >= 0x40 && c <= 0x7e) {
          csiFinal(c);
          state_ = State::Ground;
        }
        break;
      case State::Str:
        if (c == ESC) state_ = State::StrEsc;
        else if (c == BEL || c == CAN || c == SUB) state_ = State::Ground;
        break;
      case State::StrEsc:
        if (c == '\\') state_ = State::Ground;
        else if (escByte(c)) return size_t(p - reinterpret_cast<const unsigned char*>(data));
        break;
    }
  }
  return len;
}

bool FeedScanner::escByte(unsigned char c) {
  if (c < 0x20 && c != ESC && c != CAN && c != SUB) {
    state_ = state_ == State::StrEsc ? State::Str : State::Esc;  // a control inside: obeyed, escape goes on
    return false;
  }
  if (c == '[') {
    resetCsi();
    state_ = State::Csi;
  } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
    state_ = State::Str;
  } else if (c == 'c') {
    // Full reset: margins and modes back to their defaults.
    regionSet_ = leftRightMode_ = altScreen_ = false;
    state_ = State::Ground;
    ++resets_;
    return true;
  } else if (c == ESC) {
    state_ = State::Esc;
  } else if (c >= 0x20 && c <= 0x2f) {
    state_ = State::EscInter;
  } else {
    state_ = State::Ground;
  }
  return false;
}

void FeedScanner::csiFinal(unsigned char final) {
  params_[paramLen_] = 0;
  if (csiInter_) {
    // CSI ! p (soft reset) clears the margins; other intermediates change none.
    if (final == 'p' && !leader_ && paramLen_ == 0) regionSet_ = leftRightMode_ = false;
    return;
  }
  if (!leader_ && final == 'r') {
    // Any argument may leave a region; only the bare form surely resets it.
    regionSet_ = paramLen_ != 0 || paramsOverflow_;
    return;
  }
  if (leader_ == '?' && (final == 'h' || final == 'l')) {
    bool set = final == 'h';
    const char* s = params_;
    while (*s) {
      int n = 0;
      bool any = false;
      while (*s >= '0' && *s <= '9') {
        n = n * 10 + (*s - '0');
        if (n > 100000) n = 100000;
        any = true;
        ++s;
      }
      if (any) {
        if (n == 69) leftRightMode_ = set;
        if (n == 47 || n == 1047 || n == 1049) altScreen_ = set;
      }
      while (*s && *s != ';') ++s;
      if (*s == ';') ++s;
    }
    if (paramsOverflow_ && set) leftRightMode_ = altScreen_ = true;  // unknown: assume the worst
  }
}

FeedPlan planFeed(const FeedScanner& scanner, const char* data, size_t len, int screenRows,
                  int scrollbackRows) {
  FeedPlan plan;
  if (!scanner.skipAllowed() || screenRows <= 0 || scrollbackRows < 0) return plan;
  // Enough lines to bring the cursor to the bottom, replace every screen
  // row, and then every scroll-back row.
  const size_t need = 2 * size_t(screenRows) + size_t(scrollbackRows) + 2;
  if (len < kMinSkip + 2 * need) return plan;

  // Longest front part made only of plain bytes and colour changes.
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t safeEnd = 0;
  while (safeEnd < len) {
    unsigned char c = p[safeEnd];
    if (isPlain(c)) {
      ++safeEnd;
      continue;
    }
    if (c == ESC && safeEnd + 1 < len && p[safeEnd + 1] == '[') {
      size_t j = safeEnd + 2;
      while (j < len && ((p[j] >= '0' && p[j] <= '9') || p[j] == ';' || p[j] == ':')) ++j;
      // Colour changes, and edits and moves within the current row (erase
      // in line, erase characters, cursor right/left/to column).
      if (j < len && (p[j] == 'm' || p[j] == 'K' || p[j] == 'X' || p[j] == 'C' || p[j] == 'D' || p[j] == 'G')) {
        safeEnd = j + 1;
        continue;
      }
    }
    break;
  }
  if (safeEnd < kMinSkip) return plan;

  // The need-th line feed from the end of the safe part...
  size_t lfs = 0;
  size_t pos = safeEnd;
  while (pos > 0 && lfs < need) {
    const void* hit = memrchr(p, '\n', pos);
    if (!hit) return plan;
    pos = size_t(static_cast<const unsigned char*>(hit) - p);
    ++lfs;
  }
  if (lfs < need) return plan;
  // ...and before it a CR LF, after which the column is surely 0.
  size_t cut = 0;
  while (pos > 0) {
    const void* hit = memrchr(p, '\n', pos);
    if (!hit) return plan;
    pos = size_t(static_cast<const unsigned char*>(hit) - p);
    if (pos > 0 && p[pos - 1] == '\r') {
      cut = pos + 1;
      break;
    }
  }
  if (cut < kMinSkip) return plan;

  // Replay the colour changes of the skipped part, then settle the column.
  for (size_t i = 0; i < cut; ++i) {
    const void* hit = memchr(p + i, ESC, cut - i);
    if (!hit) break;
    size_t s = size_t(static_cast<const unsigned char*>(hit) - p);
    size_t e = s + 2;
    while (p[e] < 0x40) ++e;  // the safe scan saw a complete sequence here
    if (p[e] == 'm') {
      // A plain reset makes everything before it irrelevant.
      if (e == s + 2 || (e == s + 3 && p[s + 2] == '0')) plan.prelude.clear();
      plan.prelude.append(data + s, qsizetype(e + 1 - s));
    }
    i = e;
  }
  plan.prelude.append('\r');
  plan.skip = cut;
  return plan;
}

}  // namespace comm
