#pragma once
// Small helpers the fuzz targets on Qt share: a scratch file per process and
// a user that answers nothing.

#include "FuzzCheck.h"
#include "board/Interaction.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace fuzzsupport {

// A folder of this process's own for the files a target reads and writes, in
// memory where there is a place for it: a disk file rewritten thousands of
// times a second is flushed on every close.
inline const QTemporaryDir& scratch() {
  static QTemporaryDir dir([] {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/corvent-fuzz-XXXXXX");
  }());
  return dir;
}

inline QString scratchPath(const char* name) { return scratch().filePath(QString::fromLatin1(name)); }

// Writes the bytes to the named scratch file; returns its path.
inline QString writeScratch(const char* name, const char* data, size_t size) {
  const QString path = scratchPath(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("scratch file", __FILE__, __LINE__);
  if (size > 0 && f.write(data, qint64(size)) != qint64(size)) fail("scratch write", __FILE__, __LINE__);
  return path;
}

// Takes every message and question silently (the failure texts are the
// readers' business, not the fuzzer's), remembering the last message.
class SilentUser : public board::UserInteraction {
 public:
  QString lastMessage;
  int messages = 0;
  board::Answer message(const QString& text, const QString&, board::Buttons, board::Icon) override {
    lastMessage = text;
    ++messages;
    return board::Answer::Ok;
  }
  std::optional<QString> chooseFile(const board::FileRequest&) override { return std::nullopt; }
};

}  // namespace fuzzsupport
