#include "LocalFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace comm {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Length of the valid UTF-8 sequence at `s` (of `left` bytes), 0 when none
// starts there. Overlong forms, encoded surrogates and values above U+10FFFF
// are not valid.
int validSequence(const unsigned char* s, qsizetype left) {
  const unsigned char b = s[0];
  if (b < 0x80) return 1;
  int n;
  char32_t v;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    v = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    v = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    v = b & 0x07;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (int i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[i] & 0x3F);
  }
  if ((n == 3 && v < 0x800) || (n == 4 && v < 0x10000) || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  return n;
}

QString errnoText(int err) {
  switch (err) {
    case ENOENT: return QStringLiteral("no such file");
    case ENOTDIR: return QStringLiteral("a part of the path is not a folder");
    case EACCES:
    case EPERM: return QStringLiteral("permission denied");
    case EISDIR: return QStringLiteral("it is a folder, not a file");
    case ENXIO: return QStringLiteral("no program is reading from this FIFO");
    case ENOSPC: return QStringLiteral("no space left on the device");
    case EROFS: return QStringLiteral("the file system is read-only");
    case ENAMETOOLONG: return QStringLiteral("the name is too long");
    case ELOOP: return QStringLiteral("too many symbolic links");
    default: return QString::fromLocal8Bit(std::strerror(err));
  }
}

QString kindText(FileKind kind) {
  switch (kind) {
    case FileKind::Folder: return QStringLiteral("it is a folder, not a file");
    case FileKind::Fifo: return QStringLiteral("it is a FIFO (named pipe), not a regular file");
    case FileKind::Device: return QStringLiteral("it is a device, not a regular file");
    case FileKind::Socket: return QStringLiteral("it is a socket, not a regular file");
    case FileKind::Other: return QStringLiteral("it is not a regular file");
    case FileKind::Missing: return QStringLiteral("no such file");
    case FileKind::Regular: break;
  }
  return QString();
}

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

void setReason(QString* reason, const QString& text) {
  if (reason) *reason = text;
}

// Hands an open descriptor to `file`, which closes it from then on.
bool adopt(QFile& file, int fd, const QString& path, QIODevice::OpenMode mode, QString* reason) {
  // Opened without waiting; reads and writes from here on may wait as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.setFileName(path);
  if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
    setReason(reason, file.errorString());
    ::close(fd);
    return false;
  }
  return true;
}

}  // namespace

QString decodeLocalBytes(QByteArrayView bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype size = bytes.size();
  qsizetype i = 0;
  while (i < size) {
    // The longest run of valid UTF-8 goes through Qt's decoder in one piece.
    qsizetype j = i;
    int n;
    while (j < size && (n = validSequence(s + j, size - j)) > 0) j += n;
    if (j > i) out += QString::fromUtf8(reinterpret_cast<const char*>(s + i), j - i);
    if (j < size) {
      out += QChar(char16_t(kEscapeBase + s[j]));
      ++j;
    }
    i = j;
  }
  return out;
}

QByteArray encodeLocalBytes(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  qsizetype runStart = 0;
  const qsizetype size = text.size();
  for (qsizetype i = 0; i <= size; ++i) {
    if (i < size && !isEscape(text[i].unicode())) continue;
    // A low surrogate right after a high one is half of a real character.
    if (i < size && i > 0 && text[i - 1].isHighSurrogate()) continue;
    out += QStringView(text).mid(runStart, i - runStart).toUtf8();
    if (i < size) out += char(text[i].unicode() - kEscapeBase);
    runStart = i + 1;
  }
  return out;
}

FileKind fileKind(const QString& path, QString* reason) {
  struct stat st {};
  if (path.isEmpty() || ::stat(encodeLocalBytes(path).constData(), &st) != 0) {
    setReason(reason, path.isEmpty() ? QStringLiteral("no file name given") : errnoText(errno));
    return FileKind::Missing;
  }
  return kindOf(st.st_mode);
}

bool openRegularFileForReading(QFile& file, const QString& path, QString* reason) {
  if (file.isOpen()) file.close();
  if (path.isEmpty()) {
    setReason(reason, QStringLiteral("no file name given"));
    return false;
  }
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; it is
  // refused below like every other file that is not a regular one.
  const int fd = ::open(encodeLocalBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    setReason(reason, errnoText(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    setReason(reason, kindText(kindOf(st.st_mode)));
    ::close(fd);
    return false;
  }
  return adopt(file, fd, path, QIODevice::ReadOnly, reason);
}

bool openFileForWriting(QFile& file, const QString& path, QString* reason) {
  if (file.isOpen()) file.close();
  if (path.isEmpty()) {
    setReason(reason, QStringLiteral("no file name given"));
    return false;
  }
  // O_NONBLOCK: a FIFO nobody reads fails at once (ENXIO) instead of waiting.
  // No O_TRUNC here: only a regular file is emptied, once it is known to be one.
  const int fd =
      ::open(encodeLocalBytes(path).constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    setReason(reason, errno == ENOENT ? QStringLiteral("its folder does not exist") : errnoText(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    setReason(reason, errnoText(errno));
    ::close(fd);
    return false;
  }
  const FileKind kind = kindOf(st.st_mode);
  if (kind == FileKind::Regular && ::ftruncate(fd, 0) != 0) {
    setReason(reason, errnoText(errno));
    ::close(fd);
    return false;
  }
  if (kind != FileKind::Regular && kind != FileKind::Fifo && kind != FileKind::Device) {
    setReason(reason, kindText(kind));
    ::close(fd);
    return false;
  }
  return adopt(file, fd, path, QIODevice::WriteOnly, reason);
}

QString writeProblem(const QString& path) {
  if (path.isEmpty()) return QStringLiteral("no file name given");
  const QByteArray name = encodeLocalBytes(path);
  struct stat st {};
  if (::stat(name.constData(), &st) == 0) {
    const FileKind kind = kindOf(st.st_mode);
    if (kind != FileKind::Regular && kind != FileKind::Fifo && kind != FileKind::Device) return kindText(kind);
    return ::access(name.constData(), W_OK) == 0 ? QString() : errnoText(errno);
  }
  if (errno != ENOENT) return errnoText(errno);
  // A new file: its folder must take it.
  const qsizetype slash = name.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
  if (::stat(folder.constData(), &st) != 0)
    return errno == ENOENT ? QStringLiteral("its folder does not exist") : errnoText(errno);
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("a part of the path is not a folder");
  if (::access(folder.constData(), W_OK | X_OK) != 0) return QStringLiteral("its folder is not writable");
  return QString();
}

QString fileProblem(const QString& path, const QString& reason) {
  return path.isEmpty() ? reason : QStringLiteral("%1: %2").arg(path, reason);
}

}  // namespace comm
