#include "Boardfunctions.h"

#include "board/Interaction.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"

#include <QObject>

namespace board {

Link::Link(ToolContext& ctx) : ctx_(ctx) {
  // The notification is delivered while a wait processes events; the flag
  // is read by the waiting code on the same thread.
  incoming_ = QObject::connect(&ctx_.port, &comm::SerialPort::incomingData, [this] { triggerSeen_ = true; });
}

Link::~Link() { QObject::disconnect(incoming_); }

void Link::sendByte(uint8_t value) { ctx_.port.writeByte(int(value)); }

void Link::sendWord(uint16_t value) {
  sendByte(uint8_t(value >> 8));
  sendByte(uint8_t(value & 0xFF));
}

Outcome Link::receiveByte(const QString& what, ToolStep step) {
  ctx_.waiter.setTickCount(0);
  const QString name = what.isEmpty() ? QStringLiteral("byte") : what;
  lastByte_ = ctx_.port.readByteTimed(kByteTimeoutMs);
  if (lastByte_ >= 0) return Outcome::done();
  lastByte_ = -1;
  const Message shown{QStringLiteral("Timeout waiting to receive ") + name, QStringLiteral("ERROR")};
  // The user sees the time-out either way; a front end may say more.
  if (ctx_.port.isLost())
    return fail(Outcome::failure(OutcomeKind::PortLost, step, shown).awaiting(name).because(ctx_.port.lastError()));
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

void Link::armTriggerChar(char c) {
  // Clear first: only a notification raised after arming counts.
  triggerSeen_ = false;
  ctx_.port.setRxTriggerChar(static_cast<unsigned char>(c));
  ctx_.port.setIssueRxTriggerEvent(1);
}

void Link::disarmTriggerChar() {
  ctx_.port.setIssueRxTriggerEvent(0);
  triggerSeen_ = false;
}

}  // namespace board
