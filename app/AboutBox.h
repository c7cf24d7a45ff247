#pragma once
// Program information: icon, product name and version, one OK button.

#include <QDialog>

namespace app {

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);

  // Shows the box modally without a nested event loop; OK closes it.
  void present();
};

}  // namespace app
