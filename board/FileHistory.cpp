#include "FileHistory.h"

#include "Interaction.h"
#include "SettingsStore.h"

#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace board {

QStringList FileHistory::parse(const QString& stored) {
  QStringList out;
  for (QString line : stored.split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    if (!line.isEmpty()) out << line;
  }
  return out;
}

QString FileHistory::format(const QStringList& entries) {
  QString out;
  for (const QString& e : entries) out += e + QStringLiteral("\r\n");
  return out;
}

bool FileHistory::samePath(const QString& a, const QString& b) {
  if (a == b) return true;
  if (a.compare(b, Qt::CaseInsensitive) != 0) return false;
  // Only the letter case differs: the file system decides whether that matters.
  std::error_code ec;
  const bool same = std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                                std::filesystem::path(b.toStdU16String()), ec);
  return !ec && same;
}

QStringList FileHistory::movedToTop(QStringList entries, const QString& path) {
  for (qsizetype k = 0; k < entries.size(); ++k) {
    if (samePath(entries[k], path)) {
      entries.removeAt(k);
      break;
    }
  }
  entries.prepend(path);
  while (entries.size() > MaxEntries) entries.removeLast();
  return entries;
}

QString FileHistory::initialFolder(const QString& text) {
#ifdef Q_OS_WIN
  const qsizetype at = std::max({text.lastIndexOf(u'\\'), text.lastIndexOf(u'/'), text.lastIndexOf(u':')});
#else
  const qsizetype at = text.lastIndexOf(u'/');
#endif
  return at < 0 ? QString() : text.left(at + 1);
}

QStringList FileHistory::load(SettingsStore& settings, const QString& valueName) {
  return parse(settings.readString(section(), valueName, QString()));
}

bool FileHistory::confirm(SettingsStore& settings, const QString& valueName, const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists() || info.isDir()) return false;
  const QStringList list = movedToTop(load(settings, valueName), path);
  settings.writeString(section(), valueName, format(list));
  return true;
}

FileHistory::Browser FileHistory::browser(UserInteraction& ui, const QString& caption, const QString& filter) {
  return [&ui, caption, filter](const QString& current) -> std::optional<QString> {
    FileRequest request;
    request.caption = caption;
    request.filter = filter;
    request.initialFolder = initialFolder(current);
    request.initialFile = QFileInfo(current).fileName();
    const std::optional<QString> chosen = ui.chooseFile(request);
    if (!chosen || !QFileInfo(*chosen).isFile()) return std::nullopt;
    return QFileInfo(*chosen).absoluteFilePath();
  };
}

}  // namespace board
