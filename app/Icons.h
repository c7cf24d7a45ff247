#pragma once
// The program's pictures, drawn for this program (app/icons/).

#include <QIcon>

namespace app {

QIcon programIcon();  // window icon and the About box
QIcon optionsIcon();  // File > Options, the tool bar's first button
QIcon uploadIcon();   // File > Upload File

}  // namespace app
