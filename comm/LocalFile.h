#pragma once
// Opening the files the tools read and write (program files, loader images,
// upload files, S-record output, traces) so that none of them can hang the
// program or lose its name:
//
//  - opening never waits: a FIFO with nobody at the other end is refused at
//    once instead of blocking until a writer or reader comes;
//  - an input that must be read whole (a file to program, a loader image, a
//    file to upload) has to be a regular file; a folder, FIFO or device is
//    refused with the reason in words;
//  - a file name is kept as the bytes the system has: names that are not
//    valid UTF-8 come in through decodeLocalBytes (each stray byte held as a
//    lone surrogate U+DC80-U+DCFF, which no UTF-8 text can produce) and go
//    out through encodeLocalBytes unchanged. QFile and QFileInfo would turn
//    such bytes into U+FFFD and miss the file.
//
// The reasons are short lower-case phrases ("no such file", "it is a
// folder") for a message's second line: "<name>: <reason>".

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace comm {

// Bytes from the system (command-line arguments, file names) as text: valid
// UTF-8 as usual, every other byte as U+DC00 + byte.
QString decodeLocalBytes(QByteArrayView bytes);
// The inverse: UTF-8, with U+DC80-U+DCFF turned back into the bytes they hold.
QByteArray encodeLocalBytes(const QString& text);

enum class FileKind { Missing, Regular, Folder, Fifo, Device, Socket, Other };

// What `path` names, following symbolic links; Missing also when it cannot be
// examined (*reason then says why, when given).
FileKind fileKind(const QString& path, QString* reason = nullptr);

// Opens an existing regular file for reading into `file` (which is closed
// first). False, with *reason, for a missing or unreadable file and for
// anything that is not a regular file.
bool openRegularFileForReading(QFile& file, const QString& path, QString* reason);

// Opens `path` for writing into `file`: a regular file is created or emptied;
// a FIFO is taken only when a reader has it open already; a device (a
// terminal, /dev/null) is written as it is. False, with *reason, otherwise.
bool openFileForWriting(QFile& file, const QString& path, QString* reason);

// Why `path` could not be written as a file, checked without creating or
// changing anything (its folder must exist and be writable, an existing file
// must be writable and not a folder); empty when it looks writable.
QString writeProblem(const QString& path);

// "<path>: <reason>", the second line of a "Cannot Open File" message.
QString fileProblem(const QString& path, const QString& reason);

}  // namespace comm
