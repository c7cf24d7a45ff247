#pragma once
// A board tool borrows the program's one port from the terminal: the terminal
// stops consuming received bytes, the tool sets whatever speed it needs, and
// afterwards the user's baud rate and the terminal's reading come back however
// the tool ended (result, early return or exception).

#include "board/Outcome.h"
#include "board/ToolContext.h"

#include <QString>
#include <functional>

namespace comm {
class SerialPort;
class TerminalWidget;
}

namespace app {

// The tools' entry-point shape: how the tool ended (its failure already shown).
using BoardTool = std::function<board::Outcome(board::ToolContext&, const QString& boardModel)>;

class PortLoan {
 public:
  PortLoan(comm::SerialPort& port, comm::TerminalWidget& terminal);
  ~PortLoan();
  PortLoan(const PortLoan&) = delete;
  PortLoan& operator=(const PortLoan&) = delete;

  int savedBaud() const { return baud_; }

 private:
  comm::SerialPort& port_;
  comm::TerminalWidget& terminal_;
  int baud_;
};

// Runs `tool` on ctx with `port` (the context's port) taken from the terminal
// and given back afterwards. An exception escaping the tool is reported to the user as an
// error and counts as a failure (Failed).
board::Outcome runWithBorrowedPort(board::ToolContext& ctx, comm::SerialPort& port, comm::TerminalWidget& terminal,
                                   const QString& boardModel, const BoardTool& tool);

}  // namespace app
