#pragma once
// The recent-file lists of the program, upload and assemble dialogs: at most
// 20 paths, most recent first, stored as one text in which every entry is
// followed by CR LF (LF alone is accepted when reading).
//
// Two entries name the same file when their texts are equal, or when they
// differ only in letter case and the file system says both are one file. So
// on a case-sensitive file system "a.s19" and "A.s19" stay two entries, while
// on a case-insensitive one they are one.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace board {

class SettingsStore;
class UserInteraction;

class FileHistory {
 public:
  static constexpr int MaxEntries = 20;

  // Where the histories live in the settings store.
  static QString section() { return QStringLiteral("Paths"); }
  static QString programValue() { return QStringLiteral("ProgHistory"); }
  static QString uploadValue() { return QStringLiteral("UpHistory"); }
  static QString assembleValue() { return QStringLiteral("AsmHistory"); }

  // The stored text as a list, one entry per line; empty lines are skipped.
  static QStringList parse(const QString& stored);
  // The list as stored text: each entry followed by CR LF.
  static QString format(const QStringList& entries);

  // a and b name the same file (see above).
  static bool samePath(const QString& a, const QString& b);

  // path at the top: moved up when an entry names the same file, inserted
  // otherwise; entries past MaxEntries drop off.
  static QStringList movedToTop(QStringList entries, const QString& path);

  // The folder part of a path for the Browse dialog's initial folder:
  // everything up to and including the last separator of the platform ("/";
  // on Windows also "\" and ":"); empty when there is none.
  static QString initialFolder(const QString& text);

  // The dialogs' steps around a history stored under "Paths"/valueName.
  // load: the list to show; its first entry (or "") is the box's initial text.
  static QStringList load(SettingsStore& settings, const QString& valueName);
  // confirm (the OK button): when a file exists at path, move it to the top,
  // store the list and return true; otherwise store nothing and return false.
  // The box's text afterwards is the first entry, which is then path itself.
  static bool confirm(SettingsStore& settings, const QString& valueName, const QString& path);

  // The dialogs' Browse button: a file dialog with caption and filter, opened
  // in the folder of the box's text (`current`) with its file name filled in.
  // An existing file chosen comes back as an absolute path; Cancel, or a name
  // that is not a file, as nothing.
  using Browser = std::function<std::optional<QString>(const QString& current)>;
  static Browser browser(UserInteraction& ui, const QString& caption, const QString& filter);
};

}  // namespace board
