#pragma once
// The terminal's screen model: libvterm's state machine interprets the byte
// stream (escape sequences, cursor, pen, modes); the cells, the alternate
// screen and the scroll-back are kept here. Rows are separate arrays, so a
// scroll moves row handles instead of every cell, which keeps a fast stream
// cheap however tall the screen is.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include <vterm.h>

namespace comm {

struct TermCell {
  enum Attr : uint16_t {
    Bold = 1 << 0,
    Italic = 1 << 1,
    Underline = 1 << 2,
    Blink = 1 << 3,
    Reverse = 1 << 4,
    Strike = 1 << 5,
    Protected = 1 << 6,
  };
  static constexpr char32_t kWideRight = 0xFFFFFFFF;  // right half of a wide glyph

  char32_t ch = 0;  // 0: blank
  VTermColor fg{};
  VTermColor bg{};
  uint16_t attrs = 0;
  uint8_t width = 1;
};
using TermRow = std::vector<TermCell>;

class TerminalScreen {
 public:
  TerminalScreen(int rows, int cols, int scrollbackCap);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Bytes for the model: UTF-8 text with 7-bit controls.
  void write(const char* data, size_t len);

  void resize(int rows, int cols);
  void setScrollbackCap(int rows);
  // A full reset (modes, pen, character sets, cursor home) and an empty
  // screen and scroll-back: what line noise left behind is gone.
  void clear();

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int scrollbackCap() const { return sbCap_; }
  int scrollbackCount() const { return sbCount_; }
  qint64 droppedLines() const { return dropped_; }  // rows that fell off the scroll-back so far

  // Lines counted from the oldest scroll-back row: [0, scrollbackCount())
  // are scroll-back, then the screen rows. Null for a line that does not exist.
  const TermRow* line(int index) const;
  int lineCount() const { return sbCount_ + rows_; }
  QString lineText(int index, int fromCol = 0, int toCol = -1) const;

  VTermPos cursor() const { return cursor_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool screenReverse() const { return screenReverse_; }
  bool altScreen() const { return alt_; }

  // True when something visible changed since the last call.
  bool takeDirty() {
    bool d = dirty_;
    dirty_ = false;
    return d;
  }

  VTermState* state() const { return state_; }
  VTermColor defaultFg() const { return defFg_; }
  VTermColor defaultBg() const { return defBg_; }

  std::function<void(const char*, size_t)> onOutput;  // answers to the board's queries
  std::function<void()> onBell;

 private:
  struct Pen {
    VTermColor fg{}, bg{};
    uint16_t attrs = 0;
  };

  TermRow& row(int r) { return (*grid_)[size_t(r)]; }
  TermCell blankCell() const;
  void blankRow(TermRow& r) const;
  void pushScrollback(TermRow& r);  // takes r's contents; r is left to be refilled
  bool popScrollback(TermRow& into);
  void keepCursorOnScreen();  // after a restored cursor position
  void resizeGrid(std::vector<TermRow>& g, int rows, int cols, bool primary, VTermPos* delta);

  static int cbPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user);
  static int cbMoveCursor(VTermPos pos, VTermPos oldpos, int visible, void* user);
  static int cbScrollRect(VTermRect rect, int downward, int rightward, void* user);
  static int cbMoveRect(VTermRect dest, VTermRect src, void* user);
  static int cbErase(VTermRect rect, int selective, void* user);
  static int cbInitPen(void* user);
  static int cbSetPenAttr(VTermAttr attr, VTermValue* val, void* user);
  static int cbSetTermProp(VTermProp prop, VTermValue* val, void* user);
  static int cbBell(void* user);
  static int cbResize(int rows, int cols, VTermPos* delta, void* user);
  static int cbSetLineInfo(int row, const VTermLineInfo* newinfo, const VTermLineInfo* oldinfo, void* user);
  static void cbOutput(const char* s, size_t len, void* user);

  VTerm* vt_ = nullptr;
  VTermState* state_ = nullptr;
  int rows_, cols_;
  std::vector<TermRow> primary_, alternate_;
  std::vector<TermRow>* grid_ = &primary_;
  bool alt_ = false;

  // Scroll-back ring, oldest at ringHead_.
  std::vector<TermRow> ring_;
  int ringHead_ = 0;
  int sbCount_ = 0;
  int sbCap_;
  qint64 dropped_ = 0;

  Pen pen_;
  VTermColor defFg_{}, defBg_{};
  VTermPos cursor_{0, 0};
  bool cursorVisible_ = true;
  bool screenReverse_ = false;
  bool dirty_ = true;

  // libvterm 0.1 (the one Debian 12 ships) has two faults a byte stream can
  // reach, so write() follows the escape structure (across writes) and
  // hands on what libvterm can take:
  // - REP (CSI Ps b, repeat the last character) before any character has
  //   been printed since the screen was made repeats nothing in a loop that
  //   never ends: three bytes of line noise froze the terminal. Everything
  //   before a REP is handed on first, and if libvterm has printed nothing
  //   yet, the REP's final byte is handed on as '~', which it ignores.
  // - A control sequence with more than 16 parameters overruns libvterm's
  //   parameter array. Parameters past the 16th are left out.
  // - Restore cursor (ESC 8) puts back the saved position as it was, also
  //   when the screen has since become smaller; printing there reads and
  //   writes libvterm's line table past its end. The cursor is bounded to
  //   the screen at once, as a terminal does when it restores.
  static constexpr int kMaxCsiSeparators = 15;
  // The parser's states as libvterm 0.1 has them: an escape keeps collecting
  // intermediates (and ignores C0, DEL and bytes above 0x7F) until its final
  // byte, and "[" there starts a control sequence, "]" or "P" a string,
  // whatever came before; ESC starts a new escape anywhere.
  enum class Scan : uint8_t { Ground, Esc, Csi, Str };
  Scan scan_ = Scan::Ground;
  bool escPlain_ = false;  // no intermediate yet in this escape
  bool csiPlain_ = false;  // no private leader or intermediate (REP is one of these)
  bool csiFirst_ = false;  // nothing after the CSI yet
  int csiSeparators_ = 0;
  bool printed_ = false;   // libvterm has printed a character (one REP can repeat)
};

}  // namespace comm
