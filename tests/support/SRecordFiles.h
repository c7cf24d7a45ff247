#pragma once
// Writes S-record files for the programming tests and benchmarks: each chunk
// as S1 records (S2 where an address needs 24 bits) of `perRecord` data bytes,
// then an S9 end record, CR LF line ends.

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <vector>

namespace testsupport {

// n bytes of program data, the same for the same seed.
inline QByteArray randomBytes(int n, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray out(n, Qt::Uninitialized);
  for (char& c : out) c = char(gen.bounded(256));
  return out;
}

struct SRecordChunk {
  quint32 address;
  QByteArray data;
};

// The path written, or an empty text when the file cannot be written.
inline QString writeSRecords(const QString& path, const std::vector<SRecordChunk>& chunks, int perRecord = 16) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  for (const SRecordChunk& c : chunks) {
    for (qsizetype at = 0; at < c.data.size(); at += perRecord) {
      const QByteArray part = c.data.mid(at, perRecord);
      const quint32 a = c.address + quint32(at);
      const bool wide = a + quint32(part.size()) - 1 > 0xFFFF;
      QByteArray body;
      if (wide) body.append(char(a >> 16));
      body.append(char(a >> 8)).append(char(a)).append(part);
      body.prepend(char(body.size() + 1));
      unsigned sum = 0;
      for (char b : body) sum += quint8(b);
      body.append(char(~sum));
      f.write((wide ? "S2" : "S1") + body.toHex().toUpper() + "\r\n");
    }
  }
  f.write("S9030000FC\r\n");
  return f.fileName();
}

}  // namespace testsupport
