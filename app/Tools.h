#pragma once
// The one place where the board tools, the upload and the assembler are
// plugged into the main window, and their dialogs into the user interaction.

namespace app {

class MainWindow;
class GuiInteraction;

void installTools(MainWindow& window, GuiInteraction& ui);

}  // namespace app
