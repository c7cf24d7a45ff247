// The terminal widget: libvterm keeps the screen model, we keep the
// scroll-back, paint the cells ourselves and translate keys to bytes.
//
// Received bytes are queued and fed to the model in time-bounded slices, and
// the widget repaints from a timer, so a continuous stream from the board
// never freezes the window.

#include "comm/TerminalWidget.h"

#include "comm/TerminalFeed.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <vterm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace comm {

namespace {

// Pixel sizes of the monospace font, selected by the Font number.
constexpr int kFontPixelSizes[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24};
constexpr int kFontCount = int(std::size(kFontPixelSizes));

// The 16 colours in PC numbering: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8..15 their bright forms.
constexpr QRgb kPalette[16] = {
    0xff000000, 0xff0000aa, 0xff00aa00, 0xff00aaaa, 0xffaa0000, 0xffaa00aa, 0xffaa5500, 0xffaaaaaa,
    0xff555555, 0xff5555ff, 0xff55ff55, 0xff55ffff, 0xffff5555, 0xffff55ff, 0xffffff55, 0xffffffff};

// Escape sequences number colours the ANSI way (1 red, 4 blue...).
constexpr int kAnsiToPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

constexpr int kBorder = 3;             // pixels of border colour around the cell grid
constexpr int kMaxScrollback = 100000;
constexpr int kMaxColumns = 1000;
constexpr int kSliceBudgetMs = 8;      // longest time one feeding slice may take
constexpr int kFeedChunk = 4096;
constexpr int kPaintIntervalMs = 25;   // repaint at most this often under traffic

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

}  // namespace

class TerminalWidgetImpl {
 public:
  explicit TerminalWidgetImpl(TerminalWidget* w);
  ~TerminalWidgetImpl();

  TerminalWidget* q;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;

  // Properties.
  int readingPort = 1;
  int fg = 7, bg = 0, border = 0;
  int font = 9;
  int bold = 0, reverse = 0, wrap = 0, invisible = 0, localEcho = 0;
  int sbCap = 500;
  int cols = 80;
  int screenRows = 24;
  bool inputEnabled = true;
  bool sized = false;

  // Scroll-back: a ring of rows, oldest first.
  std::vector<std::vector<VTermScreenCell>> ring;
  int ringHead = 0;   // index of the oldest row
  int sbCount = 0;
  qint64 dropped = 0; // rows that fell off the top of the scroll-back so far

  // View: 0 follows the output; otherwise the absolute id of the top line shown.
  bool following = true;
  qint64 viewTopAbs = 0;

  // Selection in absolute line ids (line = scroll-back index + dropped).
  bool selecting = false;
  bool hasSelection = false;
  qint64 selAnchorLine = 0, selEndLine = 0;
  int selAnchorCol = 0, selEndCol = 0;

  // Input queue and batching.
  QByteArray pending;
  FeedScanner scanner;
  QTimer feedTimer;
  QTimer paintTimer;
  QElapsedTimer sinceFeed;
  QElapsedTimer sincePaint;
  int lastSliceMs = 0;
  bool dirty = false;

  // Painting metrics.
  QFont baseFont;
  qreal cellW = 8;
  int cellH = 16;
  int ascent = 12;
  QScrollBar* scrollBar = nullptr;

  VTermPos cursor{0, 0};
  bool cursorVisible = true;

  // --- model ---
  void appendInput(const QByteArray& bytes);
  void feedNow(const char* data, size_t len);
  void drain();
  void feedSlice();
  void scheduleFeed();
  void markDirty();
  void applyWrap();
  void pushLine(int ncols, const VTermScreenCell* cells);
  bool popLine(int ncols, VTermScreenCell* cells);
  void trimScrollback();
  const std::vector<VTermScreenCell>& sbRow(int i) const {
    return ring[size_t((ringHead + i) % int(ring.size()))];
  }
  bool cellAt(int line, int col, VTermScreenCell& out) const;
  int lineCount() const { return sbCount + screenRows; }
  QString lineText(int line, int from, int to) const;

  // --- view ---
  void updateFont();
  void updateGeometry();
  int viewTop() const;
  void updateScrollBar();
  QRgb resolve(const VTermColor& c, bool isFg) const;
  void paint(QPainter& p, const QRect& clip);
  bool pointToCell(const QPoint& pt, qint64& absLine, int& col) const;
  bool isSelected(qint64 absLine, int col) const;
  QString selectedText() const;
  void typed(const QByteArray& bytes);

  // libvterm callbacks
  static int cbDamage(VTermRect, void* user);
  static int cbMoveRect(VTermRect, VTermRect, void* user);
  static int cbMoveCursor(VTermPos pos, VTermPos, int visible, void* user);
  static int cbSetTermProp(VTermProp prop, VTermValue* val, void* user);
  static int cbBell(void* user);
  static int cbResize(int rows, int cols, void* user);
  static int cbPushLine(int cols, const VTermScreenCell* cells, void* user);
  static int cbPopLine(int cols, VTermScreenCell* cells, void* user);
  static void cbOutput(const char* s, size_t len, void* user);
};

static const VTermScreenCallbacks kScreenCallbacks = {
    &TerminalWidgetImpl::cbDamage,     &TerminalWidgetImpl::cbMoveRect,
    &TerminalWidgetImpl::cbMoveCursor, &TerminalWidgetImpl::cbSetTermProp,
    &TerminalWidgetImpl::cbBell,       &TerminalWidgetImpl::cbResize,
    &TerminalWidgetImpl::cbPushLine,   &TerminalWidgetImpl::cbPopLine,
};

TerminalWidgetImpl::TerminalWidgetImpl(TerminalWidget* w) : q(w) {
  vt = vterm_new(screenRows, cols);
  // The board speaks bytes; appendInput() turns them into UTF-8 so that
  // 0xA0..0xFF show as their Latin-1 glyphs.
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, &TerminalWidgetImpl::cbOutput, this);
  state = vterm_obtain_state(vt);
  screen = vterm_obtain_screen(vt);
  vterm_screen_set_callbacks(screen, &kScreenCallbacks, this);
  vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCROLL);
  vterm_screen_enable_altscreen(screen, 1);
  // Give the model our palette so 256-colour and RGB look-ups agree with it.
  for (int ansi = 0; ansi < 16; ++ansi) {
    VTermColor c;
    QRgb rgb = kPalette[kAnsiToPc[ansi]];
    vterm_color_rgb(&c, uint8_t(qRed(rgb)), uint8_t(qGreen(rgb)), uint8_t(qBlue(rgb)));
    vterm_state_set_palette_color(state, ansi, &c);
  }
  vterm_state_set_bold_highbright(state, 1);
  vterm_screen_reset(screen, 1);
  applyWrap();
  ring.resize(size_t(std::max(sbCap, 1)));

  feedTimer.setSingleShot(true);
  paintTimer.setSingleShot(true);
  sinceFeed.start();
  sincePaint.start();
}

TerminalWidgetImpl::~TerminalWidgetImpl() { vterm_free(vt); }

// ---------------------------------------------------------------- callbacks

int TerminalWidgetImpl::cbDamage(VTermRect, void* user) {
  static_cast<TerminalWidgetImpl*>(user)->dirty = true;
  return 1;
}

int TerminalWidgetImpl::cbMoveRect(VTermRect, VTermRect, void* user) {
  static_cast<TerminalWidgetImpl*>(user)->dirty = true;
  return 1;
}

int TerminalWidgetImpl::cbMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
  auto* d = static_cast<TerminalWidgetImpl*>(user);
  d->cursor = pos;
  d->cursorVisible = visible != 0;
  d->dirty = true;
  return 1;
}

int TerminalWidgetImpl::cbSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* d = static_cast<TerminalWidgetImpl*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    d->cursorVisible = val->boolean != 0;
    d->dirty = true;
  }
  return 1;
}

int TerminalWidgetImpl::cbBell(void*) {
  QApplication::beep();
  return 1;
}

int TerminalWidgetImpl::cbResize(int, int, void*) { return 1; }

int TerminalWidgetImpl::cbPushLine(int ncols, const VTermScreenCell* cells, void* user) {
  static_cast<TerminalWidgetImpl*>(user)->pushLine(ncols, cells);
  return 1;
}

int TerminalWidgetImpl::cbPopLine(int ncols, VTermScreenCell* cells, void* user) {
  return static_cast<TerminalWidgetImpl*>(user)->popLine(ncols, cells) ? 1 : 0;
}

void TerminalWidgetImpl::cbOutput(const char* s, size_t len, void* user) {
  // Answers the model gives to the board's queries (cursor position report...).
  auto* d = static_cast<TerminalWidgetImpl*>(user);
  if (d->inputEnabled) emit d->q->bytesTyped(QByteArray(s, qsizetype(len)));
}

// ---------------------------------------------------------------- model

void TerminalWidgetImpl::pushLine(int ncols, const VTermScreenCell* cells) {
  if (sbCap <= 0) {
    ++dropped;
    return;
  }
  int slot;
  if (sbCount < sbCap) {
    slot = (ringHead + sbCount) % int(ring.size());
    ++sbCount;
  } else {
    slot = ringHead;
    ringHead = (ringHead + 1) % int(ring.size());
    ++dropped;
  }
  auto& row = ring[size_t(slot)];
  row.assign(cells, cells + ncols);
  dirty = true;
}

bool TerminalWidgetImpl::popLine(int ncols, VTermScreenCell* cells) {
  if (sbCount == 0) return false;
  const auto& row = sbRow(sbCount - 1);
  VTermScreenCell blank{};
  blank.width = 1;
  vterm_state_get_default_colors(state, &blank.fg, &blank.bg);
  for (int c = 0; c < ncols; ++c) cells[c] = c < int(row.size()) ? row[size_t(c)] : blank;
  --sbCount;
  dirty = true;
  return true;
}

void TerminalWidgetImpl::trimScrollback() {
  // Re-pack the ring for a new capacity, keeping the newest rows.
  int keep = std::min(sbCount, std::max(sbCap, 0));
  std::vector<std::vector<VTermScreenCell>> fresh(size_t(std::max(sbCap, 1)));
  for (int i = 0; i < keep; ++i) fresh[size_t(i)] = std::move(ring[size_t((ringHead + sbCount - keep + i) % int(ring.size()))]);
  dropped += sbCount - keep;
  ring = std::move(fresh);
  ringHead = 0;
  sbCount = keep;
}

void TerminalWidgetImpl::applyWrap() {
  const char* seq = wrap ? "\x1b[?7h" : "\x1b[?7l";
  vterm_input_write(vt, seq, strlen(seq));
}

void TerminalWidgetImpl::appendInput(const QByteArray& bytes) {
  // Bytes 0x80..0x9F (8-bit controls) are line noise on a board's serial
  // line more often than meant; they are dropped rather than obeyed.
  const char* p = bytes.constData();
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    qsizetype j = i;
    while (j < n && static_cast<unsigned char>(p[j]) < 0x80) ++j;
    pending.append(p + i, j - i);
    if (j == n) break;
    const auto c = static_cast<unsigned char>(p[j]);
    if (c >= 0xa0) {
      pending.append(char(0xc0 | (c >> 6)));
      pending.append(char(0x80 | (c & 0x3f)));
    }
    i = j + 1;
  }
  scheduleFeed();
}

void TerminalWidgetImpl::feedNow(const char* data, size_t len) {
  scanner.scan(data, len);
  vterm_input_write(vt, data, len);
}

void TerminalWidgetImpl::feedSlice() {
  QElapsedTimer t;
  t.start();
  // Under a flood, rows that would only scroll through the scroll-back and
  // off its top are skipped whole (their colour changes are still applied).
  FeedPlan plan = planFeed(scanner, pending.constData(), size_t(pending.size()), screenRows, sbCap);
  if (plan.skip > 0) {
    if (!plan.prelude.isEmpty()) vterm_input_write(vt, plan.prelude.constData(), size_t(plan.prelude.size()));
    scanner.scan(pending.constData(), plan.skip);
    pending.remove(0, qsizetype(plan.skip));
  }
  qsizetype pos = 0;
  while (pos < pending.size()) {
    qsizetype n = std::min<qsizetype>(kFeedChunk, pending.size() - pos);
    feedNow(pending.constData() + pos, size_t(n));
    pos += n;
    if (t.elapsed() >= kSliceBudgetMs) break;
  }
  pending.remove(0, pos);
  vterm_screen_flush_damage(screen);
  lastSliceMs = int(t.elapsed());
  sinceFeed.restart();
  if (!pending.isEmpty()) scheduleFeed();
  markDirty();
}

void TerminalWidgetImpl::drain() {
  feedTimer.stop();
  while (!pending.isEmpty()) {
    FeedPlan plan = planFeed(scanner, pending.constData(), size_t(pending.size()), screenRows, sbCap);
    if (plan.skip > 0) {
      if (!plan.prelude.isEmpty()) vterm_input_write(vt, plan.prelude.constData(), size_t(plan.prelude.size()));
      scanner.scan(pending.constData(), plan.skip);
      pending.remove(0, qsizetype(plan.skip));
    }
    feedNow(pending.constData(), size_t(pending.size()));
    pending.clear();
  }
  vterm_screen_flush_damage(screen);
  markDirty();
}

void TerminalWidgetImpl::scheduleFeed() {
  if (feedTimer.isActive()) return;
  // Feed at once when idle; under a stream, leave the event loop at least a
  // few times the last slice's cost so input and painting keep flowing.
  int gap = std::max(2, 3 * lastSliceMs);
  int waited = int(sinceFeed.elapsed());
  feedTimer.start(waited >= gap ? 0 : gap - waited);
}

void TerminalWidgetImpl::markDirty() {
  if (!dirty) return;
  dirty = false;
  updateScrollBar();
  if (paintTimer.isActive()) return;
  int waited = int(sincePaint.elapsed());
  paintTimer.start(waited >= kPaintIntervalMs ? 0 : kPaintIntervalMs - waited);
}

bool TerminalWidgetImpl::cellAt(int line, int col, VTermScreenCell& out) const {
  if (line < 0 || col < 0) return false;
  if (line < sbCount) {
    const auto& row = sbRow(line);
    if (col >= int(row.size())) return false;
    out = row[size_t(col)];
    return true;
  }
  int r = line - sbCount;
  if (r >= screenRows || col >= cols) return false;
  return vterm_screen_get_cell(screen, VTermPos{r, col}, &out) != 0;
}

QString TerminalWidgetImpl::lineText(int line, int from, int to) const {
  QString s;
  VTermScreenCell cell;
  for (int c = from; c < to; ++c) {
    if (!cellAt(line, c, cell)) break;
    if (cell.chars[0] == uint32_t(-1)) continue;  // right half of a wide glyph
    if (cell.chars[0] == 0) {
      s += QLatin1Char(' ');
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
      char32_t ch = cell.chars[i];
      s += QString::fromUcs4(&ch, 1);
    }
  }
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s;
}

// ---------------------------------------------------------------- view

void TerminalWidgetImpl::updateFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setKerning(false);
  f.setPixelSize(kFontPixelSizes[font]);
  f.setWeight(bold ? QFont::Bold : QFont::Normal);
  baseFont = f;
  QFontMetricsF fm(f);
  cellW = std::max<qreal>(1.0, fm.horizontalAdvance(QLatin1Char('M')));
  cellH = std::max(1, int(std::ceil(fm.height())));
  ascent = int(std::ceil(fm.ascent()));
  q->QWidget::setFont(f);
}

void TerminalWidgetImpl::updateGeometry() {
  // The screen keeps its initial 24 rows until the widget gets a real size.
  if (!sized) {
    q->updateGeometry();
    return;
  }
  int h = q->height() - 2 * kBorder;
  int newRows = std::max(1, h / cellH);
  int r = 0, c = 0;
  vterm_get_size(vt, &r, &c);
  if (r != newRows || c != cols) {
    drain();
    vterm_set_size(vt, newRows, cols);
    screenRows = newRows;
    vterm_screen_flush_damage(screen);
    dirty = true;
    markDirty();
  }
  q->updateGeometry();
  q->update();
}

int TerminalWidgetImpl::viewTop() const {
  if (following) return sbCount;
  qint64 top = viewTopAbs - dropped;
  return int(std::clamp<qint64>(top, 0, sbCount));
}

void TerminalWidgetImpl::updateScrollBar() {
  if (!scrollBar) return;
  QSignalBlocker block(scrollBar);
  scrollBar->setRange(0, sbCount);
  scrollBar->setPageStep(screenRows);
  scrollBar->setValue(viewTop());
}

QRgb TerminalWidgetImpl::resolve(const VTermColor& c, bool isFg) const {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return kPalette[fg];
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return kPalette[bg];
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    if (c.indexed.idx < 16) return kPalette[kAnsiToPc[c.indexed.idx]];
    VTermColor rgb = c;
    vterm_screen_convert_color_to_rgb(screen, &rgb);
    return qRgb(rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue);
  }
  Q_UNUSED(isFg);
  return qRgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

bool TerminalWidgetImpl::isSelected(qint64 absLine, int col) const {
  if (!hasSelection) return false;
  qint64 l1 = selAnchorLine, l2 = selEndLine;
  int c1 = selAnchorCol, c2 = selEndCol;
  if (l1 > l2 || (l1 == l2 && c1 > c2)) {
    std::swap(l1, l2);
    std::swap(c1, c2);
  }
  if (absLine < l1 || absLine > l2) return false;
  if (absLine == l1 && col < c1) return false;
  if (absLine == l2 && col >= c2) return false;
  return true;
}

void TerminalWidgetImpl::paint(QPainter& p, const QRect& clip) {
  p.fillRect(clip, QColor(kPalette[border]));
  const int gridW = int(std::ceil(cellW * cols));
  const QRect grid(kBorder, kBorder, gridW, cellH * screenRows);
  p.fillRect(grid.intersected(clip), QColor(kPalette[reverse ? fg : bg]));

  QFont normal = baseFont;
  QFont boldFont = baseFont;
  boldFont.setWeight(QFont::Bold);
  QFont italicFont = baseFont;
  italicFont.setItalic(true);

  const int top = viewTop();
  const qint64 topAbs = top + dropped;
  const int firstRow = std::max(0, (clip.top() - kBorder) / cellH);
  const int lastRow = std::min(screenRows - 1, (clip.bottom() - kBorder) / cellH);

  VTermScreenCell cell;
  QString run;
  for (int vr = firstRow; vr <= lastRow; ++vr) {
    const int line = top + vr;
    const int y = kBorder + vr * cellH;
    int c = 0;
    while (c < cols) {
      if (!cellAt(line, c, cell)) break;
      // Collect a run of cells that share their look.
      QRgb cf = resolve(cell.fg, true), cb = resolve(cell.bg, false);
      bool rev = (cell.attrs.reverse != 0) != (reverse != 0);
      if (rev) std::swap(cf, cb);
      bool sel = isSelected(topAbs + vr, c);
      if (sel) std::swap(cf, cb);
      const bool b = cell.attrs.bold;
      const bool it = cell.attrs.italic;
      const int ul = cell.attrs.underline;
      const bool st = cell.attrs.strike;
      const int start = c;
      run.clear();
      VTermScreenCell next = cell;
      while (true) {
        if (next.chars[0] == uint32_t(-1)) {
          // right half of a wide glyph: drawn with the left half
        } else if (next.chars[0] == 0) {
          run += QLatin1Char(' ');
        } else {
          for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && next.chars[i]; ++i) {
            char32_t ch = next.chars[i];
            run += QString::fromUcs4(&ch, 1);
          }
        }
        ++c;
        if (c >= cols || !cellAt(line, c, next)) break;
        QRgb nf = resolve(next.fg, true), nb = resolve(next.bg, false);
        bool nrev = (next.attrs.reverse != 0) != (reverse != 0);
        if (nrev) std::swap(nf, nb);
        if (isSelected(topAbs + vr, c)) std::swap(nf, nb);
        if (nf != cf || nb != cb || bool(next.attrs.bold) != b || bool(next.attrs.italic) != it ||
            int(next.attrs.underline) != ul || bool(next.attrs.strike) != st)
          break;
        if (next.width > 1) break;  // wide glyphs get their own run
      }
      const qreal x0 = kBorder + start * cellW;
      const QRectF cellsRect(x0, y, (c - start) * cellW, cellH);
      if (cb != kPalette[reverse ? fg : bg]) p.fillRect(cellsRect, QColor(cb));
      const bool hasInk = !run.trimmed().isEmpty();
      if (!invisible && hasInk) {
        QFont f = b ? boldFont : (it ? italicFont : normal);
        if (b && it) f.setItalic(true);
        f.setUnderline(ul != 0);
        f.setStrikeOut(st);
        p.setFont(f);
        p.setPen(QColor(cf));
        if (cell.width > 1 || !run.contains(QChar(0xFFFD))) {
          p.drawText(QPointF(x0, y + ascent), run);
        }
      } else if (!invisible && (ul || st)) {
        p.setPen(QColor(cf));
        if (ul) p.drawLine(QPointF(x0, y + ascent + 1), QPointF(x0 + (c - start) * cellW, y + ascent + 1));
      }
    }
  }

  // The cursor, when the live screen is in view.
  if (cursorVisible && top + cursor.row >= top && cursor.row + sbCount - top < screenRows &&
      cursor.row + sbCount - top >= 0) {
    const int vr = cursor.row + sbCount - top;
    const QRectF r(kBorder + cursor.col * cellW, kBorder + vr * cellH, cellW, cellH);
    QColor cc(kPalette[reverse ? bg : fg]);
    if (q->hasFocus()) {
      p.fillRect(r, cc);
      VTermScreenCell under;
      if (!invisible && cellAt(sbCount + cursor.row, cursor.col, under) && under.chars[0] &&
          under.chars[0] != uint32_t(-1)) {
        char32_t ch = under.chars[0];
        p.setFont(normal);
        p.setPen(QColor(kPalette[reverse ? fg : bg]));
        p.drawText(QPointF(r.x(), r.y() + ascent), QString::fromUcs4(&ch, 1));
      }
    } else {
      p.setPen(cc);
      p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
  }
}

bool TerminalWidgetImpl::pointToCell(const QPoint& pt, qint64& absLine, int& col) const {
  int vr = (pt.y() - kBorder) / cellH;
  if (pt.y() < kBorder) vr = 0;
  vr = clampInt(vr, 0, screenRows - 1);
  col = clampInt(int((pt.x() - kBorder) / cellW + 0.5), 0, cols);
  absLine = viewTop() + vr + dropped;
  return true;
}

QString TerminalWidgetImpl::selectedText() const {
  if (!hasSelection) return {};
  qint64 l1 = selAnchorLine, l2 = selEndLine;
  int c1 = selAnchorCol, c2 = selEndCol;
  if (l1 > l2 || (l1 == l2 && c1 > c2)) {
    std::swap(l1, l2);
    std::swap(c1, c2);
  }
  QStringList lines;
  for (qint64 l = std::max<qint64>(l1, dropped); l <= l2; ++l) {
    int line = int(l - dropped);
    if (line >= lineCount()) break;
    int from = l == l1 ? c1 : 0;
    int to = l == l2 ? c2 : cols;
    lines << lineText(line, from, to);
  }
  return lines.join(QLatin1Char('\n'));
}

void TerminalWidgetImpl::typed(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  if (!following) {
    following = true;
    updateScrollBar();
    q->update();
  }
  emit q->bytesTyped(bytes);
  if (localEcho) {
    // A typed CR alone would make the next line overwrite this one.
    QByteArray echo = bytes;
    echo.replace("\r", "\r\n");
    appendInput(echo);
  }
}

// ---------------------------------------------------------------- widget

TerminalWidget::TerminalWidget(QWidget* parent) : QWidget(parent), d(std::make_unique<TerminalWidgetImpl>(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setCursor(Qt::IBeamCursor);
  d->scrollBar = new QScrollBar(Qt::Vertical, this);
  d->scrollBar->setCursor(Qt::ArrowCursor);
  d->scrollBar->setFocusPolicy(Qt::NoFocus);
  connect(d->scrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    d->following = v >= d->sbCount;
    d->viewTopAbs = v + d->dropped;
    update();
  });
  connect(&d->feedTimer, &QTimer::timeout, this, [this] { d->feedSlice(); });
  connect(&d->paintTimer, &QTimer::timeout, this, [this] { update(); });
  d->updateFont();
  d->updateScrollBar();
}

TerminalWidget::~TerminalWidget() = default;

int TerminalWidget::readingPort() const { return d->readingPort; }
void TerminalWidget::setReadingPort(int on) {
  int v = on ? 1 : 0;
  if (v == d->readingPort) return;
  d->readingPort = v;
  emit readingPortChanged(v);
}

int TerminalWidget::foregroundColor() const { return d->fg; }
void TerminalWidget::setForegroundColor(int c) {
  d->fg = clampInt(c, 0, 15);
  update();
}
int TerminalWidget::backgroundColor() const { return d->bg; }
void TerminalWidget::setBackgroundColor(int c) {
  d->bg = clampInt(c, 0, 15);
  update();
}
int TerminalWidget::borderColor() const { return d->border; }
void TerminalWidget::setBorderColor(int c) {
  d->border = clampInt(c, 0, 15);
  update();
}
int TerminalWidget::font() const { return d->font; }
void TerminalWidget::setFont(int n) {
  d->font = clampInt(n, 0, kFontCount - 1);
  d->updateFont();
  d->updateGeometry();
}
int TerminalWidget::bold() const { return d->bold; }
void TerminalWidget::setBold(int on) {
  d->bold = on ? 1 : 0;
  d->updateFont();
  d->updateGeometry();
}
int TerminalWidget::reverseVideo() const { return d->reverse; }
void TerminalWidget::setReverseVideo(int on) {
  d->reverse = on ? 1 : 0;
  update();
}
int TerminalWidget::wrap() const { return d->wrap; }
void TerminalWidget::setWrap(int on) {
  d->drain();
  d->wrap = on ? 1 : 0;
  d->applyWrap();
}
int TerminalWidget::invisible() const { return d->invisible; }
void TerminalWidget::setInvisible(int on) {
  d->invisible = on ? 1 : 0;
  update();
}
int TerminalWidget::localEcho() const { return d->localEcho; }
void TerminalWidget::setLocalEcho(int on) { d->localEcho = on ? 1 : 0; }

void TerminalWidget::setDesiredSize(int rows, int columns) {
  d->drain();
  int cap = clampInt(rows, 0, kMaxScrollback);
  if (cap != d->sbCap) {
    d->sbCap = cap;
    d->trimScrollback();
  }
  int c = clampInt(columns, 1, kMaxColumns);
  if (c != d->cols) {
    d->cols = c;
    vterm_set_size(d->vt, d->screenRows, c);
    vterm_screen_flush_damage(d->screen);
  }
  d->dirty = true;
  d->markDirty();
  d->updateGeometry();
}

void TerminalWidget::setInputEnabled(bool on) { d->inputEnabled = on; }
bool TerminalWidget::inputEnabled() const { return d->inputEnabled; }

QString TerminalWidget::rowText(int row) const {
  d->drain();
  if (row >= 0) return row < d->screenRows ? d->lineText(d->sbCount + row, 0, d->cols) : QString();
  int i = d->sbCount + row;
  return i >= 0 ? d->lineText(i, 0, d->cols) : QString();
}

int TerminalWidget::scrollbackRows() const {
  d->drain();
  return d->sbCount;
}
int TerminalWidget::rows() const { return d->screenRows; }
int TerminalWidget::columns() const { return d->cols; }

QPoint TerminalWidget::cursorPosition() const {
  d->drain();
  return QPoint(d->cursor.col, d->cursor.row);
}

void TerminalWidget::flushPending() { d->drain(); }
bool TerminalWidget::hasPendingInput() const { return !d->pending.isEmpty(); }

QColor TerminalWidget::paletteColor(int n) { return QColor(kPalette[clampInt(n, 0, 15)]); }
int TerminalWidget::fontPixelSize(int n) { return kFontPixelSizes[clampInt(n, 0, kFontCount - 1)]; }
int TerminalWidget::fontCount() { return kFontCount; }

QRect TerminalWidget::cellRect(int row, int col) const {
  return QRect(int(kBorder + col * d->cellW), kBorder + row * d->cellH, int(std::ceil(d->cellW)), d->cellH);
}

QString TerminalWidget::selectedText() const {
  d->drain();
  return d->selectedText();
}

void TerminalWidget::selectAll() {
  d->drain();
  d->hasSelection = true;
  d->selAnchorLine = d->dropped;
  d->selAnchorCol = 0;
  d->selEndLine = d->dropped + d->lineCount() - 1;
  d->selEndCol = d->cols;
  update();
}

void TerminalWidget::clearSelection() {
  d->hasSelection = false;
  update();
}

void TerminalWidget::copy() {
  QString text = selectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TerminalWidget::paste() {
  if (!d->inputEnabled) return;
  QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return;
  // Lines go out as the Enter key sends them: CR.
  text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
  text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
  QByteArray bytes;
  bytes.reserve(text.size());
  for (QChar ch : text) {
    if (ch.unicode() <= 0xFF) bytes.append(char(ch.unicode()));
    else bytes.append('?');
  }
  d->typed(bytes);
}

QMenu* TerminalWidget::createContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  QAction* copyAct = menu->addAction(tr("&Copy"), this, &TerminalWidget::copy);
  copyAct->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  copyAct->setEnabled(d->hasSelection);
  QAction* pasteAct = menu->addAction(tr("&Paste"), this, &TerminalWidget::paste);
  pasteAct->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  pasteAct->setEnabled(d->inputEnabled && !QApplication::clipboard()->text().isEmpty());
  menu->addSeparator();
  menu->addAction(tr("Select &All"), this, &TerminalWidget::selectAll);
  return menu;
}

QSize TerminalWidget::sizeHint() const {
  int sb = d->scrollBar ? d->scrollBar->sizeHint().width() : 0;
  return QSize(int(std::ceil(d->cellW * d->cols)) + 2 * kBorder + sb, d->cellH * 24 + 2 * kBorder);
}

QSize TerminalWidget::minimumSizeHint() const {
  return QSize(int(std::ceil(d->cellW * 10)) + 2 * kBorder, d->cellH + 2 * kBorder);
}

void TerminalWidget::receiveBytes(const QByteArray& bytes) {
  // While a board tool owns the port the bytes are the tool's, not ours.
  if (!d->readingPort || bytes.isEmpty()) return;
  d->appendInput(bytes);
}

void TerminalWidget::paintEvent(QPaintEvent* e) {
  d->sincePaint.restart();
  d->paintTimer.stop();
  QPainter p(this);
  d->paint(p, e->rect());
}

void TerminalWidget::resizeEvent(QResizeEvent*) {
  int sbw = d->scrollBar->sizeHint().width();
  d->scrollBar->setGeometry(width() - sbw, 0, sbw, height());
  d->sized = true;
  d->updateGeometry();
}

void TerminalWidget::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int key = e->key();
  const bool ctrl = mods & Qt::ControlModifier;
  const bool shift = mods & Qt::ShiftModifier;

  // Clipboard and view keys work even while a board tool runs.
  if ((ctrl && shift && key == Qt::Key_C) || (ctrl && !shift && key == Qt::Key_Insert)) {
    copy();
    return;
  }
  if ((ctrl && shift && key == Qt::Key_V) || (shift && !ctrl && key == Qt::Key_Insert)) {
    paste();
    return;
  }
  if (shift && !ctrl && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
    int step = std::max(1, d->screenRows - 1);
    d->scrollBar->setValue(d->scrollBar->value() + (key == Qt::Key_PageUp ? -step : step));
    return;
  }
  if (!d->inputEnabled) {
    e->accept();
    return;
  }

  QByteArray out;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: out = "\r"; break;
    case Qt::Key_Backspace: out = "\b"; break;
    case Qt::Key_Tab: out = "\t"; break;
    case Qt::Key_Backtab: out = "\x1b[Z"; break;
    case Qt::Key_Escape: out = "\x1b"; break;
    case Qt::Key_Delete: out = "\x7f"; break;
    case Qt::Key_Up: out = "\x1b[A"; break;
    case Qt::Key_Down: out = "\x1b[B"; break;
    case Qt::Key_Right: out = "\x1b[C"; break;
    case Qt::Key_Left: out = "\x1b[D"; break;
    case Qt::Key_Home: out = "\x1b[H"; break;
    case Qt::Key_End: out = "\x1b[F"; break;
    case Qt::Key_Insert: out = "\x1b[2~"; break;
    case Qt::Key_PageUp: out = "\x1b[5~"; break;
    case Qt::Key_PageDown: out = "\x1b[6~"; break;
    case Qt::Key_F1: out = "\x1bOP"; break;
    case Qt::Key_F2: out = "\x1bOQ"; break;
    case Qt::Key_F3: out = "\x1bOR"; break;
    case Qt::Key_F4: out = "\x1bOS"; break;
    default: break;
  }
  if (out.isEmpty() && ctrl) {
    // Control codes from the key itself, whatever text the platform attached.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) out.append(char(key - Qt::Key_A + 1));
    else if (key == Qt::Key_At || key == Qt::Key_Space) out.append('\0');
    else if (key == Qt::Key_BracketLeft) out.append('\x1b');
    else if (key == Qt::Key_Backslash) out.append('\x1c');
    else if (key == Qt::Key_BracketRight) out.append('\x1d');
    else if (key == Qt::Key_AsciiCircum) out.append('\x1e');
    else if (key == Qt::Key_Underscore) out.append('\x1f');
  }
  if (out.isEmpty()) {
    const QString text = e->text();
    for (QChar ch : text) {
      ushort u = ch.unicode();
      if (u <= 0xFF && (u >= 0x20 || ctrl || u == 0x1b || u == '\t')) out.append(char(u));
    }
    if (!out.isEmpty() && (mods & Qt::AltModifier)) out.prepend('\x1b');
  }
  if (out.isEmpty()) {
    QWidget::keyPressEvent(e);
    return;
  }
  e->accept();
  d->typed(out);
}

void TerminalWidget::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  qint64 line;
  int col;
  d->pointToCell(e->position().toPoint(), line, col);
  d->selecting = true;
  d->hasSelection = false;
  d->selAnchorLine = d->selEndLine = line;
  d->selAnchorCol = d->selEndCol = col;
  update();
}

void TerminalWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!d->selecting) return;
  qint64 line;
  int col;
  d->pointToCell(e->position().toPoint(), line, col);
  d->selEndLine = line;
  d->selEndCol = col;
  d->hasSelection = d->selEndLine != d->selAnchorLine || d->selEndCol != d->selAnchorCol;
  update();
}

void TerminalWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) d->selecting = false;
}

void TerminalWidget::wheelEvent(QWheelEvent* e) {
  int steps = e->angleDelta().y() / 40;  // three rows a notch
  if (steps) d->scrollBar->setValue(d->scrollBar->value() - steps);
  e->accept();
}

void TerminalWidget::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = createContextMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(e->globalPos());
}

void TerminalWidget::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  update();
}

void TerminalWidget::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update();
}

}  // namespace comm
