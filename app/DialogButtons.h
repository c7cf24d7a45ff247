#pragma once
// The OK / Cancel row the file dialogs share: OK is the default button and
// accepts, Cancel rejects; object names let tests and styles find them.

#include <QString>

class QDialog;
class QDialogButtonBox;

namespace app {

QDialogButtonBox* okCancelButtons(QDialog* dialog, const QString& okName, const QString& cancelName);

}  // namespace app
