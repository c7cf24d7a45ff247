#pragma once
// What corvent-cli tells the person or script that runs it, all on standard
// error (standard output carries only data: hex dumps and the CONFIG byte).
// On a terminal progress is one bar that redraws itself with bytes, rate and
// time left; otherwise it is plain lines, one per tenth of the work.

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

namespace cli {

class Console {
 public:
  // progressOnTerminal: draw the bar (stderr is a terminal); otherwise plain lines.
  Console(bool quiet, bool progressOnTerminal);

  bool quiet() const { return quiet_; }

  void error(const QString& text, const QString& hint = QString());
  void warning(const QString& text);
  void note(const QString& text);          // instructions, completion notes (quiet: not shown)
  void dataLine(const QString& text);      // standard output

  // Progress of one piece of work; unit "bytes" or "lines".
  void progressStart(const QString& label, qint64 total, const QString& unit);
  void progressUpdate(qint64 done);
  void progressSetTotal(qint64 total) { total_ = total; }
  void progressEnd();
  bool progressActive() const { return active_; }

  // One redraw of the bar, e.g.
  // "Reading [#########-----------]  2304/4096 bytes  960 B/s  0:02 left".
  static QString barLine(const QString& label, qint64 done, qint64 total, const QString& unit, qint64 elapsedMs,
                         int width = 24);
  // A plain progress line: "Reading: 2304/4096 bytes (56%)".
  static QString plainLine(const QString& label, qint64 done, qint64 total, const QString& unit);

 private:
  void write(const QString& text);  // to stderr, clearing an unfinished bar first
  void clearBar();

  bool quiet_;
  bool tty_;
  bool active_ = false;
  bool barShown_ = false;
  QString label_, unit_;
  qint64 total_ = 0, done_ = 0;
  int lastTenth_ = -1;
  qint64 lastDrawMs_ = -1000;
  QElapsedTimer clock_;
};

}  // namespace cli
