#pragma once
// The per-user settings store as the board tools, the upload and the window
// program see it: named sections of named text values. Integers are stored as
// decimal text, booleans as "1"/"0"; a missing or unconvertible value reads as
// the caller's default. Implementations hold no value in memory between calls
// (a value written is read back at once).

#include <QString>
#include <QMap>
#include <optional>

namespace board {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The raw stored text, or nothing when the section or value is missing.
  virtual std::optional<QString> read(const QString& section, const QString& name) = 0;
  virtual void write(const QString& section, const QString& name, const QString& text) = 0;

  // Writers report nothing; a store that can fail to keep what was written
  // remembers its first failure here, naming the file and the reason. Empty
  // while every write was kept.
  virtual QString writeProblem() const { return QString(); }

  QString readString(const QString& section, const QString& name, const QString& def);
  void writeString(const QString& section, const QString& name, const QString& text);
  int readInteger(const QString& section, const QString& name, int def);
  void writeInteger(const QString& section, const QString& name, int value);
  bool readBool(const QString& section, const QString& name, bool def);
  void writeBool(const QString& section, const QString& name, bool value);

  // Optional sign and decimal digits, surrounding blanks allowed; anything
  // else (empty, words, overflow of 32 bits) is not an integer.
  static std::optional<int> parseInteger(const QString& text);
};

// A store that lives only in memory: tests and the command-line tool (which
// must leave the window program's settings alone).
class MemorySettings : public SettingsStore {
 public:
  std::optional<QString> read(const QString& section, const QString& name) override;
  void write(const QString& section, const QString& name, const QString& text) override;
  bool contains(const QString& section, const QString& name) const;

 private:
  QMap<QString, QMap<QString, QString>> values_;
};

}  // namespace board
