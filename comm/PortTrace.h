#pragma once
// Traffic trace of the serial port: every byte in and out with the time since
// the trace began, its direction and the baud rate at that moment, as hex and
// printable text, plus line events (breaks, opens, speed changes). Each line
// is flushed at once so a trace survives a crash. A line that cannot be
// written ends the trace: the file is closed and errorString() says why.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>

namespace comm {

class PortTrace {
 public:
  // Starts a trace into `path` (replacing the file); an empty path stops it.
  // False when the file cannot be opened or its first line not written.
  // A FIFO is taken when a program reads it already.
  bool setFile(const QString& path);
  bool active() const { return file_.isOpen(); }
  QString fileName() const { return path_; }
  // Why the trace last failed (empty while it has not).
  QString errorString() const { return error_; }
  // Called once when a write fails and the trace ends.
  void onFailure(std::function<void()> callback) { onFailure_ = std::move(callback); }

  void data(const char* direction, int baud, const uint8_t* bytes, int length);
  void event(int baud, const QString& text);

  // One trace line of at most 16 bytes: "41 42 0D            |AB.|".
  static QString formatBytes(const uint8_t* bytes, int length);

 private:
  QString stamp(const char* direction, int baud) const;
  void writeLine(const QString& line);

  QFile file_;
  QString path_;
  QString error_;
  std::function<void()> onFailure_;
  QElapsedTimer clock_;
};

}  // namespace comm
