// The terminal widget: screen model, keys to bytes, properties, scroll-back,
// clipboard, and the flood path that skips rows nobody can see.
#include "comm/TerminalFeed.h"
#include "comm/TerminalScreen.h"
#include "comm/TerminalWidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using comm::TerminalWidget;

namespace {

QByteArray typedBytes(TerminalWidget& t, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                      const QString& text = {}) {
  QByteArray out;
  auto c = QObject::connect(&t, &TerminalWidget::bytesTyped, [&](const QByteArray& b) { out += b; });
  QKeyEvent ev(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(&t, &ev);
  QObject::disconnect(c);
  return out;
}

QImage snapshot(TerminalWidget& t) {
  t.flushPending();
  QImage img(t.size(), QImage::Format_RGB32);
  t.render(&img);
  return img;
}

// Glyphs are antialiased: look for a pixel close to the colour.
bool imageHasColour(const QImage& img, const QRect& area, QColor c) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 60)
        return true;
    }
  return false;
}

}  // namespace

TEST(Terminal, TextAndEscapeSequencesLandOnTheScreen) {
  struct Case {
    const char* bytes;
    int row;
    const char* expected;
  } cases[] = {
      {"hello\r\nworld", 1, "world"},
      {"ab\bc", 0, "ac"},                          // backspace overwrites
      {"\x1b[3;5HX", 2, "    X"},                  // cursor addressing
      {"abc\x1b[31mdef\x1b[0m", 0, "abcdef"},      // colour changes print nothing
      {"old text\x1b[2J\x1b[Hnew", 0, "new"},      // erase display
      {"line\r\n\x1b[1Aover", 0, "over"},          // cursor up, then overwrite
      {"12345\x1b[3D\x1b[K", 0, "12"},             // erase to end of line
      {"abcdef\x1b[1;3H\x1b[2P", 0, "abef"},         // delete characters
      {"abc\x1b[1;2H\x1b[2@", 0, "a  bc"},            // insert blanks
      {"top\x1b[4;1Hbottom\x1b[2;3r\x1b[2;1Ha\r\nb\r\nc", 1, "b"},  // scrolling region...
      {"top\x1b[4;1Hbottom\x1b[2;3r\x1b[2;1Ha\r\nb\r\nc", 3, "bottom"},  // ...leaves the rest
      {"main\x1b[?1049hALT\x1b[?1049l", 0, "main"},  // alternate screen and back
      {"\x1b[2;1Hx\x1b[1L", 2, "x"},                   // insert line
      {"caf\xe9", 0, "caf\u00e9"},                 // bytes above 0x9F are Latin-1
      {"a\x9b" "31mb", 0, "a31mb"},                 // 8-bit controls are dropped, not obeyed
      {"ab\x1b[3bc", 0, "abbbbc"},                   // REP repeats the last character
      {"\xfc\x1b[2b", 0, "\xc3\xbc\xc3\xbc\xc3\xbc"},  // ...a Latin-1 one too, in the same feed
      // A byte above 0x7F ends a control sequence; what is left of the
      // character prints as U+FFFD, and REP repeats that.
      {"\x1b[\xaa\x1b[b", 0, "\xef\xbf\xbd\xef\xbf\xbd"},
      // REP before any character has nothing to repeat (it once hung the
      // terminal for good), whatever comes between.
      {"\x1b[b\x1b[5b\x1b([5b\x1b]0;t\x1b[5b\x1b \xc3[5bok", 0, "ok"},
      {"\x1b]0;title\a\x1b(0\x1b(B\x1b[4;\x07\x7f" "2b\x1b[?1b\x1b[1 bok", 0, "ok"},
  };
  // More than 16 parameters overran libvterm's array (a crash, or worse):
  // the ones past the 16th are left out, the sequence still does its work
  // (libvterm takes "[" after an escape's intermediates as a CSI too).
  const QByteArray many = QByteArray("\x1b[3;2") + QByteArray(";1").repeated(40) + "Hx" +
                          QByteArray("\x1b([4;3") + QByteArray(":1").repeated(40) + "Hy\x1b[?1" +
                          QByteArray(";1").repeated(40) + "h\x1b[5;1Hz";
  for (const auto& c : cases) {
    TerminalWidget t;
    t.receiveBytes(QByteArray(c.bytes));
    EXPECT_EQ(t.rowText(c.row), QString::fromUtf8(c.expected)) << c.bytes;
  }
  {
    TerminalWidget t;
    t.receiveBytes(many);
    EXPECT_EQ(t.rowText(2), QStringLiteral(" x"));
    EXPECT_EQ(t.rowText(3), QStringLiteral("  y"));
    EXPECT_EQ(t.rowText(4), QStringLiteral("z"));
  }
  // The same REP arriving a byte at a time.
  comm::TerminalScreen screen(24, 80, 0);
  for (char b : std::string("\x1b[5bok")) screen.write(&b, 1);
  EXPECT_EQ(screen.lineText(0), QStringLiteral("ok"));
  // The line-up pattern fills the screen without giving REP a character (a
  // REP in a later write froze the terminal).
  comm::TerminalScreen lined(2, 4, 0);
  lined.write("\x1b#8", 3);
  lined.write("\x1b[H\x1b[3bok", 9);
  EXPECT_EQ(lined.lineText(0), QStringLiteral("okEE"));
}

// A scrolling region set for a taller screen: after the screen shrinks below
// it, a scroll once made libvterm move memory by a negative length. A resize
// puts the region back to the whole screen and keeps the cursor.
TEST(Terminal, ResizeResetsTheScrollingRegion) {
  comm::TerminalScreen screen(24, 80, 10);
  const std::string setUp = "top\x1b[3;20r\x1b[2;7H";
  screen.write(setUp.data(), setUp.size());
  screen.resize(2, 80);
  EXPECT_EQ(screen.cursor().row, 1);
  EXPECT_EQ(screen.cursor().col, 6);
  const std::string scroll = "x\x1b[5S\x1b[5T\x1b[2;1Hbottom\n";
  screen.write(scroll.data(), scroll.size());
  EXPECT_EQ(screen.lineText(screen.scrollbackCount() + 0), QStringLiteral("bottom"));

  screen.resize(30, 80);  // taller: the whole screen scrolls again
  const std::string more = "\x1b[30;1Hlast\n";
  screen.write(more.data(), more.size());
  EXPECT_EQ(screen.lineText(screen.scrollbackCount() + 28), QStringLiteral("last"));
}

// A resize that cuts the board's control sequence in two drops that
// sequence, and the guard against libvterm's faults follows: what comes
// after is judged from the ground state, as libvterm parses it (it once
// stayed inside the cut sequence and changed the board's text).
TEST(Terminal, ResizeInsideAControlSequenceKeepsTheGuardInStep) {
  for (const std::string& before : {std::string("\x1b"), std::string("\x1b[3"), std::string("\x1b]0;ti")}) {
    SCOPED_TRACE(before);
    comm::TerminalScreen screen(24, 80, 0);
    screen.write(before.data(), before.size());
    screen.resize(10, 80);
    screen.write("[b", 2);
    EXPECT_EQ(screen.lineText(0), QStringLiteral("[b"));
    screen.write("\x1b[3b", 5);  // REP now repeats the 'b' just printed
    EXPECT_EQ(screen.lineText(0), QStringLiteral("[bbbb"));
  }
}

// Restore cursor after the screen shrank below the saved position: libvterm
// put the cursor back outside the screen, and the next character was placed
// by reading its line table past the end. The cursor is bounded to the
// screen, whichever way the sequence arrives.
TEST(Terminal, RestoredCursorStaysOnAScreenThatShrank) {
  const std::vector<std::vector<std::string>> restores = {
      {"\x1b" "8"}, {"\x1b", "8"}, {"\x1b\x11", "\x11" "8"}, {"\x1b[1\x1b" "8"}};
  for (const auto& pieces : restores) {
    SCOPED_TRACE(::testing::PrintToString(pieces));
    comm::TerminalScreen screen(24, 80, 0);
    const std::string save = "\x1b[21;71H\x1b" "7";
    screen.write(save.data(), save.size());
    screen.resize(5, 40);
    for (const std::string& p : pieces) screen.write(p.data(), p.size());
    EXPECT_EQ(screen.cursor().row, 4);
    EXPECT_EQ(screen.cursor().col, 39);
    screen.write("x", 1);
    EXPECT_EQ(screen.lineText(4).size(), 40);
    EXPECT_TRUE(screen.lineText(4).endsWith(QLatin1Char('x')));
  }
}

TEST(Terminal, TypedKeysComeOutAsBytes) {
  TerminalWidget t;
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    QByteArray expected;
  } cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", "a"},
      {Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
      {Qt::Key_C, Qt::ControlModifier, "", "\x03"},  // no text attached: still a control code
      {Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
      {Qt::Key_Backspace, Qt::NoModifier, "\b", "\b"},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
      {Qt::Key_Up, Qt::NoModifier, "", "\x1b[A"},
      {Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xe9)), "\xe9"},
      {Qt::Key_Shift, Qt::ShiftModifier, "", ""},  // a modifier alone sends nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(typedBytes(t, c.key, c.mods, c.text), c.expected) << c.key;
  // Typed keys are not shown unless local echo is on.
  EXPECT_EQ(t.rowText(0), "");
}

TEST(Terminal, LocalEchoAndDisabledInput) {
  TerminalWidget t;
  t.setLocalEcho(1);
  typedBytes(t, Qt::Key_H, Qt::NoModifier, "h");
  typedBytes(t, Qt::Key_I, Qt::NoModifier, "i");
  typedBytes(t, Qt::Key_Return, Qt::NoModifier, "\r");
  typedBytes(t, Qt::Key_X, Qt::NoModifier, "x");
  EXPECT_EQ(t.rowText(0), "hi");  // Enter echoes as a new line, not an overwrite
  EXPECT_EQ(t.rowText(1), "x");

  // While a board tool runs, typed keys (and pastes) go nowhere.
  t.setInputEnabled(false);
  EXPECT_EQ(typedBytes(t, Qt::Key_Y, Qt::NoModifier, "y"), "");
  EXPECT_EQ(typedBytes(t, Qt::Key_C, Qt::ControlModifier), "");
  QApplication::clipboard()->setText("pasted");
  QByteArray out;
  QObject::connect(&t, &TerminalWidget::bytesTyped, [&](const QByteArray& b) { out += b; });
  t.paste();
  EXPECT_EQ(out, "");
  EXPECT_EQ(t.rowText(1), "x");
  t.setInputEnabled(true);
  EXPECT_EQ(typedBytes(t, Qt::Key_Y, Qt::NoModifier, "y"), "y");
}

TEST(Terminal, ReadingPortZeroLeavesReceivedBytesAlone) {
  TerminalWidget t;
  std::vector<int> changed;
  QObject::connect(&t, &TerminalWidget::readingPortChanged, [&](int on) { changed.push_back(on); });
  EXPECT_EQ(t.readingPort(), 1);
  t.receiveBytes("before");
  t.setReadingPort(0);
  t.receiveBytes("\r\nduring");
  EXPECT_EQ(t.rowText(0), "before");
  EXPECT_EQ(t.rowText(1), "");
  t.setReadingPort(5);  // any non-zero value means reading
  EXPECT_EQ(t.readingPort(), 1);
  t.receiveBytes("\r\nafter");
  EXPECT_EQ(t.rowText(1), "after");
  ASSERT_EQ(changed.size(), 2);
  EXPECT_EQ(changed[0], 0);
  EXPECT_EQ(changed[1], 1);
}

TEST(Terminal, ColoursAreUsedWhenPainting) {
  TerminalWidget t;
  t.resize(500, 200);
  t.setForegroundColor(14);
  t.setBackgroundColor(1);
  t.setBorderColor(4);
  t.receiveBytes("\x1b[2;1H#####");
  QImage img = snapshot(t);
  EXPECT_EQ(img.pixelColor(0, 0), TerminalWidget::paletteColor(4));    // border
  QRect blank = t.cellRect(0, 10);
  EXPECT_EQ(img.pixelColor(blank.center()), TerminalWidget::paletteColor(1));  // background
  QRect text = t.cellRect(1, 0).united(t.cellRect(1, 4));
  EXPECT_TRUE(imageHasColour(img, text, TerminalWidget::paletteColor(14)));

  // Reverse video swaps the two; invisible hides the text.
  t.setReverseVideo(1);
  img = snapshot(t);
  EXPECT_EQ(img.pixelColor(blank.center()), TerminalWidget::paletteColor(14));
  EXPECT_TRUE(imageHasColour(img, text, TerminalWidget::paletteColor(1)));
  t.setReverseVideo(0);
  t.setInvisible(1);
  img = snapshot(t);
  EXPECT_FALSE(imageHasColour(img, text, TerminalWidget::paletteColor(14)));

  // An escape-sequence colour (ANSI red) maps to the palette's red (4).
  t.setInvisible(0);
  t.receiveBytes("\x1b[3;1H\x1b[41m   \x1b[0m");
  img = snapshot(t);
  EXPECT_EQ(img.pixelColor(t.cellRect(2, 1).center()), TerminalWidget::paletteColor(4));
}

TEST(Terminal, PropertiesStoreAndClamp) {
  TerminalWidget t;
  // Values as a first start restores them.
  EXPECT_EQ(t.foregroundColor(), 7);
  EXPECT_EQ(t.backgroundColor(), 0);
  EXPECT_EQ(t.font(), 9);
  EXPECT_EQ(t.bold() + t.reverseVideo() + t.wrap() + t.invisible(), 0);

  t.setForegroundColor(99);
  t.setBackgroundColor(-3);
  t.setFont(1000);
  t.setBold(2);
  EXPECT_EQ(t.foregroundColor(), 15);
  EXPECT_EQ(t.backgroundColor(), 0);
  EXPECT_EQ(t.font(), TerminalWidget::fontCount() - 1);
  EXPECT_EQ(t.bold(), 1);
}

TEST(Terminal, FontNumberAndBoldChangeTheCells) {
  TerminalWidget t;
  t.resize(900, 400);
  t.receiveBytes("Wide");
  t.setFont(4);
  const QRect small = t.cellRect(0, 0);
  t.setFont(12);
  const QRect large = t.cellRect(0, 0);
  EXPECT_LT(TerminalWidget::fontPixelSize(4), TerminalWidget::fontPixelSize(12));
  EXPECT_LT(small.height(), large.height());
  EXPECT_LT(small.width(), large.width());

  QImage normal = snapshot(t);
  t.setBold(1);
  QImage bold = snapshot(t);
  EXPECT_NE(normal, bold);
}

TEST(Terminal, WrapSwitch) {
  const QByteArray longLine(100, 'x');
  TerminalWidget off;
  off.receiveBytes(longLine + "END");
  EXPECT_EQ(off.rowText(0), QString(79, 'x') + "D");  // the last column is overwritten
  EXPECT_EQ(off.rowText(1), "");

  TerminalWidget on;
  on.setWrap(1);
  on.receiveBytes(longLine + "END");
  EXPECT_EQ(on.rowText(0), QString(80, 'x'));
  EXPECT_EQ(on.rowText(1), QString(20, 'x') + "END");

  // The board resetting the terminal (ESC c) does not override the switch.
  off.receiveBytes("\x1b" "c" + longLine);
  EXPECT_EQ(off.rowText(0), QString(80, 'x'));
  EXPECT_EQ(off.rowText(1), "");
}

TEST(Terminal, ScrollbackKeepsTheRowsAskedFor) {
  TerminalWidget t;
  t.setDesiredSize(500, 80);
  EXPECT_EQ(t.columns(), 80);
  QByteArray text;
  for (int i = 0; i < 600; ++i) text += "line " + QByteArray::number(i) + "\r\n";
  t.receiveBytes(text);
  EXPECT_EQ(t.scrollbackRows(), 500);
  // 600 lines and an empty one for the cursor: the last 24 on screen.
  EXPECT_EQ(t.rowText(0), "line 577");
  EXPECT_EQ(t.rowText(22), "line 599");
  EXPECT_EQ(t.rowText(-1), "line 576");
  EXPECT_EQ(t.rowText(-500), "line 77");

  // Asking for fewer rows drops the oldest; the width follows the columns.
  t.setDesiredSize(10, 40);
  EXPECT_EQ(t.scrollbackRows(), 10);
  EXPECT_EQ(t.rowText(-10), "line 567");
  EXPECT_EQ(t.columns(), 40);
  t.receiveBytes(QByteArray(50, 'y'));
  EXPECT_EQ(t.rowText(23).size(), 40);
}

TEST(Terminal, ScreenRowsFollowTheHeight) {
  TerminalWidget t;
  t.resize(600, 400);
  t.show();
  const int rowsTall = t.rows();
  EXPECT_GT(rowsTall, 1);
  t.receiveBytes("first\r\nsecond");
  t.resize(600, 400 - 5 * t.cellRect(0, 0).height());
  QApplication::processEvents();
  EXPECT_EQ(t.rows(), rowsTall - 5);
  EXPECT_EQ(t.cursorPosition().y(), 1);
  EXPECT_EQ(t.rowText(0), "first");  // blank rows below the cursor went, not text

  // A full screen: shrinking moves the top rows into the scroll-back,
  // growing brings them back.
  QByteArray lines;
  for (int i = 0; i < rowsTall - 5; ++i) lines += "\r\nrow " + QByteArray::number(i);
  t.receiveBytes(lines);
  const int before = t.scrollbackRows();
  const QString top = t.rowText(0);
  t.resize(600, 400 - 8 * t.cellRect(0, 0).height());
  QApplication::processEvents();
  EXPECT_EQ(t.scrollbackRows(), before + 3);
  EXPECT_EQ(t.rowText(-3), top);
  EXPECT_EQ(t.rowText(t.rows() - 1), QString("row %1").arg(rowsTall - 6));
  const int cursorShrunk = t.cursorPosition().y();
  t.resize(600, 400);
  QApplication::processEvents();
  const int pulled = std::min(8, before + 3);
  EXPECT_EQ(t.scrollbackRows(), before + 3 - pulled);
  EXPECT_EQ(t.rowText(pulled - 3), top);
  EXPECT_EQ(t.cursorPosition().y(), cursorShrunk + pulled);
}

TEST(Terminal, CopyAndPaste) {
  TerminalWidget t;
  t.receiveBytes("alpha   \r\nbeta");
  t.selectAll();
  EXPECT_EQ(t.selectedText().trimmed(), "alpha\nbeta");

  // Dragging the mouse selects from cell to cell.
  auto mouse = [&](QEvent::Type type, QPoint at) {
    QMouseEvent ev(type, QPointF(at), QPointF(t.mapToGlobal(at)), Qt::LeftButton,
                   type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&t, &ev);
  };
  mouse(QEvent::MouseButtonPress, t.cellRect(0, 2).topLeft() + QPoint(1, 2));
  mouse(QEvent::MouseMove, t.cellRect(1, 2).topLeft() + QPoint(1, 2));
  mouse(QEvent::MouseButtonRelease, t.cellRect(1, 2).topLeft() + QPoint(1, 2));
  EXPECT_EQ(t.selectedText(), "pha\nbe");

  QApplication::clipboard()->clear();
  // Ctrl+C goes to the board even with a selection; Ctrl+Shift+C copies.
  EXPECT_EQ(typedBytes(t, Qt::Key_C, Qt::ControlModifier), "\x03");
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
  EXPECT_EQ(typedBytes(t, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "pha\nbe");

  // Pasted lines go out with CR line ends, as typed.
  QApplication::clipboard()->setText("ld 100\nrun\r\n");
  EXPECT_EQ(typedBytes(t, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier), "ld 100\rrun\r");

  std::unique_ptr<QMenu> menu(t.createContextMenu(nullptr));
  QStringList names;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) names << a->text();
  EXPECT_EQ(names, (QStringList{"&Copy", "&Paste", "Select &All", "C&lear"}));
  EXPECT_EQ(menu->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
}

// Line noise a failed tool leaves behind - text, an alternate screen, reverse
// video, a half-received escape sequence - goes with Clear; what comes next
// starts at the top left in the normal pen. The key sends nothing to the board.
TEST(Terminal, ClearEmptiesScreenAndScrollbackAndResetsModes) {
  TerminalWidget t;
  t.resize(640, 400);
  QByteArray noise;
  for (int i = 0; i < 60; ++i) noise += "noise " + QByteArray::number(i) + "\r\n";
  noise += "\x1b[?1049h\x1b[7m\x1b[?25l\xe0\xc1garbage";
  t.receiveBytes(noise);
  t.flushPending();
  ASSERT_GT(t.scrollbackRows(), 0);
  t.receiveBytes("\x1b[3");  // cut off mid-sequence, not drawn yet

  EXPECT_EQ(typedBytes(t, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier), QByteArray());
  EXPECT_EQ(t.scrollbackRows(), 0);
  for (int row = 0; row < t.rows(); ++row) EXPECT_EQ(t.rowText(row), "") << row;
  EXPECT_EQ(t.cursorPosition(), QPoint(0, 0));

  t.receiveBytes("1m ok ");
  EXPECT_EQ(t.rowText(0), "1m ok") << "the cut-off sequence went with the noise";
  // Normal pen: a written blank shows the background, not reverse video.
  const QImage img = snapshot(t);
  EXPECT_FALSE(imageHasColour(img, t.cellRect(0, 5), TerminalWidget::paletteColor(t.foregroundColor())));
  t.receiveBytes("\r\nnext\r\n");
  EXPECT_EQ(t.rowText(1), "next");
  EXPECT_EQ(t.scrollbackRows(), 0);
}

// Received bytes are absorbed by the event loop in slices, not inside the
// call that hands them over; nothing may stay stuck in the queue.
TEST(Terminal, QueuedBytesAreAbsorbedByTheEventLoop) {
  TerminalWidget t;
  QByteArray data;
  for (int i = 0; i < 40000; ++i)  // cursor-addressed lines: nothing can be skipped
    data += "\x1b[" + QByteArray::number(i % 20 + 1) + ";1H\x1b[Kline " + QByteArray::number(i) + "\r\n";
  t.receiveBytes(data);
  EXPECT_TRUE(t.hasPendingInput());
  QDeadlineTimer deadline(60000);
  QTimer wake;  // so the deadline is looked at even if the queue got stuck
  wake.start(100);
  while (t.hasPendingInput() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  ASSERT_FALSE(t.hasPendingInput());
  EXPECT_EQ(t.rowText(39999 % 20), "line 39999");
}

// A flood is absorbed without feeding every row through the screen model;
// what ends on screen and in the scroll-back must not differ from feeding
// the same bytes in small pieces.
TEST(Terminal, FloodSkipMatchesFullFeed) {
  auto flood = [](const QByteArray& head) {
    QByteArray s = head;
    for (int i = 0; i < 5000; ++i) {
      s += "row " + QByteArray::number(i);
      if (i % 7 == 0) s += "\x1b[3" + QByteArray::number(i % 8) + "m colour";
      if (i % 11 == 0) s += QByteArray(90, '-');  // longer than a row
      if (i % 13 == 0) s += "\tTAB\b\b";
      if (i % 5 == 0) s += "\x1b[3D\x1b[K";     // edits within the row
      if (i % 9 == 0) s += "\x1b[40G|\x1b[2X";
      s += i % 17 == 0 ? "\n\r" : "\r\n";
    }
    return s + "tail\x1b[0m";
  };
  const QByteArray heads[] = {
      "",
      "\x1b[5;10r",            // scrolling region: nothing may be skipped
      "\x1b[?1049h",           // alternate screen
      "\x1b[44mblue ground\r\n",
  };
  for (const QByteArray& head : heads) {
    for (int wrap : {0, 1}) {
      const QByteArray data = flood(head);
      TerminalWidget whole, pieces;
      for (TerminalWidget* t : {&whole, &pieces}) {
        t->setWrap(wrap);
        t->setDesiredSize(100, 80);
        t->resize(700, 300);
      }
      whole.receiveBytes(data);
      for (qsizetype i = 0; i < data.size(); i += 100) {
        pieces.receiveBytes(data.mid(i, 100));
        pieces.flushPending();
      }
      ASSERT_EQ(whole.scrollbackRows(), pieces.scrollbackRows()) << head.constData();
      for (int r = -whole.scrollbackRows(); r < whole.rows(); ++r)
        ASSERT_EQ(whole.rowText(r), pieces.rowText(r)) << "row " << r << " head " << head.toHex().constData();
      EXPECT_EQ(whole.cursorPosition(), pieces.cursorPosition());
      EXPECT_EQ(snapshot(whole), snapshot(pieces)) << head.toHex().constData();
    }
  }
}

TEST(TerminalFeed, SkipsOnlyWhereItIsExact) {
  QByteArray lines;
  for (int i = 0; i < 3000; ++i) lines += "some text of a line " + QByteArray::number(i) + "\r\n";

  comm::FeedScanner plain;
  comm::FeedPlan plan = comm::planFeed(plain, lines.constData(), size_t(lines.size()), 24, 500);
  EXPECT_GT(plan.skip, size_t(lines.size() / 2));
  EXPECT_EQ(plan.prelude, "\r");
  // The tail left to feed holds enough lines to refill screen and scroll-back.
  EXPECT_GE(lines.mid(qsizetype(plan.skip)).count('\n'), 2 * 24 + 500);

  struct Case {
    QByteArray seen;
    bool allowed;
  } cases[] = {
      {"\x1b[5;20r", false},
      {"\x1b[5;20r\x1b[r", true},
      {"\x1b[?69h", false},
      {"\x1b[?1049h", false},
      {"\x1b[?1049h\x1b[?1049l", true},
      {"\x1b[?25;47h", false},
      {"\x1b[5;20r\x1b" "c", true},  // full reset
      {"\x1b]0;title", false},        // inside a string
      {"\x1b]0;title\x07", true},
      {"\x1b[1;2", false},            // inside a sequence
      {"\x1b\r", false},              // a control inside an escape does not end it
  };
  for (const auto& c : cases) {
    comm::FeedScanner s;
    s.scan(c.seen.constData(), size_t(c.seen.size()));
    EXPECT_EQ(s.skipAllowed(), c.allowed) << c.seen.toHex().constData();
    plan = comm::planFeed(s, lines.constData(), size_t(lines.size()), 24, 500);
    EXPECT_EQ(plan.skip > 0, c.allowed) << c.seen.toHex().constData();
  }

  // A cursor movement early in the batch stops the skip before it.
  QByteArray moved = "\x1b[H" + lines;
  plan = comm::planFeed(plain, moved.constData(), size_t(moved.size()), 24, 500);
  EXPECT_EQ(plan.skip, 0u);
}

