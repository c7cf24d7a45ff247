#pragma once
// The main window's terminal: an ANSI screen with scroll-back that shows the
// bytes it is given and emits the bytes the user types. It knows nothing of
// the serial port; the main window wires the two together.

#include <QByteArray>
#include <QColor>
#include <QWidget>
#include <memory>

class QMenu;

namespace comm {

class TerminalWidgetImpl;

class TerminalWidget : public QWidget {
  Q_OBJECT
 public:
  explicit TerminalWidget(QWidget* parent = nullptr);
  ~TerminalWidget() override;

  // 1: the terminal consumes received bytes; 0: it leaves them to the program
  // (receiveBytes() then ignores what it is given; readingPortChanged tells the wiring).
  int readingPort() const;
  void setReadingPort(int on);

  // Colours are numbers 0..15 of a 16-colour palette.
  int foregroundColor() const;
  void setForegroundColor(int c);
  int backgroundColor() const;
  void setBackgroundColor(int c);
  int borderColor() const;
  void setBorderColor(int c);
  int font() const;                // index into the list of monospace font sizes
  void setFont(int n);
  int bold() const;
  void setBold(int on);
  int reverseVideo() const;
  void setReverseVideo(int on);
  int wrap() const;
  void setWrap(int on);
  int invisible() const;
  void setInvisible(int on);
  int localEcho() const;           // typed keys also shown locally
  void setLocalEcho(int on);
  // rows = scroll-back rows kept, columns = line width
  void setDesiredSize(int rows, int columns);

  // While disabled for input (a board tool runs) typed keys are dropped.
  void setInputEnabled(bool on);
  bool inputEnabled() const;

  // Screen model access for tests: text of a visible row / scroll-back size.
  // Negative rows reach into the scroll-back: -1 is its newest row.
  QString rowText(int row) const;
  int scrollbackRows() const;
  int rows() const;                // rows of the screen (follows the widget's height)
  int columns() const;
  QPoint cursorPosition() const;   // x = column, y = row of the screen

  // Received bytes are absorbed in time-bounded batches; the accessors above
  // absorb what is still queued first. flushPending() does so explicitly.
  void flushPending();
  bool hasPendingInput() const;

  // The 16-colour palette and the font size list behind the numbers.
  static QColor paletteColor(int n);
  static int fontPixelSize(int n);  // pixel size of font number n
  static int fontCount();
  QRect cellRect(int row, int col) const;  // where a screen cell is painted

  // Clipboard (Ctrl+Shift+C / Ctrl+Shift+V, Ctrl+Insert / Shift+Insert).
  QString selectedText() const;
  void selectAll();
  void clearSelection();
  void copy();
  void paste();                    // sends the clipboard as typed (line ends as CR)
  // Empties the screen and the scroll-back and resets the terminal's modes
  // (Ctrl+Shift+L): line noise and what it switched on are gone. Bytes
  // received and not yet shown go too.
  void clearScreen();
  QMenu* createContextMenu(QWidget* parent);  // Copy, Paste, Select All, Clear

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 public slots:
  void receiveBytes(const QByteArray& bytes);

 signals:
  void bytesTyped(const QByteArray& bytes);
  void readingPortChanged(int on);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool focusNextPrevChild(bool) override { return false; }
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  std::unique_ptr<TerminalWidgetImpl> d;
};

}  // namespace comm
