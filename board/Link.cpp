#include "Link.h"

#include "board/Interaction.h"
#include "board/Waiter.h"
#include "comm/LinkPort.h"

#include <algorithm>

namespace board {

void Link::sendByte(uint8_t value) { sendBytes(&value, 1); }

void Link::sendWord(uint16_t value) {
  sendByte(uint8_t(value >> 8));
  sendByte(uint8_t(value & 0xFF));
}

void Link::sendBytes(const uint8_t* data, int length) {
  if (length <= 0) return;
  ctx_.port.write(data, length);
  unsent_ += length;
}

bool Link::waitUntilSent() {
  const int baud = std::max(ctx_.port.baudRate(), 50);
  const qint64 lineMs = unsent_ * 10 * 1000 / baud;
  unsent_ = 0;
  return ctx_.port.waitUntilSent(QDeadlineTimer(2 * lineMs + 2000));
}

Outcome Link::receiveByte(const QString& what, ToolStep step) {
  ctx_.waiter.setTickCount(0);
  const QString name = what.isEmpty() ? QStringLiteral("byte") : what;
  lastByte_ = ctx_.port.readByte(kByteTimeoutMs);
  if (lastByte_ >= 0) return Outcome::done();
  const Message shown{QStringLiteral("Timeout waiting to receive ") + name, QStringLiteral("ERROR")};
  // The user sees the time-out either way; a front end may say more.
  if (ctx_.port.isLost())
    return fail(Outcome::failure(OutcomeKind::PortLost, step, shown).awaiting(name).because(ctx_.port.lostReason()));
  return fail(Outcome::failure(OutcomeKind::TimedOut, step, shown).awaiting(name));
}

Outcome Link::receiveEchoedWord(ToolStep step) {
  if (Outcome o = receiveByte(QStringLiteral("First byte of word"), step); !o.ok()) return o;
  lastWord_ = uint16_t(lastByte_ << 8);
  sendByte(uint8_t(lastByte_));
  if (Outcome o = receiveByte(QStringLiteral("Second byte of word"), step); !o.ok()) return o;
  lastWord_ = uint16_t(lastWord_ + lastByte_);
  sendByte(uint8_t(lastByte_));
  return Outcome::done();
}

Outcome Link::fail(Outcome failure) const {
  ctx_.ui.reportFailure(failure);
  return failure;
}

void Link::armTriggerChar(char c) { ctx_.port.armTrigger(c); }

void Link::disarmTriggerChar() { ctx_.port.disarmTrigger(); }

bool Link::triggerSeen() { return ctx_.port.triggerSeen(); }

}  // namespace board
