// Corvent: a terminal to an evaluation board's monitor with the tools that
// read, program and configure the board's microcontroller.

#include "GuiInteraction.h"
#include "Icons.h"
#include "MainWindow.h"
#include "IniSettings.h"
#include "Tools.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvent"));
  QApplication::setWindowIcon(app::programIcon());
  // Only the main window's close ends the program, whatever else is open.
  QApplication::setQuitOnLastWindowClosed(false);

  app::GuiInteraction ui;
  app::MainWindow window(app::settings(), ui);
  ui.setParentWindow(&window);
  app::installTools(window, ui);
  QObject::connect(&window, &app::MainWindow::closed, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);

  if (!window.startUp()) return 0;
  return application.exec() == 0 ? 0 : 1;
}
