#pragma once
// "Upload Text File": the file to send (with its history), Browse, the echo
// switch and the pacing delay. It holds no logic: the upload fills it and
// decides what is stored after OK (upload/FileUpload.h).

#include "upload/FileUpload.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace app {

class UploadDialog : public QDialog {
  Q_OBJECT
 public:
  explicit UploadDialog(QWidget* parent = nullptr);

  void setData(const board::UploadDialogData& data);
  board::UploadDialogData data() const;

  // Fills the controls, shows the dialog modally centred on `over` (the main
  // window; the screen when null) and, on OK, reads them back. True for OK.
  bool ask(board::UploadDialogData& data, QWidget* over);

  QComboBox* pathBox() const { return comboBox1_; }
  QPushButton* browseButton() const { return button1_; }
  QCheckBox* echoBox() const { return checkBox1_; }
  QLineEdit* pacingEdit() const { return edit1_; }

 private:
  void browse();

  QComboBox* comboBox1_;
  QPushButton* button1_;
  QCheckBox* checkBox1_;
  QLineEdit* edit1_;
  board::UploadDialogData data_;
};

}  // namespace app
