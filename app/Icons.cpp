#include "Icons.h"

namespace app {

namespace {
QIcon fromSizes(const QString& stem, std::initializer_list<int> sizes) {
  QIcon icon;
  for (int s : sizes) icon.addFile(QStringLiteral(":/corvent/icons/%1-%2.png").arg(stem).arg(s), QSize(s, s));
  return icon;
}
}  // namespace

QIcon programIcon() { return fromSizes(QStringLiteral("corvent"), {16, 32, 48, 64, 256}); }
QIcon optionsIcon() { return fromSizes(QStringLiteral("options"), {16, 24}); }
QIcon uploadIcon() { return fromSizes(QStringLiteral("upload"), {16, 24}); }

}  // namespace app
