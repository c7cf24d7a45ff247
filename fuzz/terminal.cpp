// The terminal on any byte stream from the board, at random sizes, fonts and
// modes, with resizes and repaints in between. The widget skips whatever a
// flood would only scroll away; what it shows must be what the screen model
// (libvterm and our grid) shows when it is fed every byte, and nothing may
// read or write outside its cells, painting and selection included.

#include "FuzzCheck.h"
#include "comm/TerminalFeed.h"
#include "comm/TerminalScreen.h"
#include "comm/TerminalWidget.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxScrollback = 32767;  // the widget's own limits
constexpr int kMaxColumns = 1000;

// The screen model fed every byte, the way the widget feeds it when it skips
// nothing: 0x80..0x9F dropped, 0xA0..0xFF as their Latin-1 characters, the
// wrap mode set again after a full reset.
struct Reference {
  comm::TerminalScreen screen;
  comm::FeedScanner scanner;
  bool wrap = false;

  Reference(int rows, int cols, int scrollback) : screen(rows, cols, scrollback) { applyWrap(); }

  void applyWrap() {
    const char* seq = wrap ? "\x1b[?7h" : "\x1b[?7l";
    scanner.scan(seq, 5);
    screen.write(seq, 5);
  }

  void feed(const QByteArray& bytes) {
    QByteArray text;
    for (char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        text.append(ch);
      } else if (c >= 0xA0) {
        text.append(char(0xC0 | (c >> 6)));
        text.append(char(0x80 | (c & 0x3F)));
      }
    }
    const char* p = text.constData();
    size_t len = size_t(text.size());
    while (len > 0) {
      const unsigned resets = scanner.resets();
      const size_t n = scanner.scan(p, len);
      screen.write(p, n);
      if (scanner.resets() != resets) applyWrap();
      p += n;
      len -= n;
    }
  }
};

void mouse(QWidget& w, QEvent::Type type, QPoint at) {
  QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

// Sizes mostly small (many runs a second), now and then up to the limit.
int sizeFrom(FuzzedDataProvider& in, int usual, int limit, int least) {
  return in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange(least, limit)
                                              : in.ConsumeIntegralInRange(least, usual);
}

// Size, scroll-back and cursor as the reference has them, and (withText)
// the text of every row, scroll-back included.
void compare(comm::TerminalWidget& term, Reference& ref, bool withText) {
  term.flushPending();
  FUZZ_CHECK(term.rows() == ref.screen.rows() && term.columns() == ref.screen.cols());
  FUZZ_CHECK(term.scrollbackRows() == ref.screen.scrollbackCount());
  const int sb = ref.screen.scrollbackCount();
  for (int r = -sb; withText && r < term.rows(); ++r) FUZZ_CHECK(term.rowText(r) == ref.screen.lineText(sb + r));
  const QPoint cursor = term.cursorPosition();
  FUZZ_CHECK(cursor.x() == ref.screen.cursor().col && cursor.y() == ref.screen.cursor().row);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Defaults for this target (flags given on the command line still win).
  // Qt's font caches grow over the first thousands of runs, and every run
  // whose allocations do not balance would be searched for leaks (most of
  // the time spent): leaks are reported when the process ends instead. A
  // kilobyte of stream is plenty to reach every state of the terminal.
  static std::vector<char*> args(*argv, *argv + *argc);
  static char noLeakSearch[] = "-detect_leaks=0";
  static char maxLength[] = "-max_len=1024";
  args.insert(args.begin() + 1, {noLeakSearch, maxLength});
  *argc = int(args.size());
  args.push_back(nullptr);
  *argv = args.data();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals go first at exit, and the application
  // must not outlive them.
  static QApplication* app = new QApplication(*argc, *argv);
  (void)app;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CpuBudget budget;
  FuzzedDataProvider in(data, size);
  // A parent that is shown: the terminal's resizes then take effect at once.
  // One for all runs; the terminal is new every run.
  static QWidget* window = [] {
    auto* w = new QWidget;
    w->resize(480, 320);
    w->show();
    return w;
  }();
  std::unique_ptr<comm::TerminalWidget> owner(new comm::TerminalWidget(window));
  comm::TerminalWidget* term = owner.get();
  term->setFont(in.ConsumeIntegralInRange(0, comm::TerminalWidget::fontCount() - 1));
  term->setBold(in.ConsumeBool());
  term->setReverseVideo(in.ConsumeBool());
  term->setInvisible(in.ConsumeBool());
  term->setForegroundColor(in.ConsumeIntegralInRange(0, 15));
  term->setBackgroundColor(in.ConsumeIntegralInRange(0, 15));
  const bool sized = in.ConsumeBool();  // rows follow the height once the widget has a size
  if (sized) {
    term->resize(in.ConsumeIntegralInRange(1, 480), in.ConsumeIntegralInRange(1, 320));
    term->show();
  }
  term->setDesiredSize(0, sizeFrom(in, 132, kMaxColumns, 1));
  Reference ref(term->rows(), term->columns(), sizeFrom(in, 300, kMaxScrollback, 0));
  term->setDesiredSize(ref.screen.scrollbackCap(), term->columns());
  // Keep the reference at the widget's size after anything that may change it
  // (the widget feeds everything it holds before it resizes its screen; a
  // hidden widget gets its size when it is first rendered).
  auto follow = [&] {
    if (term->rows() != ref.screen.rows() || term->columns() != ref.screen.cols())
      ref.screen.resize(term->rows(), term->columns());
  };
  follow();

  bool painted = false;  // painting costs most of a run: once per run is enough
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 15)) {
      case 0:
        if (!std::exchange(painted, true)) QCoreApplication::processEvents();  // time-sliced feeding, repaints
        break;
      case 1: {
        const int sb = sizeFrom(in, 300, kMaxScrollback, 0);
        const int cols = sizeFrom(in, 132, kMaxColumns, 1);
        term->setDesiredSize(sb, cols);
        ref.screen.setScrollbackCap(sb);
        break;
      }
      case 2:
        term->setFont(in.ConsumeIntegralInRange(0, comm::TerminalWidget::fontCount() - 1));
        break;
      case 3:
        ref.wrap = in.ConsumeBool();
        term->setWrap(ref.wrap);
        ref.applyWrap();
        break;
      case 4:
        if (sized) term->resize(in.ConsumeIntegralInRange(1, 480), in.ConsumeIntegralInRange(1, 320));
        break;
      case 5:
        if (!std::exchange(painted, true)) {
          QImage image(term->size(), QImage::Format_RGB32);
          term->render(&image);
        }
        break;
      case 6: {
        const QPoint from(in.ConsumeIntegralInRange(-20, 500), in.ConsumeIntegralInRange(-20, 340));
        const QPoint to(in.ConsumeIntegralInRange(-20, 500), in.ConsumeIntegralInRange(-20, 340));
        mouse(*term, QEvent::MouseButtonPress, from);
        mouse(*term, QEvent::MouseMove, to);
        mouse(*term, QEvent::MouseButtonRelease, to);
        term->selectedText();
        break;
      }
      case 7:
        compare(*term, ref, false);
        break;
      default: {
        const std::string chunk = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 2048));
        const QByteArray bytes(chunk.data(), qsizetype(chunk.size()));
        term->receiveBytes(bytes);
        ref.feed(bytes);
        break;
      }
    }
    follow();
  }
  compare(*term, ref, true);

  // Select All gives the text of every line, scroll-back first.
  term->selectAll();
  QStringList lines;
  for (int i = 0; i < ref.screen.lineCount(); ++i)
    lines << ref.screen.lineText(i, 0, i == ref.screen.lineCount() - 1 ? ref.screen.cols() : -1);
  FUZZ_CHECK(term->selectedText() == lines.join(QLatin1Char('\n')));
  return 0;
}
