#include "SerialPort.h"

#include "PortMap.h"
#include "PortTrace.h"
#include "SerialDevice.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace comm {

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

// Received bytes nobody takes are kept up to this size; the oldest go first.
constexpr qsizetype kMaxQueued = 4 * 1024 * 1024;
// A write that makes no progress for this long (flow control holding the line,
// a stuck adapter) gives up rather than freezing the program.
constexpr int kWriteStallMs = 10000;
// Extra time a speed change grants the queue beyond its modelled wire time.
constexpr int kDrainSlackMs = 2000;
// While bytes keep coming, the device is read (and the program told) at most
// this often instead of once per byte; the first byte after a quiet spell is
// read at once. Timed reads (a tool waiting for an answer, the upload's echo
// wait) read the device themselves and never wait for this.
constexpr int kBatchMs = 4;

qint64 nowNs() { return std::chrono::duration_cast<Nanos>(Clock::now().time_since_epoch()).count(); }

}  // namespace

class SerialPortImpl {
 public:
  explicit SerialPortImpl(SerialPort* q) : q(q) {
    batch.setSingleShot(true);
    batch.setInterval(kBatchMs);
    QObject::connect(&batch, &QTimer::timeout, q, [this] { batchDue(); });
  }

  SerialPort* q;
  int portNumber = 1;
  int baud = 9600;
  int parity = 0;
  int dataBits = 8;
  int stopBits = 0;
  int xonXoff = 0, dtrDsr = 0, rtsCts = 0, dtr = 1, rts = 1, localEcho = 0;
  int lineStatus = 0;
  int triggerOn = 0, triggerChar = 0;
  bool triggerHit = false;  // the trigger character arrived since it was armed
  bool openedByPath = false;

  std::unique_ptr<SerialDevice> dev;
  QString openPath;
  QString lastError;

  QByteArray queue;      // received, not yet read; bytes before `head` are consumed
  qsizetype head = 0;

  qint64 lastRxNs = 0;         // when the last byte or break was read
  qint64 lineBusyUntilNs = 0;  // when the last written byte leaves the wire (modelled)
  bool deviceMarksBreaks = false;
  bool deviceLost = false;

  bool deliveryPosted = false, pendingArrived = false, pendingIncoming = false;
  bool delivering = false;  // in a read handler that delivers itself
  QTimer batch;             // the next read while bytes keep coming
  PortTrace trace;

  // The codes as the line uses them: stored codes outside their range fall
  // back to the defaults here, so a bad setting never fails an open.
  LineConfig config() const {
    LineConfig c;
    c.baud = baud > 0 ? baud : 9600;
    c.parity = (parity >= 0 && parity <= 4) ? parity : 0;
    c.dataBits = (dataBits >= 5 && dataBits <= 8) ? dataBits : 8;
    c.stopBits = (stopBits >= 0 && stopBits <= 2) ? stopBits : 0;
    c.xonXoff = xonXoff != 0;
    c.rtsCts = rtsCts != 0;
    c.dtrDsr = dtrDsr != 0;
    return c;
  }

  // "9600 8N1" for the trace.
  QString describe() const {
    const LineConfig c = config();
    return QStringLiteral("%1 %2%3%4")
        .arg(c.baud)
        .arg(c.dataBits)
        .arg(QLatin1Char("NOEMS"[c.parity]))
        .arg(QLatin1String(c.stopBits == 0 ? "1" : c.stopBits == 1 ? "1.5" : "2"));
  }

  // Time one character takes on the wire: start bit, data, parity, stop bits.
  qint64 charNs() const {
    const LineConfig c = config();
    double bits = 1 + c.dataBits + (c.parity ? 1 : 0);
    bits += c.stopBits == 0 ? 1 : (c.stopBits == 1 && c.dataBits == 5 ? 1.5 : 2);
    return qint64(bits * 1e9 / c.baud);
  }

  int modelledTxQueue(qint64 now) const {
    const qint64 left = lineBusyUntilNs - now;
    if (left <= 0) return 0;
    const qint64 per = std::max<qint64>(1, charNs());
    return int((left + per - 1) / per);
  }

  int txQueue() const {
    const int modelled = modelledTxQueue(nowNs());
    return std::max(modelled, dev ? dev->osTxQueue() : 0);
  }

  bool quiet(qint64 now) const {
    const qint64 lastActivity = std::max(lastRxNs, lineBusyUntilNs);
    return now - lastActivity >= 3 * charNs() && (!dev || dev->osTxQueue() == 0);
  }

  qsizetype queued() const { return queue.size() - head; }

  int takeOne() {
    const int v = uint8_t(queue[head++]);
    if (head == queue.size()) {
      queue.clear();
      head = 0;
    }
    return v;
  }

  void discardQueue() {
    queue.clear();
    head = 0;
  }

  // Reads what the device has now and files it. Returns false when the device
  // failed. `continuing`: a batched read while bytes keep coming, whose first
  // byte may have followed the last read ones without a pause: it is no break.
  bool pump(bool continuing = false) {
    if (!dev) return false;
    RxResult r = dev->read();
    const qint64 now = nowNs();
    if (r.markedBreaks > 0) {
      deviceMarksBreaks = true;
      lineStatus = 1;
      trace.event(baud, QStringLiteral("break received (marked by the driver)"));
    }
    if (!r.data.isEmpty()) {
      // A device that cannot mark a break delivers it as a NUL. It counts only
      // when the line was silent both ways before it, so the echo of a NUL
      // inside a loader image never looks like a reset.
      if (r.data[0] == '\0' && !deviceMarksBreaks && !continuing && quiet(now)) {
        lineStatus = 1;
        trace.event(baud, QStringLiteral("break received (NUL after a silent line)"));
      }
      trace.data("RX", baud, reinterpret_cast<const uint8_t*>(r.data.constData()), int(r.data.size()));
      arrived(r.data);
    }
    if (r.markedBreaks > 0 || !r.data.isEmpty()) lastRxNs = now;
    if (r.failed) {
      markLost();
      return false;
    }
    return true;
  }

  // The device failed a read or a write: it is gone (unplugged, hung up).
  void markLost() {
    if (deviceLost) return;
    deviceLost = true;
    batch.stop();
    dev->setNotifying(false);
    lastError = QStringLiteral("%1 was disconnected.").arg(openPath);
    trace.event(baud, lastError);
  }

  void arrived(const QByteArray& data) {
    if (head > 0 && head >= queue.size() / 2) {
      queue.remove(0, head);
      head = 0;
    }
    queue.append(data);
    if (queued() > kMaxQueued) {
      const qsizetype drop = queued() - kMaxQueued;
      head += drop;
      trace.event(baud, QStringLiteral("%1 unread bytes dropped (receive queue full)").arg(drop));
    }
    pendingArrived = true;
    const bool hit = triggerOn && data.contains(char(triggerChar & 0xFF));
    if (hit) triggerHit = true;
    if (!triggerOn || hit) pendingIncoming = true;
    // Signals go out from the event loop, never from inside a timed read.
    if (!deliveryPosted && !delivering) {
      deliveryPosted = true;
      QMetaObject::invokeMethod(q, [this] { deliver(); }, Qt::QueuedConnection);
    }
  }

  // The device has input and nobody is reading it: read it, tell the
  // program, and leave the rest of a burst to the batch timer.
  void readable() {
    readAndDeliver(false);
    if (!dev || deviceLost) return;
    dev->setNotifying(false);
    batch.start();
  }

  // A batch is due: read what came meanwhile. While bytes keep coming the
  // timer runs on; once a read finds nothing the device wakes us again.
  void batchDue() {
    if (!dev || deviceLost) return;
    if (readAndDeliver(true)) {
      batch.start();
    } else {
      dev->setNotifying(true);
    }
  }

  // One read from the event loop, the signals sent right away. True when
  // bytes came.
  bool readAndDeliver(bool continuing) {
    delivering = true;
    const qint64 before = lastRxNs;
    pump(continuing);
    delivering = false;
    if (pendingArrived || pendingIncoming) deliver();
    return lastRxNs != before;
  }

  void deliver() {
    deliveryPosted = false;
    if (pendingArrived) {
      pendingArrived = false;
      emit q->bytesArrived();
    }
    if (pendingIncoming) {
      pendingIncoming = false;
      emit q->incomingData();
    }
  }

  // The one wait for written bytes to leave: until the OS queue and the
  // modelled line are empty or the deadline passes (false then). Each sleep
  // lasts about as long as the queued bytes need on the wire, at most 50 ms,
  // so the wait ends close to the moment the last byte has left; with
  // handleEvents the sleeps run in the event loop (Cancel clicks, repaints).
  // A closed or lost line has nothing more to send: no wait.
  bool drain(QDeadlineTimer deadline, bool handleEvents) {
    for (;;) {
      if (!dev || deviceLost) return true;
      const qint64 now = nowNs();
      const int modelled = modelledTxQueue(now);
      const int os = dev->osTxQueue();
      if (modelled == 0 && os == 0) return true;
      if (deadline.hasExpired()) return false;
      qint64 waitNs = modelled > 0 ? lineBusyUntilNs - now : qint64(os) * charNs();
      waitNs = std::clamp<qint64>(waitNs, 200000, 50000000);
      if (!deadline.isForever())
        waitNs = std::min<qint64>(waitNs, std::max<qint64>(deadline.remainingTimeNSecs(), 200000));
      if (handleEvents) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds((waitNs + 999999) / 1000000), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        loop.exec();
      } else {
        QThread::usleep(quint64(waitNs / 1000));
      }
    }
  }

  // Before a speed change or close (processing no events): what is queued
  // leaves first, bounded by its line time plus a margin.
  // False when the queue did not empty in time.
  bool waitTxEmpty() {
    if (!dev || deviceLost) return true;
    const qint64 busyMs = std::max<qint64>(0, (lineBusyUntilNs - nowNs()) / 1000000);
    if (drain(QDeadlineTimer(busyMs + kDrainSlackMs), false)) return true;
    trace.event(baud, QStringLiteral("transmit queue did not empty in time; continuing"));
    lineBusyUntilNs = nowNs();
    return false;
  }

  void applyLine() {
    if (!dev) return;
    QString reason;
    if (!dev->configure(config(), &reason)) {
      lastError = reason;
      trace.event(baud, QStringLiteral("settings refused: %1").arg(reason));
    }
  }

  // A framing change waits for the queue first and then applies at once.
  void changeFraming(int& field, int value) {
    if (field == value) return;
    if (dev) waitTxEmpty();
    field = value;
    if (dev) {
      trace.event(config().baud, QStringLiteral("line set to %1").arg(describe()));
      applyLine();
    }
  }

  int write(const uint8_t* data, int length) {
    if (!dev || length <= 0) return 0;
    int done = 0;
    QElapsedTimer stall;
    stall.start();
    while (done < length && !deviceLost) {
      if (dtrDsr && !dev->dsr()) {  // the other side holds us off (DTR/DSR flow control)
        if (stall.elapsed() > kWriteStallMs) break;
        QThread::msleep(5);
        continue;
      }
      const int n = dev->writeSome(data + done, length - done);
      if (n < 0) {
        // Not taken and not held up: the line is gone. Saying so here lets a
        // writer that reads nothing back (an upload without the echo wait)
        // see the loss.
        markLost();
        break;
      }
      if (n == 0) {
        if (stall.elapsed() > kWriteStallMs) break;
        dev->waitWritable(100);
        continue;
      }
      sent(data + done, n);
      done += n;
      stall.restart();
    }
    if (done < length)
      trace.event(baud, QStringLiteral("write stopped: %1 of %2 bytes not sent").arg(length - done).arg(length));
    return done;
  }

  // Books bytes onto the modelled line: they follow what is still going out.
  void sent(const uint8_t* data, int n) {
    const qint64 now = nowNs();
    lineBusyUntilNs = std::max(lineBusyUntilNs, now) + qint64(n) * charNs();
    trace.data("TX", baud, data, n);
  }

  int readTimed(uint8_t* out, int count, int timeoutMs) {
    int got = 0;
    auto drain = [&] {
      while (got < count && queued() > 0) out[got++] = uint8_t(takeOne());
    };
    drain();
    if (got == count || !dev) return got;
    const qint64 deadline = nowNs() + qint64(std::max(0, timeoutMs)) * 1000000;
    for (;;) {
      const bool alive = pump();
      drain();
      if (got == count || !alive) return got;
      const qint64 leftMs = (deadline - nowNs() + 999999) / 1000000;
      if (leftMs <= 0) return got;
      dev->waitReadable(int(std::min<qint64>(leftMs, 1 << 30)));
    }
  }
};

SerialPort::SerialPort(QObject* parent) : QObject(parent), d(std::make_unique<SerialPortImpl>(this)) {
  // Said from the event loop: a failing trace write may come from inside a timed read.
  d->trace.onFailure([this] {
    QMetaObject::invokeMethod(this, [this] { emit traceFailed(d->trace.errorString()); }, Qt::QueuedConnection);
  });
  const QString tracePath = qEnvironmentVariable("CORVENT_TRACE");
  if (!tracePath.isEmpty()) setTraceFile(tracePath);
}

SerialPort::~SerialPort() { close(); }

int SerialPort::portNumber() const { return d->portNumber; }
void SerialPort::setPortNumber(int n) {
  if (n == d->portNumber) return;
  d->portNumber = n;
  // A port opened by its number follows the number to its device.
  if (isOpen() && !d->openedByPath && devicePath() != d->openPath) {
    close();
    open();
  }
}

int SerialPort::baudRate() const { return d->baud; }
void SerialPort::setBaudRate(int baud) { d->changeFraming(d->baud, baud); }
int SerialPort::parity() const { return d->parity; }
void SerialPort::setParity(int code) { d->changeFraming(d->parity, code); }
int SerialPort::dataBits() const { return d->dataBits; }
void SerialPort::setDataBits(int bits) { d->changeFraming(d->dataBits, bits); }
int SerialPort::stopBits() const { return d->stopBits; }
void SerialPort::setStopBits(int code) { d->changeFraming(d->stopBits, code); }

int SerialPort::xonXoff() const { return d->xonXoff; }
void SerialPort::setXonXoff(int on) {
  d->xonXoff = on ? 1 : 0;
  d->applyLine();
}
int SerialPort::dtrDsr() const { return d->dtrDsr; }
void SerialPort::setDtrDsr(int on) {
  d->dtrDsr = on ? 1 : 0;
  d->applyLine();
}
int SerialPort::rtsCts() const { return d->rtsCts; }
void SerialPort::setRtsCts(int on) {
  d->rtsCts = on ? 1 : 0;
  d->applyLine();
}
int SerialPort::dtr() const { return d->dtr; }
void SerialPort::setDtr(int on) {
  d->dtr = on ? 1 : 0;
  if (d->dev) d->dev->setModemLines(d->dtr, d->rts);
}
int SerialPort::rts() const { return d->rts; }
void SerialPort::setRts(int on) {
  d->rts = on ? 1 : 0;
  if (d->dev) d->dev->setModemLines(d->dtr, d->rts);
}
int SerialPort::localEcho() const { return d->localEcho; }
void SerialPort::setLocalEcho(int on) {
  const int v = on ? 1 : 0;
  if (v == d->localEcho) return;
  d->localEcho = v;
  emit localEchoChanged(v);
}

int SerialPort::lineStatus() const {
  d->pump();  // a caller polling without events still sees a break
  return d->lineStatus;
}
int SerialPort::txQueueCount() const {
  // Callers poll this in a loop until it reaches 0; a short nap while bytes
  // are still going out keeps such a loop from burning a core.
  if (d->txQueue() > 0) QThread::usleep(quint64(std::clamp<qint64>(d->charNs() / 1000, 50, 1000)));
  return d->txQueue();
}
int SerialPort::issueRxTriggerEvent() const { return d->triggerOn; }
void SerialPort::setIssueRxTriggerEvent(int on) { d->triggerOn = on ? 1 : 0; }
int SerialPort::rxTriggerChar() const { return d->triggerChar; }
void SerialPort::setRxTriggerChar(int code) { d->triggerChar = code; }

int SerialPort::open() {
  if (isOpen()) close();
  const QString path = devicePath();
  if (path.isEmpty()) {
    d->lastError = QStringLiteral(
                       "COM%1 is not assigned to a serial device. Choose one under Options, add it "
                       "to %2, or set CORVENT_COM%1=<device>.")
                       .arg(d->portNumber)
                       .arg(PortMap::defaultFile());
    d->trace.event(d->baud, d->lastError);
    return -1;
  }
  return openDevicePath(path, QStringLiteral("COM%1 = %2").arg(d->portNumber).arg(path), false);
}

int SerialPort::open(const QString& device) {
  if (isOpen()) close();
  if (device.isEmpty()) {
    d->lastError = QStringLiteral("No serial device given.");
    d->trace.event(d->baud, d->lastError);
    return -1;
  }
  return openDevicePath(device, device, true);
}

int SerialPort::openDevicePath(const QString& path, const QString& label, bool byPath) {
  QString reason;
  auto dev = SerialDevice::open(path, &reason);
  if (dev && !dev->configure(d->config(), &reason)) dev.reset();
  if (!dev) {
    d->lastError = reason;
    d->trace.event(d->baud, QStringLiteral("open %1 failed: %2").arg(path, reason));
    return -1;
  }
  dev->setModemLines(d->dtr, d->rts);
  dev->flushInput();
  d->dev = std::move(dev);
  d->openPath = path;
  d->lastError.clear();
  d->discardQueue();
  d->deviceMarksBreaks = false;
  d->deviceLost = false;
  d->lastRxNs = 0;
  d->lineBusyUntilNs = 0;
  d->openedByPath = byPath;
  d->dev->notify(this, [this] { d->readable(); });
  d->trace.event(d->baud, QStringLiteral("opened %1 at %2").arg(label, d->describe()));
  return 1;
}

void SerialPort::close() {
  if (!d->dev) return;
  // Let queued bytes leave (bounded), then drop what is stuck: closing a
  // terminal device otherwise waits up to half a minute for a held line.
  // Only what is stuck: on a pseudo-terminal the flush also discards what
  // has left but the far end has not read yet (a bridge or a virtual board
  // that is slow to take the last bytes would lose them).
  if (!d->waitTxEmpty()) d->dev->flushOutput();
  d->batch.stop();
  d->dev.reset();
  d->trace.event(d->baud, QStringLiteral("closed %1").arg(d->openPath));
  d->openPath.clear();
  d->discardQueue();
}

bool SerialPort::isOpen() const { return d->dev != nullptr; }
QString SerialPort::lastError() const { return d->lastError; }
bool SerialPort::isLost() const { return d->dev && d->deviceLost; }
QString SerialPort::lostReason() const { return isLost() ? d->lastError : QString(); }
QString SerialPort::devicePath() const { return PortMap().deviceFor(d->portNumber); }
QString SerialPort::openDevice() const { return d->openPath; }

int SerialPort::writeByte(int value) {
  const uint8_t b = uint8_t(value);
  return d->write(&b, 1);
}

int SerialPort::writeByteBuffer(const uint8_t* data, int length) {
  if (!data) return 0;
  return d->write(data, length);
}

int SerialPort::readByteTimed(int timeoutMs) {
  uint8_t b = 0;
  return d->readTimed(&b, 1, timeoutMs) == 1 ? b : -1;
}

int SerialPort::readByteBufferTimed(uint8_t* buffer, int count, int timeoutMs) {
  if (!buffer || count <= 0) return 0;
  return d->readTimed(buffer, count, timeoutMs);
}

void SerialPort::clearRxBuffer() {
  d->discardQueue();
  if (d->dev) d->dev->flushInput();
}

void SerialPort::clearLineStatus() { d->lineStatus = 0; }

int SerialPort::write(const uint8_t* data, int length) { return writeByteBuffer(data, length); }
int SerialPort::read(uint8_t* into, int count, int timeoutMs) { return readByteBufferTimed(into, count, timeoutMs); }
void SerialPort::clearInput() { clearRxBuffer(); }
bool SerialPort::waitUntilSent(QDeadlineTimer deadline) { return d->drain(deadline, true); }
bool SerialPort::resetSeen() { return lineStatus() == 1; }
void SerialPort::clearReset() { clearLineStatus(); }

void SerialPort::armTrigger(char c) {
  // Only what is read from the device after arming counts.
  d->triggerHit = false;
  d->triggerChar = static_cast<unsigned char>(c);
  d->triggerOn = 1;
}

void SerialPort::disarmTrigger() {
  d->triggerOn = 0;
  d->triggerHit = false;
}

bool SerialPort::triggerSeen() {
  d->pump();
  return d->triggerHit;
}

QByteArray SerialPort::takeReceived() {
  d->pump();
  QByteArray out = d->queue.mid(d->head);
  d->discardQueue();
  return out;
}

int SerialPort::bytesAvailable() const {
  d->pump();
  return int(std::min<qsizetype>(d->queued(), INT_MAX));
}

bool SerialPort::lineQuiet() const {
  d->pump();
  return d->quiet(nowNs());
}

bool SerialPort::setTraceFile(const QString& path) {
  const bool ok = d->trace.setFile(path);
  if (ok && d->dev) d->trace.event(d->baud, QStringLiteral("tracing %1").arg(d->openPath));
  return ok && d->trace.active();
}

QString SerialPort::traceError() const { return d->trace.errorString(); }

}  // namespace comm
