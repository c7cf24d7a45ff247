#include "PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

namespace comm {

namespace {

const QString kSection = QStringLiteral("Ports");

QString keyFor(int n) { return QStringLiteral("COM%1").arg(n); }

// ttyUSB2 before ttyUSB10: names compare by their text, then by the number at the end.
QStringList naturalSorted(QStringList names) {
  auto split = [](const QString& s) {
    qsizetype i = s.size();
    while (i > 0 && s[i - 1].isDigit()) --i;
    return std::pair{s.left(i), i < s.size() ? s.mid(i).toLongLong() : -1LL};
  };
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return split(a) < split(b); });
  return names;
}

}  // namespace

PortMap::PortMap(const QString& file) : file_(file) {}

QString PortMap::defaultFile() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return base + QStringLiteral("/Corvent2/ports.ini");
}

QString PortMap::overrideFor(int n) {
  return qEnvironmentVariable(QStringLiteral("CORVENT_COM%1").arg(n).toLatin1().constData());
}

QString PortMap::mappedDevice(int n) const {
  QSettings s(file_, QSettings::IniFormat);
  return s.value(kSection + u'/' + keyFor(n)).toString();
}

QMap<int, QString> PortMap::entries() const {
  QMap<int, QString> out;
  QSettings s(file_, QSettings::IniFormat);
  s.beginGroup(kSection);
  for (const QString& key : s.childKeys()) {
    bool ok = false;
    const int n = key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) ? key.mid(3).toInt(&ok) : 0;
    if (ok && n > 0) out.insert(n, s.value(key).toString());
  }
  return out;
}

void PortMap::setDevice(int n, const QString& device) {
  QDir().mkpath(QFileInfo(file_).absolutePath());
  QSettings s(file_, QSettings::IniFormat);
  s.setValue(kSection + u'/' + keyFor(n), device);
  s.sync();
}

bool PortMap::fillIfEmpty(const QList<SerialCandidate>& devices) {
  if (!entries().isEmpty() || devices.isEmpty()) return false;
  QDir().mkpath(QFileInfo(file_).absolutePath());
  QSettings s(file_, QSettings::IniFormat);
  for (int i = 0; i < devices.size(); ++i) s.setValue(kSection + u'/' + keyFor(i + 1), devices[i].path);
  s.sync();
  return true;
}

QString PortMap::deviceFor(int n) const {
  const QString env = overrideFor(n);
  if (!env.isEmpty()) return env;
  QString dev = mappedDevice(n);
  if (dev.isEmpty() && entries().isEmpty()) {
    PortMap(file_).fillIfEmpty(presentDevices());
    dev = mappedDevice(n);
  }
  return dev;
}

QList<SerialCandidate> PortMap::presentDevices(const QString& devRoot, const QString& sysTtyRoot) {
  QList<SerialCandidate> out;
  QSet<QString> covered;  // canonical paths already listed through a by-id name

  const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
  for (const QString& name : naturalSorted(byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))) {
    const QString path = byId.filePath(name);
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) continue;  // dangling link
    covered.insert(target);
    out.append({path, QStringLiteral("%1 (%2)").arg(name, QFileInfo(target).fileName())});
  }

  const QDir dev(devRoot);
  for (const char* pattern : {"ttyACM*", "ttyUSB*", "ttyS*"}) {
    const bool uartOnly = QLatin1String(pattern) == QLatin1String("ttyS*");
    for (const QString& name : naturalSorted(dev.entryList({QLatin1String(pattern)}, QDir::System | QDir::Files))) {
      const QString path = dev.filePath(name);
      const QString canonical = QFileInfo(path).canonicalFilePath();
      if (covered.contains(canonical)) continue;
      if (uartOnly) {
        // Most PCs list 4 to 32 ttyS nodes; only those with a UART have a type other than 0.
        QFile type(sysTtyRoot + u'/' + name + QStringLiteral("/type"));
        if (!type.open(QIODevice::ReadOnly) || type.readAll().trimmed() == "0") continue;
      }
      out.append({path, name});
    }
  }
  return out;
}

}  // namespace comm
