#pragma once
// Pieces the dialogs share: centring on the screen, the editable history list
// with its Browse button, and the OK / Cancel row. Object names let tests and
// styles find them.

#include <QString>

class QComboBox;
class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace app {

// Centres the window (frame included) on the primary screen's free area.
void centerOnScreen(QWidget* window);

// An editable list of recent files: typed text is never added to it (the
// history is the tool's to keep).
QComboBox* historyComboBox(QDialog* dialog);
// A "Browse" button that does not take Enter from the dialog's default button.
QPushButton* browseButton(QDialog* dialog, const QString& objectName);
// OK is the default button and accepts; Cancel rejects.
QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okName, const QString& cancelName);

}  // namespace app
