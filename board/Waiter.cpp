#include "Waiter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace board {

Waiter::Waiter() { clock_.start(); }

int Waiter::tickCount() const {
  const qint64 elapsed = clock_.elapsed() - baseMs_;
  const qint64 ticks = count_ + elapsed / intervalMs_;
  return static_cast<int>(std::min<qint64>(ticks, 0x7fffffff));
}

void Waiter::setTickCount(int value) {
  count_ = value;
  baseMs_ = clock_.elapsed();
}

void Waiter::setInterval(int ms) {
  // Fold the ticks so far into the count, then count on at the new rate.
  const int now = tickCount();
  intervalMs_ = ms;
  setTickCount(now);
}

void Waiter::waitForCount(int n) {
  while (tickCount() < n) {
    const qint64 ticksLeft = qint64(n) - tickCount();
    const qint64 ms = std::max<qint64>(1, ticksLeft * intervalMs_ - (clock_.elapsed() - baseMs_) % intervalMs_);
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void Waiter::waitFor(int n) {
  setInterval(1);
  waitForCount(n);
}

void Waiter::waitFor10(int n) {
  setInterval(10);
  setTickCount(0);
  waitForCount(n);
}

void Waiter::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool Waiter::waitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
  QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
  processEvents();
  while (!done()) {
    if (deadline.hasExpired()) return done();
    // Sleep in the event loop: any posted event or socket notification wakes
    // processEvents(WaitForMoreEvents); the short timer bounds the wait.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    qint64 ms = pollMs;
    if (timeoutMs >= 0) ms = std::min<qint64>(ms, std::max<qint64>(1, deadline.remainingTime()));
    timer.start(std::chrono::milliseconds(ms));
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace board
