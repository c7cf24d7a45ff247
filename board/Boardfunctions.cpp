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

int Link::receiveByte(const QString& what) {
  ctx_.waiter.setTickCount(0);
  const QString name = what.isEmpty() ? QStringLiteral("byte") : what;
  lastByte_ = ctx_.port.readByteTimed(kByteTimeoutMs);
  if (lastByte_ < 0) {
    lastByte_ = -1;
    ctx_.ui.message(QStringLiteral("Timeout waiting to receive ") + name, QStringLiteral("ERROR"), Buttons::Ok,
                    Icon::None);
    return kFailed;
  }
  return kOk;
}

int Link::receiveEchoedWord() {
  if (receiveByte(QStringLiteral("First byte of word")) != kOk) return kFailed;
  lastWord_ = uint16_t(lastByte_ << 8);
  sendByte(uint8_t(lastByte_));
  if (receiveByte(QStringLiteral("Second byte of word")) != kOk) return kFailed;
  lastWord_ = uint16_t(lastWord_ + lastByte_);
  sendByte(uint8_t(lastByte_));
  return kOk;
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
