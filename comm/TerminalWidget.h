#pragma once
// The main window's terminal: an ANSI screen with scroll-back that shows the
// bytes it is given and emits the bytes the user types. It knows nothing of
// the serial port; the main window wires the two together.

#include <QByteArray>
#include <QWidget>
#include <memory>

namespace comm {

class TerminalWidgetImpl;

class TerminalWidget : public QWidget {
  Q_OBJECT
 public:
  explicit TerminalWidget(QWidget* parent = nullptr);
  ~TerminalWidget() override;

  // 1: the terminal consumes received bytes; 0: it leaves them to the program.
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

  // Screen model access for tests: text of a visible row / scroll-back size.
  QString rowText(int row) const;
  int scrollbackRows() const;
  int rows() const;
  int columns() const;

 public slots:
  void receiveBytes(const QByteArray& bytes);

 signals:
  void bytesTyped(const QByteArray& bytes);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  std::unique_ptr<TerminalWidgetImpl> d;
};

}  // namespace comm
