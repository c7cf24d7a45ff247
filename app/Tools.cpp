#include "Tools.h"

#include "GuiInteraction.h"
#include "MainWindow.h"
#include "board/ConfigureProcessor.h"

namespace app {

void installTools(MainWindow& window, GuiInteraction& ui) {
  (void)ui;
  window.setConfigTool(&board::configureProcessor);
}

}  // namespace app
