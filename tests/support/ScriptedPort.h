#pragma once
// A serial line whose far end is a script running in the test's own thread:
// every write is handed to `target`, which looks at what the host sent and
// answers with reply(). Reads take what was answered and never wait, so a
// time-out costs nothing; the board's reset and a lost line are set by hand.

#include "comm/LinkPort.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

class ScriptedPort : public comm::LinkPort {
 public:
  QByteArray sent;          // every byte the host wrote, in order
  std::vector<int> speeds;  // every speed the host set, in order
  int timeouts = 0;         // reads that got fewer bytes than asked for
  bool lost = false;        // the line went away: reads get nothing
  bool stuck = false;       // written bytes never leave (a held line)
  // The far end, called after each write; sent.mid(consumed) is what it has
  // not looked at yet.
  std::function<void(ScriptedPort&)> target;
  qsizetype consumed = 0;

  // The far end sends bytes.
  void reply(const QByteArray& bytes) {
    input_ += bytes;
    if (trigger_ && bytes.contains(*trigger_)) triggerHit_ = true;
  }
  void reply(int byte) { reply(QByteArray(1, char(byte))); }
  // The far end takes `n` bytes the host sent, if that many are there.
  std::optional<QByteArray> take(qsizetype n) {
    if (sent.size() - consumed < n) return std::nullopt;
    const QByteArray out = sent.mid(consumed, n);
    consumed += n;
    return out;
  }
  void pressReset() { reset_ = true; }
  const QByteArray& unread() const { return input_; }

  int write(const uint8_t* data, int length) override {
    if (length <= 0) return 0;
    sent.append(reinterpret_cast<const char*>(data), length);
    if (target) target(*this);
    return length;
  }
  int read(uint8_t* into, int count, int) override {
    const int n = lost ? 0 : int(std::min<qsizetype>(count, input_.size()));
    std::memcpy(into, input_.constData(), size_t(n));
    input_.remove(0, n);
    if (n < count) ++timeouts;
    return n;
  }
  void clearInput() override { input_.clear(); }
  int bytesAvailable() const override { return lost ? 0 : int(input_.size()); }
  int baudRate() const override { return baud_; }
  void setBaudRate(int baud) override {
    baud_ = baud;
    speeds.push_back(baud);
  }
  bool waitUntilSent(QDeadlineTimer) override { return !stuck; }
  bool resetSeen() override { return reset_; }
  void clearReset() override { reset_ = false; }
  void armTrigger(char c) override {
    trigger_ = c;
    triggerHit_ = false;
  }
  void disarmTrigger() override {
    trigger_.reset();
    triggerHit_ = false;
  }
  bool triggerSeen() override { return triggerHit_; }
  bool isLost() const override { return lost; }
  QString lostReason() const override { return lost ? QStringLiteral("The line went away.") : QString(); }

 private:
  QByteArray input_;
  int baud_ = 9600;
  bool reset_ = false;
  std::optional<char> trigger_;
  bool triggerHit_ = false;
};

}  // namespace testsupport
