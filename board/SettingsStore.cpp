#include "SettingsStore.h"

namespace board {

std::optional<int> SettingsStore::parseInteger(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  int i = 0;
  bool negative = false;
  if (t[0] == u'+' || t[0] == u'-') {
    negative = t[0] == u'-';
    i = 1;
  }
  if (i >= t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c.unicode() - u'0');
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
  return static_cast<int>(v);
}

QString SettingsStore::readString(const QString& section, const QString& name, const QString& def) {
  return read(section, name).value_or(def);
}

void SettingsStore::writeString(const QString& section, const QString& name, const QString& text) {
  write(section, name, text);
}

int SettingsStore::readInteger(const QString& section, const QString& name, int def) {
  const auto text = read(section, name);
  if (!text) return def;
  return parseInteger(*text).value_or(def);
}

void SettingsStore::writeInteger(const QString& section, const QString& name, int value) {
  write(section, name, QString::number(value));
}

bool SettingsStore::readBool(const QString& section, const QString& name, bool def) {
  return readInteger(section, name, def ? 1 : 0) != 0;
}

void SettingsStore::writeBool(const QString& section, const QString& name, bool value) {
  write(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

std::optional<QString> MemorySettings::read(const QString& section, const QString& name) {
  const auto s = values_.constFind(section);
  if (s == values_.constEnd()) return std::nullopt;
  const auto v = s->constFind(name);
  if (v == s->constEnd()) return std::nullopt;
  return *v;
}

void MemorySettings::write(const QString& section, const QString& name, const QString& text) {
  values_[section][name] = text;
}

bool MemorySettings::contains(const QString& section, const QString& name) const {
  const auto s = values_.constFind(section);
  return s != values_.constEnd() && s->contains(name);
}

}  // namespace board
