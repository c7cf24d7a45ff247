#include "PortLoan.h"

#include "board/Interaction.h"
#include "comm/SerialPort.h"
#include "comm/TerminalWidget.h"

#include <exception>

namespace app {

PortLoan::PortLoan(comm::SerialPort& port, comm::TerminalWidget& terminal)
    : port_(port), terminal_(terminal), baud_(port.baudRate()) {
  terminal_.setReadingPort(0);
}

PortLoan::~PortLoan() {
  port_.setBaudRate(baud_);
  terminal_.setReadingPort(1);
  // What arrived after the tool stopped reading belongs to the terminal again.
  if (port_.bytesAvailable() > 0) terminal_.receiveBytes(port_.takeReceived());
}

int runWithBorrowedPort(board::ToolContext& ctx, comm::TerminalWidget& terminal, const QString& boardModel,
                        const BoardTool& tool) {
  if (!tool) return 1;
  PortLoan loan(ctx.port, terminal);
  try {
    return tool(ctx, boardModel);
  } catch (const std::exception& e) {
    ctx.ui.message(QString::fromLocal8Bit(e.what()), QStringLiteral("ERROR"), board::Buttons::Ok,
                   board::Icon::Error);
  } catch (...) {
    ctx.ui.message(QStringLiteral("The tool stopped with an unexpected error."), QStringLiteral("ERROR"),
                   board::Buttons::Ok, board::Icon::Error);
  }
  return 1;
}

}  // namespace app
