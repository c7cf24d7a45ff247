#include "Outcome.h"

namespace board {

const char* kindName(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::Done: return "Done";
    case OutcomeKind::Cancelled: return "Cancelled";
    case OutcomeKind::TimedOut: return "TimedOut";
    case OutcomeKind::BoardRefused: return "BoardRefused";
    case OutcomeKind::VerifyFailed: return "VerifyFailed";
    case OutcomeKind::FileProblem: return "FileProblem";
    case OutcomeKind::NotSupported: return "NotSupported";
    case OutcomeKind::BadInput: return "BadInput";
    case OutcomeKind::PortLost: return "PortLost";
    case OutcomeKind::PortNotOpen: return "PortNotOpen";
    case OutcomeKind::Failed: return "Failed";
  }
  return "?";
}

}  // namespace board
