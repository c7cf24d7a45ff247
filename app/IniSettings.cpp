#include "IniSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <memory>

namespace app {

namespace {

std::unique_ptr<QSettings> openStore(const QString& path) {
#ifdef Q_OS_WIN
  if (path.isEmpty())
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Corvent2"),
                                       QSettings::NativeFormat);
#endif
  if (path.isEmpty())
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Corvent2"), QStringLiteral("Corvent"));
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// A hand-edited INI line such as  a,b  comes back from QSettings as a list;
// the store only knows texts, so join it again.
QString asText(const QVariant& v) {
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(u',');
  return v.toString();
}

// Why `path` cannot be written, in the system's words where it has them.
QString unwritableReason(const QString& path) {
  const QFileInfo info(path);
  if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath()))
    return QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(info.absolutePath()));
  QSaveFile probe(path);
  if (!probe.open(QIODevice::WriteOnly)) return probe.errorString();
  probe.cancelWriting();
  return QStringLiteral("the file cannot be written");
}

}  // namespace

IniSettings::IniSettings() = default;
IniSettings::IniSettings(const QString& iniPath) : path_(iniPath) {}

std::optional<QString> IniSettings::read(const QString& section, const QString& name) {
  auto s = openStore(path_);
  if (s->status() != QSettings::NoError) return std::nullopt;
  s->beginGroup(section);
  if (!s->contains(name)) return std::nullopt;
  const QVariant v = s->value(name);
  if (!v.isValid()) return std::nullopt;
  return asText(v);
}

void IniSettings::write(const QString& section, const QString& name, const QString& text) {
  auto s = openStore(path_);
  s->beginGroup(section);
  s->setValue(name, text);
  s->endGroup();
  s->sync();
  // A damaged file reads as FormatError but is written all the same; only an
  // access error loses the value.
  if (s->status() == QSettings::AccessError && writeProblem_.isEmpty()) {
    const QString file = s->fileName();
    QString reason = QStringLiteral("it cannot be written");
    if (s->format() == QSettings::IniFormat) reason = unwritableReason(file);
    writeProblem_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), reason);
  }
}

namespace {
std::unique_ptr<IniSettings>& instance() {
  static std::unique_ptr<IniSettings> store = std::make_unique<IniSettings>();
  return store;
}
}  // namespace

IniSettings& settings() { return *instance(); }
void setSettingsFile(const QString& iniPath) {
  instance() = iniPath.isEmpty() ? std::make_unique<IniSettings>() : std::make_unique<IniSettings>(iniPath);
}

QString ReadRegString(const QString& section, const QString& name, const QString& def) {
  return settings().readString(section, name, def);
}
void WriteRegString(const QString& section, const QString& name, const QString& text) {
  settings().writeString(section, name, text);
}
int ReadRegInteger(const QString& section, const QString& name, int def) {
  return settings().readInteger(section, name, def);
}
void WriteRegInteger(const QString& section, const QString& name, int value) {
  settings().writeInteger(section, name, value);
}
bool ReadRegBool(const QString& section, const QString& name, bool def) {
  return settings().readBool(section, name, def);
}
void WriteRegBool(const QString& section, const QString& name, bool value) {
  settings().writeBool(section, name, value);
}

}  // namespace app
