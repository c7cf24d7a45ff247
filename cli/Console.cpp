#include "Console.h"

#include "comm/LocalFile.h"

#include <cstdio>

namespace cli {

namespace {

// File names keep the bytes they came with, also those that are not UTF-8.
void put(FILE* f, const QString& text) {
  const QByteArray bytes = comm::encodeLocalBytes(text);
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
  std::fflush(f);
}

QString duration(qint64 seconds) {
  if (seconds >= 3600) return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString rate(double perSecond, const QString& unit) {
  if (unit == QLatin1String("bytes")) {
    if (perSecond >= 10240) return QStringLiteral("%1 KiB/s").arg(perSecond / 1024, 0, 'f', 1);
    return QStringLiteral("%1 B/s").arg(qint64(perSecond + 0.5));
  }
  return QStringLiteral("%1 %2/s").arg(perSecond, 0, 'f', perSecond < 10 ? 1 : 0).arg(unit);
}

}  // namespace

Console::Console(bool quiet, bool progressOnTerminal) : quiet_(quiet), tty_(progressOnTerminal) { clock_.start(); }

void Console::clearBar() {
  if (!barShown_) return;
  put(stderr, QStringLiteral("\r\033[K"));
  barShown_ = false;
}

void Console::write(const QString& text) {
  clearBar();
  put(stderr, text.endsWith(u'\n') ? text : text + u'\n');
  if (active_ && tty_) lastDrawMs_ = -1000;  // redraw the bar at the next update
}

void Console::error(const QString& text, const QString& hint) {
  QString out = QStringLiteral("corvent-cli: error: ") + text.trimmed();
  if (!hint.isEmpty()) out += u'\n' + hint;
  write(out);
}

void Console::warning(const QString& text) { write(QStringLiteral("corvent-cli: warning: ") + text.trimmed()); }

void Console::note(const QString& text) {
  if (!quiet_) write(text);
}

void Console::dataLine(const QString& text) {
  clearBar();
  put(stdout, text + u'\n');
}

QString Console::barLine(const QString& label, qint64 done, qint64 total, const QString& unit, qint64 elapsedMs,
                         int width) {
  done = qBound<qint64>(0, done, total);
  const int filled = total > 0 ? int(done * width / total) : 0;
  QString line = QStringLiteral("%1 [%2%3]  %4/%5 %6")
                     .arg(label, QString(filled, u'#'), QString(width - filled, u'-'))
                     .arg(done)
                     .arg(total)
                     .arg(unit);
  if (elapsedMs > 0 && done > 0) {
    const double perSecond = double(done) * 1000.0 / double(elapsedMs);
    line += QStringLiteral("  ") + rate(perSecond, unit);
    const qint64 leftS = qint64(double(total - done) / perSecond + 0.5);
    line += QStringLiteral("  %1 left").arg(duration(leftS));
  }
  return line;
}

QString Console::plainLine(const QString& label, qint64 done, qint64 total, const QString& unit) {
  done = qBound<qint64>(0, done, total);
  const qint64 percent = total > 0 ? done * 100 / total : 100;
  return QStringLiteral("%1: %2/%3 %4 (%5%)").arg(label).arg(done).arg(total).arg(unit).arg(percent);
}

void Console::progressStart(const QString& label, qint64 total, const QString& unit) {
  if (active_) progressEnd();
  active_ = true;
  label_ = label;
  unit_ = unit;
  total_ = total;
  done_ = 0;
  lastTenth_ = -1;
  lastDrawMs_ = -1000;
  clock_.restart();
  progressUpdate(0);
}

void Console::progressUpdate(qint64 done) {
  if (!active_) return;
  done_ = qBound<qint64>(0, done, total_);
  if (quiet_) return;
  if (tty_) {
    // Redraw at most ten times a second, and always at the end.
    const qint64 now = clock_.elapsed();
    if (now - lastDrawMs_ < 100 && done_ < total_) return;
    lastDrawMs_ = now;
    put(stderr, QStringLiteral("\r\033[K") + barLine(label_, done_, total_, unit_, now));
    barShown_ = true;
  } else {
    const int tenth = total_ > 0 ? int(done_ * 10 / total_) : 10;
    if (tenth == lastTenth_) return;
    lastTenth_ = tenth;
    put(stderr, plainLine(label_, done_, total_, unit_) + u'\n');
  }
}

void Console::progressEnd() {
  if (!active_) return;
  if (!quiet_ && tty_ && barShown_) {
    put(stderr, QStringLiteral("\r\033[K") + barLine(label_, done_, total_, unit_, clock_.elapsed()) + u'\n');
    barShown_ = false;
  }
  active_ = false;
}

}  // namespace cli
