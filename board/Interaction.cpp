#include "Interaction.h"

namespace board {

void UserInteraction::reportFailure(const Outcome& failure) {
  if (failure.text().isEmpty()) return;
  message(failure.message.text, failure.message.caption, Buttons::Ok, failure.message.icon);
}

void UserInteraction::warning(const Message& warning) {
  message(warning.text, warning.caption, Buttons::Ok, warning.icon);
}

bool UserInteraction::askRetryDownload(const Outcome& refusal) {
  return message(refusal.message.text, refusal.message.caption, Buttons::RetryCancel, refusal.message.icon) ==
         Answer::Retry;
}

bool UserInteraction::askBoardReady(const QString& instructions) {
  return message(instructions, QStringLiteral("HC12 Utilities"), Buttons::OkCancel, Icon::None) == Answer::Ok;
}

bool UserInteraction::askEraseFirst() {
  return message(QStringLiteral("Erase memory first?"), QStringLiteral("Question"), Buttons::YesNo, Icon::None) ==
         Answer::Yes;
}

}  // namespace board
