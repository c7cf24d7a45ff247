#pragma once
// The window program's persistent settings: a per-user INI file
// (~/.config/Corvent2/Corvent.ini, honouring XDG_CONFIG_HOME) on Linux, the
// registry key HKCU\SOFTWARE\Corvent2 on Windows. Each call opens the store,
// does one read or write and closes it again.

#include "board/SettingsStore.h"

#include <QString>

namespace app {

class IniSettings : public board::SettingsStore {
 public:
  // The user's store (organisation "Corvent2").
  IniSettings();
  // A store in an explicit INI file (tests, demo set-ups).
  explicit IniSettings(const QString& iniPath);

  std::optional<QString> read(const QString& section, const QString& name) override;
  void write(const QString& section, const QString& name, const QString& text) override;
  // "<file>: <reason>" for the first write that was not kept (the file or its
  // folder cannot be written); empty while every write was kept.
  QString writeProblem() const override { return writeProblem_; }

  QString fileName() const { return path_; }

 private:
  QString path_;  // empty: the platform's native user store
  QString writeProblem_;
};

// The process-wide store the window program uses; tests may redirect it.
IniSettings& settings();
void setSettingsFile(const QString& iniPath);

QString ReadRegString(const QString& section, const QString& name, const QString& def);
void WriteRegString(const QString& section, const QString& name, const QString& text);
int ReadRegInteger(const QString& section, const QString& name, int def);
void WriteRegInteger(const QString& section, const QString& name, int value);
bool ReadRegBool(const QString& section, const QString& name, bool def);
void WriteRegBool(const QString& section, const QString& name, bool value);

}  // namespace app
