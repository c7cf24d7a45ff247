#include "comm/TerminalScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace comm {

TerminalScreen::TerminalScreen(int rows, int cols, int scrollbackCap)
    : rows_(std::max(1, rows)), cols_(std::max(1, cols)), sbCap_(std::max(0, scrollbackCap)) {
  static const VTermStateCallbacks callbacks = {
      &TerminalScreen::cbPutGlyph, &TerminalScreen::cbMoveCursor,  &TerminalScreen::cbScrollRect,
      &TerminalScreen::cbMoveRect, &TerminalScreen::cbErase,       &TerminalScreen::cbInitPen,
      &TerminalScreen::cbSetPenAttr, &TerminalScreen::cbSetTermProp, &TerminalScreen::cbBell,
      &TerminalScreen::cbResize,   &TerminalScreen::cbSetLineInfo,
  };
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalScreen::cbOutput, this);
  state_ = vterm_obtain_state(vt_);
  vterm_state_set_callbacks(state_, &callbacks, this);
  vterm_state_get_default_colors(state_, &defFg_, &defBg_);
  pen_ = Pen{defFg_, defBg_, 0};
  primary_.assign(size_t(rows_), TermRow());
  alternate_.assign(size_t(rows_), TermRow());
  for (auto& r : primary_) blankRow(r);
  for (auto& r : alternate_) blankRow(r);
  ring_.resize(size_t(std::max(sbCap_, 1)));
  vterm_state_reset(state_, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

void TerminalScreen::write(const char* data, size_t len) {
  if (!len) return;
  size_t from = 0;  // data[from, i) is still to be handed on
  auto handOn = [&](size_t to) {
    if (to > from) vterm_input_write(vt_, data + from, to - from);
    from = to;
  };
  size_t i = 0;
  while (i < len) {
    if (scan_ == Scan::Ground) {
      // Text up to the next ESC passes as it is.
      const auto* esc = static_cast<const char*>(std::memchr(data + i, 0x1B, len - i));
      if (!esc) break;
      scan_ = Scan::Esc;
      escPlain_ = true;
      i = size_t(esc - data) + 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(data[i]);
    if (c == 0x18 || c == 0x1A) {  // CAN, SUB: cancel any sequence
      scan_ = Scan::Ground;
      ++i;
      continue;
    }
    switch (scan_) {
      case Scan::Ground:
        break;
      case Scan::Esc:
        if (c == 0x1B) {
          escPlain_ = true;
        } else if (c == '[') {
          scan_ = Scan::Csi;
          csiPlain_ = csiFirst_ = true;
          csiSeparators_ = 0;
        } else if (c == ']' || c == 'P') {
          scan_ = Scan::Str;
        } else if (c >= 0x30 && c < 0x7F) {
          scan_ = Scan::Ground;  // the final byte
          if (c == '8' && escPlain_) {
            // Restore cursor: handed on by itself, then brought back inside
            // the screen if the screen shrank since the position was saved.
            handOn(i + 1);
            keepCursorOnScreen();
          } else if (!escPlain_) {
            // The line-up pattern (ESC # 8) fills the screen without giving
            // REP a character; no escape with intermediates prints one.
            handOn(i);
            const bool had = printed_;
            handOn(i + 1);
            printed_ = had;
          }
        } else if (c >= 0x20 && c < 0x30) {
          escPlain_ = false;  // an intermediate
        }
        break;
      case Scan::Csi: {
        const bool first = std::exchange(csiFirst_, false);
        if (c == 0x1B) {
          scan_ = Scan::Esc;
          escPlain_ = true;
        } else if (c >= 0x40 && c < 0x7F) {  // the final byte
          if (c == 'b' && csiPlain_) {
            handOn(i);  // what comes before may print the character to repeat
            if (!printed_) {
              vterm_input_write(vt_, "~", 1);
              from = i + 1;
            }
          }
          scan_ = Scan::Ground;
        } else if (c >= 0x30 && c < 0x40) {  // parameters
          if (c >= 0x3C && first) csiPlain_ = false;  // a private leader
          if (c == ';' || c == ':') csiSeparators_ = std::min(csiSeparators_ + 1, kMaxCsiSeparators + 1);
          if (csiSeparators_ > kMaxCsiSeparators) {  // a parameter past the 16th
            handOn(i);
            from = i + 1;
          }
        } else if (c >= 0x20 && c < 0x30) {
          csiPlain_ = false;  // an intermediate
        } else if (c >= 0x80) {
          scan_ = Scan::Ground;  // not a sequence after all
        }
        break;
      }
      case Scan::Str:
        if (c == 0x1B) {  // ST (ESC \\) or a new escape
          scan_ = Scan::Esc;
          escPlain_ = true;
        } else if (c == 0x07) {
          scan_ = Scan::Ground;
        }
        break;
    }
    ++i;
  }
  handOn(len);
}

void TerminalScreen::keepCursorOnScreen() {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  if (pos.row < rows_ && pos.col < cols_) return;
  // A DEC private mode that does not exist: libvterm changes nothing for it
  // but ends the sequence, as every control sequence, by bounding the cursor
  // to the screen (to the scrolling region in origin mode).
  static constexpr char kBound[] = "\x1b[?0h";
  vterm_input_write(vt_, kBound, sizeof kBound - 1);
}

void TerminalScreen::resize(int rows, int cols) {
  rows = std::max(1, rows);
  cols = std::max(1, cols);
  if (rows == rows_ && cols == cols_) return;
  const bool newHeight = rows != rows_;
  vterm_set_size(vt_, rows, cols);  // the state calls cbResize
  if (newHeight) {
    // libvterm keeps a scrolling region set for the old height, and one that
    // now reaches below the screen makes its next scroll move memory by a
    // negative length. The region goes back to the whole screen, as a
    // terminal's does when it is resized; the cursor stays where it is.
    // CAN first: a sequence from the board that the resize cut in two is
    // dropped, and libvterm and the guard in write() both end up in the
    // ground state (were the guard still inside the old sequence, it would
    // judge what follows by a state libvterm no longer has).
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    char seq[32];
    const int n = std::snprintf(seq, sizeof seq, "\x18\x1b[r\x1b[%d;%dH", pos.row + 1, pos.col + 1);
    vterm_input_write(vt_, seq, size_t(n));
    scan_ = Scan::Ground;
  }
  dirty_ = true;
}

void TerminalScreen::setScrollbackCap(int cap) {
  cap = std::max(0, cap);
  if (cap == sbCap_) return;
  // Re-pack the ring for the new capacity, keeping the newest rows.
  const int keep = std::min(sbCount_, cap);
  std::vector<TermRow> fresh(size_t(std::max(cap, 1)));
  for (int i = 0; i < keep; ++i)
    fresh[size_t(i)] = std::move(ring_[size_t((ringHead_ + sbCount_ - keep + i) % int(ring_.size()))]);
  dropped_ += sbCount_ - keep;
  ring_ = std::move(fresh);
  ringHead_ = 0;
  sbCount_ = keep;
  sbCap_ = cap;
  dirty_ = true;
}

void TerminalScreen::clear() {
  vterm_state_reset(state_, 1);
  pen_ = Pen{defFg_, defBg_, 0};
  alt_ = false;
  grid_ = &primary_;
  for (auto& r : primary_) blankRow(r);
  for (auto& r : alternate_) blankRow(r);
  // Rows of the scroll-back count as dropped: line numbers already handed
  // out (a selection, a view position) never point at new text.
  dropped_ += sbCount_ + rows_;
  for (auto& r : ring_) r.clear();
  ringHead_ = 0;
  sbCount_ = 0;
  cursor_ = VTermPos{0, 0};
  cursorVisible_ = true;
  screenReverse_ = false;
  dirty_ = true;
}

const TermRow* TerminalScreen::line(int index) const {
  if (index < 0) return nullptr;
  if (index < sbCount_) return &ring_[size_t((ringHead_ + index) % int(ring_.size()))];
  index -= sbCount_;
  if (index >= rows_) return nullptr;
  return &(*grid_)[size_t(index)];
}

QString TerminalScreen::lineText(int index, int fromCol, int toCol) const {
  const TermRow* r = line(index);
  QString s;
  if (!r) return s;
  const int end = toCol < 0 ? int(r->size()) : std::min(toCol, int(r->size()));
  for (int c = std::max(0, fromCol); c < end; ++c) {
    const char32_t ch = (*r)[size_t(c)].ch;
    if (ch == TermCell::kWideRight) continue;
    if (ch == 0) s += QLatin1Char(' ');
    else s += QString::fromUcs4(&ch, 1);
  }
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s;
}

TermCell TerminalScreen::blankCell() const {
  // Erased cells take the pen's colours (background colour erase).
  TermCell c;
  c.fg = pen_.fg;
  c.bg = pen_.bg;
  return c;
}

void TerminalScreen::blankRow(TermRow& r) const { r.assign(size_t(cols_), blankCell()); }

void TerminalScreen::pushScrollback(TermRow& r) {
  if (sbCap_ <= 0) {
    ++dropped_;
    return;
  }
  int slot;
  if (sbCount_ < sbCap_) {
    slot = (ringHead_ + sbCount_) % int(ring_.size());
    ++sbCount_;
  } else {
    slot = ringHead_;
    ringHead_ = (ringHead_ + 1) % int(ring_.size());
    ++dropped_;
  }
  std::swap(ring_[size_t(slot)], r);
}

bool TerminalScreen::popScrollback(TermRow& into) {
  if (sbCount_ == 0) return false;
  const int slot = (ringHead_ + sbCount_ - 1) % int(ring_.size());
  into = std::move(ring_[size_t(slot)]);
  ring_[size_t(slot)].clear();
  --sbCount_;
  TermCell blank;
  blank.fg = defFg_;
  blank.bg = defBg_;
  into.resize(size_t(cols_), blank);
  return true;
}

// ------------------------------------------------------------ state callbacks

int TerminalScreen::cbPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  if (pos.row < 0 || pos.row >= s->rows_ || pos.col < 0 || pos.col >= s->cols_) return 1;
  TermRow& r = s->row(pos.row);
  TermCell& c = r[size_t(pos.col)];
  c.ch = info->chars[0] ? char32_t(info->chars[0]) : char32_t(' ');
  c.fg = s->pen_.fg;
  c.bg = s->pen_.bg;
  c.attrs = uint16_t(s->pen_.attrs | (info->protected_cell ? TermCell::Protected : 0));
  c.width = uint8_t(std::max(1, info->width));
  if (info->width > 0) s->printed_ = true;
  for (int i = 1; i < info->width && pos.col + i < s->cols_; ++i) {
    TermCell& right = r[size_t(pos.col + i)];
    right = c;
    right.ch = TermCell::kWideRight;
    right.width = 0;
  }
  s->dirty_ = true;
  return 1;
}

int TerminalScreen::cbMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  s->cursor_ = pos;
  s->cursorVisible_ = visible != 0;
  s->dirty_ = true;
  return 1;
}

int TerminalScreen::cbScrollRect(VTermRect rect, int downward, int rightward, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  s->dirty_ = true;
  rect.start_row = std::max(0, rect.start_row);
  rect.end_row = std::min(s->rows_, rect.end_row);
  if (rect.end_row <= rect.start_row) return 1;
  if (rightward == 0 && downward != 0 && rect.start_col == 0 && rect.end_col >= s->cols_) {
    // Whole rows: move row handles, not cells.
    auto& g = *s->grid_;
    const int top = rect.start_row, bottom = rect.end_row;
    const int n = std::min(std::abs(downward), bottom - top);
    if (downward > 0) {
      // Rows leaving the top of the primary screen go to the scroll-back.
      const bool keep = top == 0 && !s->alt_;
      for (int i = 0; i < n; ++i) {
        if (keep) s->pushScrollback(g[size_t(top + i)]);
      }
      std::rotate(g.begin() + top, g.begin() + top + n, g.begin() + bottom);
      for (int i = bottom - n; i < bottom; ++i) s->blankRow(g[size_t(i)]);
    } else {
      std::rotate(g.begin() + top, g.begin() + bottom - n, g.begin() + bottom);
      for (int i = top; i < top + n; ++i) s->blankRow(g[size_t(i)]);
    }
    return 1;
  }
  // (Despite the parameter names in vterm.h, the helper passes dest first.)
  vterm_scroll_rect(rect, downward, rightward, &TerminalScreen::cbMoveRect, &TerminalScreen::cbErase, s);
  return 1;
}

int TerminalScreen::cbMoveRect(VTermRect dest, VTermRect src, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  const int h = src.end_row - src.start_row;
  const int w = src.end_col - src.start_col;
  if (h <= 0 || w <= 0) return 1;
  // Through a copy, so overlapping areas move correctly.
  std::vector<TermCell> tmp;
  tmp.reserve(size_t(h) * size_t(w));
  for (int r = 0; r < h; ++r) {
    const int sr = src.start_row + r;
    for (int c = 0; c < w; ++c) {
      const int sc = src.start_col + c;
      if (sr >= 0 && sr < s->rows_ && sc >= 0 && sc < s->cols_) tmp.push_back(s->row(sr)[size_t(sc)]);
      else tmp.push_back(s->blankCell());
    }
  }
  for (int r = 0; r < h; ++r) {
    const int dr = dest.start_row + r;
    if (dr < 0 || dr >= s->rows_) continue;
    for (int c = 0; c < w; ++c) {
      const int dc = dest.start_col + c;
      if (dc >= 0 && dc < s->cols_) s->row(dr)[size_t(dc)] = tmp[size_t(r * w + c)];
    }
  }
  s->dirty_ = true;
  return 1;
}

int TerminalScreen::cbErase(VTermRect rect, int selective, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  const TermCell blank = s->blankCell();
  for (int r = std::max(0, rect.start_row); r < std::min(s->rows_, rect.end_row); ++r) {
    TermRow& row = s->row(r);
    for (int c = std::max(0, rect.start_col); c < std::min(s->cols_, rect.end_col); ++c) {
      TermCell& cell = row[size_t(c)];
      if (selective && (cell.attrs & TermCell::Protected)) continue;
      cell = blank;
    }
  }
  s->dirty_ = true;
  return 1;
}

int TerminalScreen::cbInitPen(void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  s->pen_ = Pen{s->defFg_, s->defBg_, 0};
  return 1;
}

int TerminalScreen::cbSetPenAttr(VTermAttr attr, VTermValue* val, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  auto flag = [&](uint16_t bit, bool on) {
    s->pen_.attrs = uint16_t(on ? (s->pen_.attrs | bit) : (s->pen_.attrs & ~bit));
  };
  switch (attr) {
    case VTERM_ATTR_BOLD: flag(TermCell::Bold, val->boolean); break;
    case VTERM_ATTR_UNDERLINE: flag(TermCell::Underline, val->number != 0); break;
    case VTERM_ATTR_ITALIC: flag(TermCell::Italic, val->boolean); break;
    case VTERM_ATTR_BLINK: flag(TermCell::Blink, val->boolean); break;
    case VTERM_ATTR_REVERSE: flag(TermCell::Reverse, val->boolean); break;
    case VTERM_ATTR_STRIKE: flag(TermCell::Strike, val->boolean); break;
    case VTERM_ATTR_FOREGROUND: s->pen_.fg = val->color; break;
    case VTERM_ATTR_BACKGROUND: s->pen_.bg = val->color; break;
    default: break;
  }
  return 1;
}

int TerminalScreen::cbSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: s->cursorVisible_ = val->boolean != 0; break;
    case VTERM_PROP_REVERSE: s->screenReverse_ = val->boolean != 0; break;
    case VTERM_PROP_ALTSCREEN: {
      const bool on = val->boolean != 0;
      if (on == s->alt_) break;
      s->alt_ = on;
      s->grid_ = on ? &s->alternate_ : &s->primary_;
      if (on)
        for (auto& r : s->alternate_) s->blankRow(r);
      break;
    }
    default: break;
  }
  s->dirty_ = true;
  return 1;
}

int TerminalScreen::cbBell(void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  if (s->onBell) s->onBell();
  return 1;
}

int TerminalScreen::cbSetLineInfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) {
  return 1;  // double-width and double-height lines are shown single
}

void TerminalScreen::resizeGrid(std::vector<TermRow>& g, int rows, int cols, bool active, VTermPos* delta) {
  TermCell blank;
  blank.fg = defFg_;
  blank.bg = defBg_;
  for (auto& r : g) r.resize(size_t(cols), blank);
  const int old = int(g.size());
  if (rows < old) {
    int excess = old - rows;
    if (active) {
      // Blank rows below the cursor go first, then rows off the top (into
      // the scroll-back for the primary screen).
      VTermPos cur;
      vterm_state_get_cursorpos(state_, &cur);
      auto blankLine = [](const TermRow& r) {
        return std::all_of(r.begin(), r.end(), [](const TermCell& c) { return c.ch == 0 || c.ch == ' '; });
      };
      while (excess > 0 && int(g.size()) - 1 > cur.row && blankLine(g.back())) {
        g.pop_back();
        --excess;
      }
      if (excess > 0) {
        if (&g == &primary_)
          for (int i = 0; i < excess; ++i) pushScrollback(g[size_t(i)]);
        g.erase(g.begin(), g.begin() + excess);
        if (delta) delta->row -= excess;
      }
    } else {
      g.resize(size_t(rows));
    }
  } else if (rows > old) {
    int add = rows - old;
    if (active && &g == &primary_) {
      int pulled = 0;
      std::vector<TermRow> top;
      while (pulled < add) {
        TermRow r;
        if (!popScrollback(r)) break;
        r.resize(size_t(cols), blank);
        top.push_back(std::move(r));
        ++pulled;
      }
      std::reverse(top.begin(), top.end());
      g.insert(g.begin(), std::make_move_iterator(top.begin()), std::make_move_iterator(top.end()));
      if (delta) delta->row += pulled;
      add -= pulled;
    }
    for (int i = 0; i < add; ++i) g.emplace_back(size_t(cols), blank);
  }
}

int TerminalScreen::cbResize(int rows, int cols, VTermPos* delta, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  s->cols_ = cols;  // blankRow and popScrollback size rows by it
  s->resizeGrid(s->primary_, rows, cols, !s->alt_, s->alt_ ? nullptr : delta);
  s->resizeGrid(s->alternate_, rows, cols, s->alt_, s->alt_ ? delta : nullptr);
  s->rows_ = rows;
  s->dirty_ = true;
  return 1;
}

void TerminalScreen::cbOutput(const char* data, size_t len, void* user) {
  auto* s = static_cast<TerminalScreen*>(user);
  if (s->onOutput) s->onOutput(data, len);
}

}  // namespace comm
