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
// Centres the window (frame included) over `over`'s frame, inside the free
// area of the screen. A window not yet shown has no frame of its own: it is
// taken to get one like `over`'s.
void centerOver(QWidget* window, const QWidget* over);

// An editable list of recent files: typed text is never added to it (the
// history is the tool's to keep), and Enter in it presses the dialog's
// default button (enterPressesDefault).
QComboBox* historyComboBox(QDialog* dialog);
// Enter in the editable `combo` presses `dialog`'s default button at once,
// also when its text is selected or completed inline (the completer would
// otherwise take the first Enter to accept the completion). While the list
// or a completion popup is open, Enter picks from it as usual.
void enterPressesDefault(QComboBox* combo, QDialog* dialog);
// A "Browse" button that does not take Enter from the dialog's default button.
QPushButton* browseButton(QDialog* dialog, const QString& objectName);
// Makes the dialog's layout at least as wide as the window manager needs to
// show its caption whole (call once the layout and the title are set).
void fitCaption(QDialog* dialog);
// OK is the default button and accepts; Cancel rejects.
QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okName, const QString& cancelName);

}  // namespace app
