#pragma once
// A message as a tool shows it: its text, the caption of its box and the
// box's icon and buttons.

#include <QString>

namespace board {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry };

struct Message {
  QString text;
  QString caption;
  Icon icon = Icon::None;
};

}  // namespace board
