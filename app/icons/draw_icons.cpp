// Draws the program's pictures into PNG files (the folder given as argument):
// the program icon (a chip with a terminal prompt), the Options picture (a
// serial connector) and the Upload picture (a page with an arrow). Vector
// drawing in a 256-unit square, scaled to each size.
//
//   corvent_draw_icons [folder]           the pictures the program embeds
//   corvent_draw_icons --hicolor folder   the program icon for the desktop, as
//                                         folder/<N>x<N>/apps/corvent.png

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&)>;

void program(QPainter& p) {
  QLinearGradient bg(0, 0, 0, 256);
  bg.setColorAt(0, QColor(0x1f, 0x84, 0x8f));
  bg.setColorAt(1, QColor(0x0d, 0x3f, 0x4c));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

  // Pins on four sides.
  p.setBrush(QColor(0xd8, 0xdd, 0xe0));
  for (int i = 0; i < 4; ++i) {
    const qreal at = 70 + i * 34;
    p.drawRect(QRectF(at, 28, 14, 30));
    p.drawRect(QRectF(at, 198, 14, 30));
    p.drawRect(QRectF(28, at, 30, 14));
    p.drawRect(QRectF(198, at, 30, 14));
  }
  // The package.
  p.setBrush(QColor(0x22, 0x26, 0x2b));
  p.drawRoundedRect(QRectF(54, 54, 148, 148), 14, 14);
  p.setBrush(QColor(0x3a, 0x40, 0x47));
  p.drawEllipse(QPointF(76, 76), 8, 8);

  // A terminal prompt on the chip: ">_".
  QPen prompt(QColor(0x7c, 0xf0, 0x9a), 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(prompt);
  p.setBrush(Qt::NoBrush);
  QPainterPath chevron;
  chevron.moveTo(88, 104);
  chevron.lineTo(120, 128);
  chevron.lineTo(88, 152);
  p.drawPath(chevron);
  p.drawLine(QPointF(134, 156), QPointF(170, 156));
}

void options(QPainter& p) {
  // A nine-pin serial connector seen from the front.
  QPainterPath shell;
  shell.moveTo(16, 70);
  shell.lineTo(240, 70);
  shell.lineTo(210, 190);
  shell.lineTo(46, 190);
  shell.closeSubpath();
  p.setPen(QPen(QColor(0x30, 0x36, 0x3c), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QLinearGradient metal(0, 70, 0, 190);
  metal.setColorAt(0, QColor(0xe6, 0xe9, 0xec));
  metal.setColorAt(1, QColor(0x9a, 0xa3, 0xab));
  p.setBrush(metal);
  p.drawPath(shell);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x84, 0x8f));
  for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(56 + i * 36, 108), 13, 13);
  for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(74 + i * 36, 152), 13, 13);
}

void upload(QPainter& p) {
  // A page with its corner turned, and an arrow leaving it upwards.
  QPainterPath page;
  page.moveTo(40, 24);
  page.lineTo(160, 24);
  page.lineTo(216, 80);
  page.lineTo(216, 236);
  page.lineTo(40, 236);
  page.closeSubpath();
  p.setPen(QPen(QColor(0x30, 0x36, 0x3c), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0xfa, 0xfa, 0xf5));
  p.drawPath(page);
  p.setBrush(QColor(0xd0, 0xd4, 0xd8));
  QPainterPath fold;
  fold.moveTo(160, 24);
  fold.lineTo(160, 80);
  fold.lineTo(216, 80);
  fold.closeSubpath();
  p.drawPath(fold);

  QPainterPath arrow;
  arrow.moveTo(128, 92);
  arrow.lineTo(188, 160);
  arrow.lineTo(150, 160);
  arrow.lineTo(150, 212);
  arrow.lineTo(106, 212);
  arrow.lineTo(106, 160);
  arrow.lineTo(68, 160);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(0x0d, 0x3f, 0x4c), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0x1f, 0x9d, 0x55));
  p.drawPath(arrow);
}

bool saveAs(const QString& path, int size, const Drawing& draw) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);
  draw(p);
  p.end();
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

bool save(const QString& folder, const QString& stem, int size, const Drawing& draw) {
  return saveAs(QStringLiteral("%1/%2-%3.png").arg(folder, stem).arg(size), size, draw);
}

// The sizes desktops look for in the hicolor icon theme.
bool saveHicolor(const QString& folder) {
  bool ok = true;
  for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(s);
    if (!QDir().mkpath(dir)) {
      std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
      return false;
    }
    ok &= saveAs(dir + QStringLiteral("/corvent.png"), s, program);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc == 3 && QByteArray(argv[1]) == "--hicolor") return saveHicolor(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  bool ok = true;
  for (int s : {16, 32, 48, 64, 256}) ok &= save(folder, QStringLiteral("corvent"), s, program);
  for (int s : {16, 24}) {
    ok &= save(folder, QStringLiteral("options"), s, options);
    ok &= save(folder, QStringLiteral("upload"), s, upload);
  }
  return ok ? 0 : 1;
}
