#include "Tools.h"

#include "GuiInteraction.h"
#include "HexDisplayForm.h"
#include "MainWindow.h"
#include "OutputForm.h"
#include "assembler/Assembler.h"
#include "board/ConfigureProcessor.h"
#include "board/ProgramMemory.h"
#include "board/ReadMemory.h"
#include "board/ToolContext.h"
#include "upload/FileUpload.h"

#include <QFileInfo>

namespace app {

void installTools(MainWindow& window, GuiInteraction& ui) {
  (void)ui;
  window.setConfigTool(&board::configureProcessor);
  window.setProgramTool(&board::programMemory);

  // The memory window lives as long as the main window, which places it and
  // closes it (saving its bounds) in its close sequence.
  board::ToolContext& ctx = window.toolContext();
  auto* memoryWindow = new HexDisplayForm(ctx.settings, &window);
  window.setHexDisplayWindow(memoryWindow);
  ctx.memoryWindow = memoryWindow;
  window.setReadTool(&board::readMemory);

  // The upload's window closes when it ends: the status bar keeps its result.
  window.setUploadTool([&window](board::ToolContext& c, const QString& model) {
    const board::Outcome o = upload::fileUpload(c, model);
    const QString file = QFileInfo(o.path).fileName();
    const QString lines = o.line == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(o.line);
    if (o.ok())
      window.showResult(QStringLiteral("Upload of %1 finished: %2 sent.").arg(file, lines));
    else if (o.kind == board::OutcomeKind::Cancelled && !o.path.isEmpty())
      window.showResult(QStringLiteral("Upload of %1 cancelled after %2.").arg(file, lines));
    return o;
  });
  // The output window, like the memory window, is placed and closed by the main window.
  auto* outputWindow = new OutputForm(ctx.settings, &window);
  window.setOutputWindow(outputWindow);
  window.setBuildTool([outputWindow](board::ToolContext& c, const QString& model) {
    return assembler::assembleSource(c, model, *outputWindow);
  });
}

}  // namespace app
