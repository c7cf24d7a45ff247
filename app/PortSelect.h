#pragma once
// The start-up port choice: which COM number the program uses when no usable
// port is stored. The values the dialog fills in are a plain struct so the
// choice logic is tested without the widget.

#include <QDialog>
#include <QString>
#include <QStringList>

class QTreeWidget;

namespace comm {
class SerialPort;
}

namespace board {

// What the start-up port dialog shows and returns.
struct PortChoice {
  QStringList items;    // "COM1" … "COM9": the item texts
  QStringList devices;  // the device each item maps to, shown beside it ("" when unknown)
  int selected = -1;    // index of the selected item; -1 when none is selected
};

}  // namespace board

namespace app {

// The dialog's contents: COM1 … COM9, each with the device the port's map
// gives it, nothing selected. The port's number is left as it was.
board::PortChoice makePortChoice(comm::SerialPort& port);

// The port number an OK answer stands for: the selected item + 1, COM1 when
// nothing (or something out of range) is selected.
int portFromChoice(const board::PortChoice& choice);

// The dialog itself: caption "Larnix", no title-bar buttons, on top, centred.
// OK accepts, Exit rejects; nothing else closes it.
class PortSelectForm : public QDialog {
  Q_OBJECT
 public:
  explicit PortSelectForm(const board::PortChoice& choice, QWidget* parent = nullptr);
  int selectedIndex() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QTreeWidget* list_;
};

}  // namespace app
