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

board::Outcome runWithBorrowedPort(board::ToolContext& ctx, comm::SerialPort& port, comm::TerminalWidget& terminal,
                                   const QString& boardModel, const BoardTool& tool) {
  using board::Outcome;
  if (!tool) return Outcome::failure(board::OutcomeKind::Failed, board::ToolStep::None, {});
  PortLoan loan(port, terminal);
  QString text;
  try {
    return tool(ctx, boardModel);
  } catch (const std::exception& e) {
    text = QString::fromLocal8Bit(e.what());
  } catch (...) {
    text = QStringLiteral("The tool stopped with an unexpected error.");
  }
  return board::report(ctx.ui, Outcome::failure(board::OutcomeKind::Failed, board::ToolStep::None,
                                                {text, QStringLiteral("ERROR"), board::Icon::Error}));
}

}  // namespace app
