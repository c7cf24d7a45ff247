// The terminal widget: a TerminalScreen (libvterm underneath) holds the
// screen and scroll-back; this class paints the cells, turns keys into bytes
// and handles selection and the clipboard.
//
// Received bytes are queued and fed to the model in time-bounded slices, and
// the widget repaints from a timer, so a continuous stream from the board
// never freezes the window.

#include "comm/TerminalWidget.h"

#include "comm/TerminalFeed.h"
#include "comm/TerminalScreen.h"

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
#include <QImage>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <cstring>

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

constexpr int kInitialRows = 24;
constexpr int kBorder = 3;             // pixels of border colour around the cell grid
constexpr int kMaxScrollback = 32767;   // the size is a 16-bit number
constexpr int kMaxColumns = 1000;
constexpr int kSliceBudgetMs = 8;      // longest time one feeding slice may take
constexpr qsizetype kFeedChunk = 4096;
constexpr qsizetype kBacklogBytes = 32 * 1024 * 1024;
constexpr int kBacklogBudgetMs = 30;
constexpr int kStreamGapMs = 40;       // feeding interval while a stream pours in
// More than this in a 100 ms window is a stream (far above any serial line
// speed; a pipe or pseudo-terminal at full speed).
constexpr qsizetype kStreamBytes = 32 * 1024;
constexpr int kRateWindowMs = 100;
constexpr int kBellIntervalMs = 250;
constexpr int kPaintIntervalMs = 30;   // repaint at most this often under traffic
constexpr int kPaintDuty = 6;          // ...and spend at most a sixth of the time painting

int clampInt(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// A painted cell, cached: its character in its colours and style.
struct TileKey {
  char32_t ch;
  QRgb fg, bg;
  uint16_t style;  // font face, underline, strike, double width
  bool operator==(const TileKey&) const = default;
};
struct TileKeyHash {
  size_t operator()(const TileKey& k) const {
    uint64_t h = (uint64_t(k.ch) << 32) ^ (uint64_t(k.fg) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.bg) << 7) ^
                 (uint64_t(k.style) << 56);
    return size_t(h ^ (h >> 29));
  }
};
constexpr size_t kMaxTiles = 8192;

}  // namespace

class TerminalWidgetImpl {
 public:
  explicit TerminalWidgetImpl(TerminalWidget* w);

  TerminalWidget* q;
  TerminalScreen screen;

  // Properties.
  int readingPort = 1;
  int fg = 7, bg = 0, border = 0;
  int font = 9;
  int bold = 0, reverse = 0, wrap = 0, invisible = 0, localEcho = 0;
  int cols = 80;
  bool inputEnabled = true;
  bool sized = false;  // the widget had a real size: rows follow its height

  // View: following the output, or anchored at an absolute line id (line
  // index + lines dropped from the scroll-back so far).
  bool following = true;
  qint64 viewTopAbs = 0;

  // Selection in absolute line ids.
  bool selecting = false;
  bool hasSelection = false;
  qint64 selAnchorLine = 0, selEndLine = 0;
  int selAnchorCol = 0, selEndCol = 0;

  // Input queue and batching.
  QByteArray pending;
  FeedScanner scanner;
  QTimer feedTimer;
  QTimer paintTimer;
  QElapsedTimer sincePaint;
  QElapsedTimer sinceBell;
  int lastPaintMs = 0;
  QElapsedTimer rateWindow;
  int lastSliceMs = 0;
  bool lastSkipped = false;
  qsizetype windowBytes = 0;
  bool lastWindowStreamed = false;

  // Painting.
  // Cells are painted into a back buffer from cached tiles: under a stream
  // a repaint is then a matter of copying pixels, not of rendering glyphs.
  QFont faces[4];  // bit 0 bold, bit 1 italic
  int cellW = 8;
  int cellH = 16;
  int ascent = 12;
  QScrollBar* scrollBar = nullptr;
  std::unordered_map<TileKey, QImage, TileKeyHash> tiles;
  QImage frame;
  qreal dpr = 1;               // device pixels per widget pixel
  int pW = 8, pH = 16;         // a cell in device pixels
  uchar* frameBits = nullptr;  // valid while painting
  qsizetype frameStride = 0;

  void appendInput(const QByteArray& bytes);
  void feed(const char* data, size_t len);
  bool skipFlood();
  void feedSlice();
  void drain();
  void scheduleFeed();
  void afterFeed();
  void applyWrap();

  void updateFont();
  void updateRows();
  int viewTop() const;
  void updateScrollBar();
  QRgb resolve(const VTermColor& c) const;
  QRgb gridBackground() const { return kPalette[(reverse != 0) != screen.screenReverse() ? fg : bg]; }
  void paint(QPainter& p, const QRect& clip);
  const QImage& tile(const TileKey& key);
  void blit(const QImage& src, int x, int y);
  void fillCells(int x, int y, int w, QRgb colour);
  void pointToCell(const QPoint& pt, qint64& absLine, int& col) const;
  bool isSelected(qint64 absLine, int col) const;
  QString selectedText() const;
  void typed(const QByteArray& bytes);
};

TerminalWidgetImpl::TerminalWidgetImpl(TerminalWidget* w) : q(w), screen(kInitialRows, 80, 500) {
  // Give the model our palette so 256-colour look-ups agree with it.
  for (int ansi = 0; ansi < 16; ++ansi) {
    VTermColor c;
    const QRgb rgb = kPalette[kAnsiToPc[ansi]];
    vterm_color_rgb(&c, uint8_t(qRed(rgb)), uint8_t(qGreen(rgb)), uint8_t(qBlue(rgb)));
    vterm_state_set_palette_color(screen.state(), ansi, &c);
  }
  vterm_state_set_bold_highbright(screen.state(), 1);
  screen.onBell = [this] {
    // A stream full of BEL characters rings once in a while, not per byte.
    if (sinceBell.isValid() && sinceBell.elapsed() < kBellIntervalMs) return;
    sinceBell.start();
    QApplication::beep();
  };
  screen.onOutput = [this](const char* s, size_t len) {
    // Answers to the board's queries (cursor position report...).
    if (inputEnabled) emit q->bytesTyped(QByteArray(s, qsizetype(len)));
  };
  applyWrap();
  feedTimer.setSingleShot(true);
  paintTimer.setSingleShot(true);
  sincePaint.start();
  rateWindow.start();
}

// ---------------------------------------------------------------- feeding

void TerminalWidgetImpl::appendInput(const QByteArray& bytes) {
  // The board speaks bytes: 0xA0..0xFF become their Latin-1 characters in
  // UTF-8 for the model. 0x80..0x9F (8-bit controls) are line noise on a
  // board's serial line more often than meant; they are dropped, not obeyed.
  const char* p = bytes.constData();
  const qsizetype n = bytes.size();
  if (rateWindow.elapsed() >= kRateWindowMs) {
    // (A window that ended long ago says nothing about now.)
    lastWindowStreamed = windowBytes >= kStreamBytes && rateWindow.elapsed() < 2 * kRateWindowMs;
    windowBytes = 0;
    rateWindow.restart();
  }
  windowBytes += n;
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

void TerminalWidgetImpl::feed(const char* data, size_t len) {
  while (len > 0) {
    const unsigned resets = scanner.resets();
    const size_t n = scanner.scan(data, len);
    screen.write(data, n);
    if (scanner.resets() != resets) applyWrap();  // a full reset switched wrapping back on
    data += n;
    len -= n;
  }
}

bool TerminalWidgetImpl::skipFlood() {
  // Under a flood, rows that would only scroll through the scroll-back and
  // off its top are skipped whole (their colour changes are still applied).
  FeedPlan plan = planFeed(scanner, pending.constData(), size_t(pending.size()), screen.rows(),
                           screen.scrollbackCap());
  lastSkipped = plan.skip > 0;
  if (plan.skip == 0) return false;
  screen.write(plan.prelude.constData(), size_t(plan.prelude.size()));
  pending.remove(0, qsizetype(plan.skip));
  return true;
}

void TerminalWidgetImpl::feedSlice() {
  QElapsedTimer t;
  t.start();
  skipFlood();
  // A backlog that cannot be skipped gets longer slices, so that a source
  // faster than the screen model cannot make it grow without bound.
  const int budget = pending.size() > kBacklogBytes ? kBacklogBudgetMs : kSliceBudgetMs;
  qsizetype pos = 0;
  while (pos < pending.size()) {
    // Pieces end at a line end where possible, so that what is left for the
    // next slice starts clean (outside any escape sequence).
    qsizetype n = std::min(kFeedChunk, pending.size() - pos);
    if (pos + n < pending.size()) {
      const qsizetype look = std::min(kFeedChunk, pending.size() - pos - n);
      const void* lf = memchr(pending.constData() + pos + n, '\n', size_t(look));
      if (lf) n = static_cast<const char*>(lf) - (pending.constData() + pos) + 1;
    }
    feed(pending.constData() + pos, size_t(n));
    pos += n;
    if (t.elapsed() >= budget) break;
  }
  pending.remove(0, pos);
  lastSliceMs = int(t.elapsed());
  if (!pending.isEmpty()) scheduleFeed();
  afterFeed();
}

void TerminalWidgetImpl::drain() {
  if (pending.isEmpty()) return;
  feedTimer.stop();
  skipFlood();
  feed(pending.constData(), size_t(pending.size()));
  pending.clear();
  afterFeed();
}

void TerminalWidgetImpl::scheduleFeed() {
  if (feedTimer.isActive()) return;
  // Feed at once when the line is quiet. While a stream pours in, let it
  // gather so whole screens can be skipped; when it cannot be skipped, leave
  // the event loop at least as much time as feeding takes.
  const bool streaming = lastWindowStreamed || windowBytes >= kStreamBytes;
  if (!streaming) feedTimer.start(0);
  else feedTimer.start(lastSkipped ? kStreamGapMs : std::max(2, lastSliceMs));
}

void TerminalWidgetImpl::afterFeed() {
  if (!screen.takeDirty()) return;
  updateScrollBar();
  if (paintTimer.isActive()) return;
  const int interval = std::max(kPaintIntervalMs, kPaintDuty * lastPaintMs);
  const int waited = int(sincePaint.elapsed());
  paintTimer.start(waited >= interval ? 0 : interval - waited);
}

void TerminalWidgetImpl::applyWrap() {
  const QByteArray seq = wrap ? "\x1b[?7h" : "\x1b[?7l";
  scanner.scan(seq.constData(), size_t(seq.size()));
  screen.write(seq.constData(), size_t(seq.size()));
}

// ---------------------------------------------------------------- view

void TerminalWidgetImpl::updateFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setKerning(false);
  f.setPixelSize(kFontPixelSizes[font]);
  for (int i = 0; i < 4; ++i) {
    faces[i] = f;
    faces[i].setWeight(((i & 1) || bold) ? QFont::Bold : QFont::Normal);
    faces[i].setItalic(i & 2);
  }
  QFontMetricsF fm(faces[0]);
  cellW = std::max(1, qRound(fm.horizontalAdvance(QLatin1Char('M'))));
  cellH = std::max(1, int(std::ceil(fm.height())));
  ascent = int(std::ceil(fm.ascent()));
  tiles.clear();
  q->QWidget::setFont(faces[0]);
}

void TerminalWidgetImpl::updateRows() {
  // The screen keeps its initial rows until the widget gets a real size.
  if (sized) {
    const int newRows = std::max(1, (q->height() - 2 * kBorder) / cellH);
    if (newRows != screen.rows() || cols != screen.cols()) {
      drain();
      screen.resize(newRows, cols);
    }
  } else if (cols != screen.cols()) {
    drain();
    screen.resize(screen.rows(), cols);
  }
  screen.takeDirty();
  updateScrollBar();
  q->update();
}

int TerminalWidgetImpl::viewTop() const {
  const int sb = screen.scrollbackCount();
  if (following) return sb;
  return int(std::clamp<qint64>(viewTopAbs - screen.droppedLines(), 0, sb));
}

void TerminalWidgetImpl::updateScrollBar() {
  if (!scrollBar) return;
  QSignalBlocker block(scrollBar);
  scrollBar->setRange(0, screen.scrollbackCount());
  scrollBar->setPageStep(screen.rows());
  scrollBar->setValue(viewTop());
}

QRgb TerminalWidgetImpl::resolve(const VTermColor& c) const {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return kPalette[fg];
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return kPalette[bg];
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    if (c.indexed.idx < 16) return kPalette[kAnsiToPc[c.indexed.idx]];
    VTermColor rgb = c;
    vterm_state_convert_color_to_rgb(screen.state(), &rgb);
    return qRgb(rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue);
  }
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

const QImage& TerminalWidgetImpl::tile(const TileKey& key) {
  auto it = tiles.find(key);
  if (it != tiles.end()) return it->second;
  if (tiles.size() >= kMaxTiles) tiles.clear();
  const int wide = (key.style & 0x10) ? 2 : 1;
  QImage img(pW * wide, pH, QImage::Format_RGB32);
  img.setDevicePixelRatio(dpr);
  img.fill(QColor(key.bg));
  QPainter tp(&img);
  tp.setPen(QColor(key.fg));
  if (key.ch != 0 && key.ch != ' ') {
    tp.setFont(faces[key.style & 3]);
    tp.drawText(QPointF(0, ascent), QString::fromUcs4(&key.ch, 1));
  }
  const qreal w = cellW * wide;
  if (key.style & 0x4) tp.drawLine(QPointF(0, ascent + 1.5), QPointF(w, ascent + 1.5));
  if (key.style & 0x8) tp.drawLine(QPointF(0, cellH / 2.0), QPointF(w, cellH / 2.0));
  tp.end();
  return tiles.emplace(key, std::move(img)).first->second;
}

void TerminalWidgetImpl::blit(const QImage& src, int x, int y) {
  const int w = std::min(src.width(), frame.width() - x);
  if (w <= 0) return;
  const uchar* from = src.constBits();
  const qsizetype fromStride = src.bytesPerLine();
  uchar* to = frameBits + y * frameStride + x * qsizetype(sizeof(QRgb));
  for (int r = 0; r < pH; ++r, from += fromStride, to += frameStride) memcpy(to, from, size_t(w) * sizeof(QRgb));
}

void TerminalWidgetImpl::fillCells(int x, int y, int w, QRgb colour) {
  w = std::min(w, frame.width() - x);
  if (w <= 0) return;
  uchar* to = frameBits + y * frameStride + x * qsizetype(sizeof(QRgb));
  for (int r = 0; r < pH; ++r, to += frameStride) std::fill_n(reinterpret_cast<QRgb*>(to), w, colour);
}

void TerminalWidgetImpl::paint(QPainter& p, const QRect& clip) {
  const int rows = screen.rows();
  const QRect grid(kBorder, kBorder, cellW * cols, cellH * rows);
  // The border: whatever lies outside the cell grid.
  const QRegion outside = QRegion(clip).subtracted(QRegion(grid));
  for (const QRect& r : outside) p.fillRect(r, QColor(kPalette[border]));
  if (!clip.intersects(grid)) return;

  // Cells are laid out in device pixels, so text stays sharp on dense screens.
  if (q->devicePixelRatioF() != dpr) {
    dpr = q->devicePixelRatioF();
    tiles.clear();
  }
  pW = std::max(1, qRound(cellW * dpr));
  pH = std::max(1, qRound(cellH * dpr));
  if (frame.width() != pW * cols || frame.height() != pH * rows) {
    frame = QImage(pW * cols, pH * rows, QImage::Format_RGB32);
    frame.setDevicePixelRatio(dpr);
  }
  frameBits = frame.bits();
  frameStride = frame.bytesPerLine();
  const QRgb gridBg = gridBackground();
  const bool swapAll = (reverse != 0) != screen.screenReverse();
  const int top = viewTop();
  const qint64 topAbs = top + screen.droppedLines();
  const int firstRow = std::max(0, (clip.top() - kBorder) / cellH);
  const int lastRow = std::min(rows - 1, (clip.bottom() - kBorder) / cellH);

  for (int vr = firstRow; vr <= lastRow; ++vr) {
    const int y = vr * pH;
    const TermRow* line = screen.line(top + vr);
    const int n = line ? std::min(int(line->size()), cols) : 0;
    for (int c = 0; c < n; ++c) {
      const TermCell& cell = (*line)[size_t(c)];
      if (cell.ch == TermCell::kWideRight) continue;  // painted with its left half
      QRgb f = resolve(cell.fg), b = resolve(cell.bg);
      if (((cell.attrs & TermCell::Reverse) != 0) != swapAll) std::swap(f, b);
      if (isSelected(topAbs + vr, c)) std::swap(f, b);
      const bool lines = cell.attrs & (TermCell::Underline | TermCell::Strike);
      if ((cell.ch == 0 || cell.ch == ' ' || invisible || f == b) && !(lines && !invisible)) {
        fillCells(c * pW, y, pW, b);
        continue;
      }
      uint16_t style = uint16_t(((cell.attrs & TermCell::Bold) ? 1 : 0) | ((cell.attrs & TermCell::Italic) ? 2 : 0) |
                                ((cell.attrs & TermCell::Underline) ? 4 : 0) | ((cell.attrs & TermCell::Strike) ? 8 : 0) |
                                (cell.width > 1 && c + 1 < n ? 0x10 : 0));
      blit(tile(TileKey{invisible ? char32_t(' ') : cell.ch, f, b, style}), c * pW, y);
    }
    if (n < cols) fillCells(n * pW, y, (cols - n) * pW, gridBg);
  }
  const int shown = lastRow - firstRow + 1;
  p.drawImage(QRectF(grid.left(), grid.top() + firstRow * cellH, cols * cellW, shown * cellH), frame,
              QRectF(0, firstRow * pH, cols * pW, shown * pH));

  // The cursor, when the live screen is in view.
  const VTermPos cur = screen.cursor();
  const int vr = screen.scrollbackCount() + cur.row - top;
  if (screen.cursorVisible() && vr >= 0 && vr < rows && cur.col < cols) {
    const QRect r(kBorder + cur.col * cellW, kBorder + vr * cellH, cellW, cellH);
    const QColor cc(kPalette[swapAll ? bg : fg]);
    if (q->hasFocus()) {
      const TermRow* line = screen.line(screen.scrollbackCount() + cur.row);
      const char32_t ch = line && cur.col < int(line->size()) ? (*line)[size_t(cur.col)].ch : 0;
      const bool visible = !invisible && ch && ch != TermCell::kWideRight;
      p.drawImage(QRectF(r), tile(TileKey{visible ? ch : char32_t(' '), gridBg, cc.rgb(), 0}));
    } else {
      p.setPen(cc);
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    }
  }
}

void TerminalWidgetImpl::pointToCell(const QPoint& pt, qint64& absLine, int& col) const {
  const int vr = clampInt(pt.y() < kBorder ? 0 : (pt.y() - kBorder) / cellH, 0, screen.rows() - 1);
  col = clampInt(int((pt.x() - kBorder) / double(cellW) + 0.5), 0, cols);
  absLine = viewTop() + vr + screen.droppedLines();
}

QString TerminalWidgetImpl::selectedText() const {
  if (!hasSelection) return {};
  qint64 l1 = selAnchorLine, l2 = selEndLine;
  int c1 = selAnchorCol, c2 = selEndCol;
  if (l1 > l2 || (l1 == l2 && c1 > c2)) {
    std::swap(l1, l2);
    std::swap(c1, c2);
  }
  const qint64 dropped = screen.droppedLines();
  QStringList lines;
  for (qint64 l = std::max(l1, dropped); l <= l2; ++l) {
    const int index = int(l - dropped);
    if (index >= screen.lineCount()) break;
    lines << screen.lineText(index, l == l1 ? c1 : 0, l == l2 ? c2 : -1);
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
  setCursor(Qt::IBeamCursor);
  d->scrollBar = new QScrollBar(Qt::Vertical, this);
  d->scrollBar->setCursor(Qt::ArrowCursor);
  d->scrollBar->setFocusPolicy(Qt::NoFocus);
  connect(d->scrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    d->following = v >= d->screen.scrollbackCount();
    d->viewTopAbs = v + d->screen.droppedLines();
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
  const int v = on ? 1 : 0;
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
  d->updateRows();
  updateGeometry();
}
int TerminalWidget::bold() const { return d->bold; }
void TerminalWidget::setBold(int on) {
  d->bold = on ? 1 : 0;
  d->updateFont();
  d->updateRows();
  updateGeometry();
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
  d->screen.setScrollbackCap(clampInt(rows, 0, kMaxScrollback));
  const int c = clampInt(columns, 1, kMaxColumns);
  if (c == d->cols) {
    // Called on every resize of the window: only the scroll-back may have changed.
    d->screen.takeDirty();
    d->updateScrollBar();
    update();
    return;
  }
  d->cols = c;
  d->updateRows();
  updateGeometry();
}

void TerminalWidget::setInputEnabled(bool on) { d->inputEnabled = on; }
bool TerminalWidget::inputEnabled() const { return d->inputEnabled; }

QString TerminalWidget::rowText(int row) const {
  d->drain();
  if (row >= d->screen.rows()) return {};
  return d->screen.lineText(d->screen.scrollbackCount() + row);
}

int TerminalWidget::scrollbackRows() const {
  d->drain();
  return d->screen.scrollbackCount();
}
int TerminalWidget::rows() const { return d->screen.rows(); }
int TerminalWidget::columns() const { return d->cols; }

QPoint TerminalWidget::cursorPosition() const {
  d->drain();
  return QPoint(d->screen.cursor().col, d->screen.cursor().row);
}

void TerminalWidget::flushPending() { d->drain(); }
bool TerminalWidget::hasPendingInput() const { return !d->pending.isEmpty(); }

QColor TerminalWidget::paletteColor(int n) { return QColor(kPalette[clampInt(n, 0, 15)]); }
int TerminalWidget::fontPixelSize(int n) { return kFontPixelSizes[clampInt(n, 0, kFontCount - 1)]; }
int TerminalWidget::fontCount() { return kFontCount; }

QRect TerminalWidget::cellRect(int row, int col) const {
  return QRect(kBorder + col * d->cellW, kBorder + row * d->cellH, d->cellW, d->cellH);
}

QString TerminalWidget::selectedText() const {
  d->drain();
  return d->selectedText();
}

void TerminalWidget::selectAll() {
  d->drain();
  const qint64 dropped = d->screen.droppedLines();
  d->hasSelection = true;
  d->selAnchorLine = dropped;
  d->selAnchorCol = 0;
  d->selEndLine = dropped + d->screen.lineCount() - 1;
  d->selEndCol = d->cols;
  update();
}

void TerminalWidget::clearSelection() {
  d->hasSelection = false;
  update();
}

void TerminalWidget::copy() {
  const QString text = selectedText();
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
  for (QChar ch : text) bytes.append(ch.unicode() <= 0xFF ? char(ch.unicode()) : '?');
  d->typed(bytes);
}

void TerminalWidget::clearScreen() {
  d->feedTimer.stop();
  d->pending.clear();
  d->scanner = FeedScanner();
  d->screen.clear();
  d->applyWrap();  // the reset switched wrapping back on
  d->selecting = false;
  d->hasSelection = false;
  d->following = true;
  d->afterFeed();
  update();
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
  menu->addSeparator();
  QAction* clearAct = menu->addAction(tr("C&lear"), this, &TerminalWidget::clearScreen);
  clearAct->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  return menu;
}

QSize TerminalWidget::sizeHint() const {
  const int sb = d->scrollBar ? d->scrollBar->sizeHint().width() : 0;
  return QSize(d->cellW * d->cols + 2 * kBorder + sb, d->cellH * kInitialRows + 2 * kBorder);
}

QSize TerminalWidget::minimumSizeHint() const {
  return QSize(d->cellW * 10 + 2 * kBorder, d->cellH + 2 * kBorder);
}

void TerminalWidget::receiveBytes(const QByteArray& bytes) {
  // While a board tool owns the port the bytes are the tool's, not ours.
  if (!d->readingPort || bytes.isEmpty()) return;
  d->appendInput(bytes);
}

void TerminalWidget::paintEvent(QPaintEvent* e) {
  d->paintTimer.stop();
  QElapsedTimer t;
  t.start();
  {
    QPainter p(this);
    d->paint(p, e->rect());
  }
  d->lastPaintMs = int(t.elapsed());
  d->sincePaint.restart();
}

void TerminalWidget::resizeEvent(QResizeEvent*) {
  const int sbw = d->scrollBar->sizeHint().width();
  d->scrollBar->setGeometry(width() - sbw, 0, sbw, height());
  d->sized = true;
  d->updateRows();
}

void TerminalWidget::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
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
  if (ctrl && shift && key == Qt::Key_L) {
    clearScreen();
    return;
  }
  if (shift && !ctrl && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
    const int step = std::max(1, d->screen.rows() - 1);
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
  if (out.isEmpty() && ctrl && !(mods & Qt::AltModifier)) {  // Ctrl+Alt may be AltGr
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
    for (QChar ch : e->text()) {
      const ushort u = ch.unicode();
      if (u <= 0xFF && u != 0x7f && (u >= 0x20 || ctrl)) out.append(char(u));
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
  const int steps = e->angleDelta().y() / 40;  // three rows a notch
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
