// Loads an S-record file holding 1 MiB of data into the memory image and
// compares the time with `srec_cat FILE -o /dev/null -binary` on the same file,
// both measured in this run (best of several rounds each). Prints the ratio.
// Also checks that both read the same bytes.

#include "board/Interaction.h"
#include "board/MemoryImage.h"
#include "board/SRecordFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

class ConsoleUser : public board::UserInteraction {
 public:
  board::Answer message(const QString& text, const QString& caption, board::Buttons, board::Icon) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    return board::Answer::Ok;
  }
  std::optional<QString> chooseFile(const board::FileRequest&) override { return std::nullopt; }
};

constexpr quint32 kBase = 0x010000;
constexpr quint32 kBytes = 1u << 20;
constexpr int kRounds = 5;

QByteArray makeFile(const QByteArray& data) {
  static const char digits[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(qsizetype(data.size()) / 32 * 80);
  for (quint32 off = 0; off < quint32(data.size()); off += 32) {
    const quint32 a = kBase + off;
    unsigned sum = 0;
    out.append("S2");
    auto put = [&](unsigned b) {
      out.append(digits[b >> 4]);
      out.append(digits[b & 15]);
      sum += b;
    };
    put(3 + 32 + 1);
    put((a >> 16) & 0xFF);
    put((a >> 8) & 0xFF);
    put(a & 0xFF);
    for (int k = 0; k < 32; ++k) put(quint8(data[off + quint32(k)]));
    const unsigned c = ~sum & 0xFF;
    out.append(digits[c >> 4]);
    out.append(digits[c & 15]);
    out.append("\r\n");
  }
  out.append("S804000000FB\r\n");
  return out;
}

double runSrecCat(const QString& exe, const QStringList& args) {
  QElapsedTimer t;
  QProcess p;
  t.start();
  p.start(exe, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "srec_cat failed: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
  if (srecCat.isEmpty()) {
    std::fprintf(stderr, "srec_cat not found (Debian package srecord)\n");
    return 1;
  }
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;

  QByteArray data(kBytes, '\0');
  QRandomGenerator rng(42);
  for (auto& b : data) b = char(rng.bounded(256));
  const QString path = dir.filePath(QStringLiteral("data.s19"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(makeFile(data)) < 0) return 1;
  }

  board::MemoryImage image;
  ConsoleUser user;
  double ours = std::numeric_limits<double>::max();
  board::AddressRange loaded;
  for (int r = 0; r < kRounds; ++r) {
    QElapsedTimer t;
    t.start();
    image.clear();
    if (!board::loadSRecordFile(path, image, user, {}, &loaded).ok()) return 1;
    ours = std::min(ours, double(t.nsecsElapsed()) / 1e6);
  }
  if (image.bytes(kBase, kBytes) != data || loaded != board::AddressRange{kBase, kBase + kBytes - 1}) {
    std::fprintf(stderr, "loaded image differs from the data written\n");
    return 1;
  }

  double theirs = std::numeric_limits<double>::max();
  for (int r = 0; r < kRounds; ++r) {
    const double ms = runSrecCat(srecCat, {path, QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-binary")});
    if (ms < 0) return 1;
    theirs = std::min(theirs, ms);
  }
  // srec_cat must read the file as we do.
  const QString bin = dir.filePath(QStringLiteral("data.bin"));
  if (runSrecCat(srecCat, {path, QStringLiteral("-offset"), QStringLiteral("-0x10000"), QStringLiteral("-o"), bin,
                           QStringLiteral("-binary")}) < 0)
    return 1;
  QFile b(bin);
  if (!b.open(QIODevice::ReadOnly) || b.readAll() != data) {
    std::fprintf(stderr, "srec_cat read different bytes\n");
    return 1;
  }

  std::printf("file: %lld bytes of S2 records holding %u data bytes\n", (long long)QFile(path).size(), kBytes);
  std::printf("load into memory image (clear + load): %.2f ms (best of %d)\n", ours, kRounds);
  std::printf("srec_cat FILE -o /dev/null -binary:    %.2f ms (best of %d)\n", theirs, kRounds);
  std::printf("ratio load / srec_cat: %.3f (goal <= 0.5)\n", ours / theirs);
  return 0;
}
