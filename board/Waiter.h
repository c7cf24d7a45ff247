#pragma once
// The tick counter and the two message-processing waits the tools pace
// themselves with. Ticks are derived from a monotonic clock at the current
// interval (1 ms or 10 ms, the last one set; 1000 ms at start), so no timer
// runs while nobody waits; a wait blocks in the Qt event loop until the
// count is reached, handling events (Cancel clicks, port data) meanwhile.

#include <QElapsedTimer>
#include <functional>

namespace board {

class Waiter {
 public:
  Waiter();

  int tickCount() const;
  void setTickCount(int value);
  int interval() const { return intervalMs_; }

  // Interval 1 ms; processes events while tickCount() < n. Does not reset the count.
  void waitFor(int n);
  // Interval 10 ms, count reset to 0; processes events while tickCount() < n.
  void waitFor10(int n);

  // One pass of event processing (the tools' loop step).
  static void processEvents();
  // Processes events until done() is true or timeoutMs passed (<0: no limit).
  // Returns done(). Wakes on events and, at the latest, every pollMs.
  static bool waitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 20);

 private:
  void setInterval(int ms);
  void waitForCount(int n);

  QElapsedTimer clock_;
  qint64 baseMs_ = 0;   // clock time at which count_ was valid
  int count_ = 0;
  int intervalMs_ = 1000;
};

}  // namespace board
