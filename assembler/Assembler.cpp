#include "Assembler.h"

#include "board/FileHistory.h"
#include "board/Interaction.h"
#include "board/Models.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <climits>
#include <cstring>

namespace assembler {

using board::Buttons;
using board::FileHistory;
using board::Icon;

namespace {

const QString kError = QStringLiteral("ERROR");

#ifdef PATH_MAX
constexpr int kPathMax = PATH_MAX;
#else
constexpr int kPathMax = 4096;
#endif
#ifdef NAME_MAX
constexpr int kNameMax = NAME_MAX;
#else
constexpr int kNameMax = 255;
#endif

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Whether two paths name the same file (also through a link, or on a file
// system that ignores letter case).
bool sameFile(const QString& a, const QString& b) {
  if (a == b) return true;
  const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
  return !ca.isEmpty() && ca == cb;
}

// How an assembler that did not end well ended, for the output window.
QString failureNote(const QProcess& process, const QString& program) {
  const QString name = QFileInfo(program).fileName();
  if (process.exitStatus() != QProcess::NormalExit) return QStringLiteral("%1 crashed").arg(name);
  return QStringLiteral("%1 ended with exit status %2").arg(name).arg(process.exitCode());
}

const QString kNotFound = QStringLiteral("Path or file not found");

// What a missing assembler is told with: which program, where it was looked
// for, and where to put it - the user would otherwise suspect their own file.
QString notFoundText(Family family, const AssemblerSearch& search) {
  const QString name = family == Family::HC12 ? QStringLiteral("as12") : QStringLiteral("as11");
  QStringList places;
  if (!search.programFolder.isEmpty())
    places << QStringLiteral("the program folder %1").arg(QDir::toNativeSeparators(search.programFolder));
  if (!search.pathFolders.isEmpty()) {
    QStringList folders;
    for (const QString& f : search.pathFolders) folders << QDir::toNativeSeparators(f);
    places << QStringLiteral("the folders on PATH (%1)").arg(folders.join(QDir::listSeparator()));
  }
  return QStringLiteral("%1\nThe assembler %2 (or %2.exe) was not found in %3. Install it there, then assemble "
                        "again.")
      .arg(kNotFound, name, places.isEmpty() ? QStringLiteral("any folder") : places.join(QStringLiteral(" or ")));
}

// The start failure as the user is told it. QProcess reports the reason of a
// failed exec as the system's error text at the end of its message.
QString startFailureText(const QProcess& process, const QString& program) {
  const QString reason = process.errorString();
  if (reason.endsWith(errnoText(ENOENT)))
    return QStringLiteral("%1\n%2 was found but could not be started (a program it needs is missing).")
        .arg(kNotFound, QDir::toNativeSeparators(program));
  if (reason.endsWith(errnoText(ENOMEM))) return QStringLiteral("Not enough memory");
  if (reason.endsWith(errnoText(ENOEXEC))) return QStringLiteral("Exec format error");
  return QStringLiteral("Cannot start %1:\n%2").arg(QDir::toNativeSeparators(program), reason);
}

}  // namespace

Family familyOf(const QString& boardModel) {
  const board::ModelInfo* model = board::findModel(boardModel);
  return model && model->isHC12() ? Family::HC12 : Family::HC11;
}

QString SourceParts::listingPath() const { return QDir(folder).filePath(name + QStringLiteral(".lst")); }

SourceParts splitSource(const QString& text) {
  const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(text)));
  SourceParts parts;
  parts.fullPath = info.absoluteFilePath();
  parts.folder = info.absolutePath();
  // name + extension is always the file name itself: only the last dot splits.
  const QString file = info.fileName();
  const qsizetype dot = file.lastIndexOf(u'.');
  parts.name = dot < 0 ? file : file.left(dot);
  parts.extension = dot < 0 ? QString() : file.mid(dot);
  return parts;
}

QString pathLengthProblem(const QString& path) {
  const qsizetype total = QFile::encodeName(path).size();
  if (total >= kPathMax)
    return QStringLiteral("The path is too long (%1 bytes; this system allows at most %2):\n%3")
        .arg(total)
        .arg(kPathMax - 1)
        .arg(path);
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    const qsizetype n = QFile::encodeName(part).size();
    if (n > kNameMax)
      return QStringLiteral("A name in the path is too long (%1 bytes; this system allows at most %2):\n%3")
          .arg(n)
          .arg(kNameMax)
          .arg(part);
  }
  return QString();
}

QStringList assemblerArguments(Family family, const SourceParts& source, const ListingOptions& options) {
  QStringList args{source.fileName()};
  if (family == Family::HC12) {
    args << QStringLiteral("-L") + source.name;
    return args;
  }
  args << QStringLiteral("-l");
  if (options.crossReference) args << QStringLiteral("cre");
  if (options.symbolTable) args << QStringLiteral("s");
  if (options.cycleCounting) args << QStringLiteral("c");
  return args;
}

AssemblerSearch AssemblerSearch::current() {
  AssemblerSearch s;
  s.programFolder = QCoreApplication::applicationDirPath();
  const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
  for (const QString& dir : path.split(QDir::listSeparator(), Qt::SkipEmptyParts)) s.pathFolders << dir;
  return s;
}

QString findAssembler(Family family, const AssemblerSearch& search) {
  const QString base = family == Family::HC12 ? QStringLiteral("as12") : QStringLiteral("as11");
  const QStringList names{base, base + QStringLiteral(".exe")};
  if (!search.programFolder.isEmpty()) {
    for (const QString& name : names) {
      const QFileInfo f(QDir(search.programFolder).filePath(name));
      if (f.isFile()) return f.absoluteFilePath();
    }
  }
  for (const QString& folder : search.pathFolders) {
    for (const QString& name : names) {
      const QFileInfo f(QDir(folder).filePath(name));
      if (f.isFile() && f.isExecutable()) return f.absoluteFilePath();
    }
  }
  return QString();
}

board::AssembleDialogData assembleDialogData(board::ToolContext& ctx) {
  board::AssembleDialogData data;
  data.history = FileHistory::load(ctx.settings, FileHistory::assembleValue());
  data.path = data.history.isEmpty() ? QString() : data.history.first();
  data.crossReference = ctx.settings.readBool(optionsSection(), crossReferenceValue(), false);
  data.symbolTable = ctx.settings.readBool(optionsSection(), symbolTableValue(), false);
  data.cycleCounting = ctx.settings.readBool(optionsSection(), cycleCountingValue(), false);
  data.browse = FileHistory::browser(ctx.ui, QStringLiteral("Select File"),
                                     QStringLiteral("Assembly Source (*.ASM *.S)|*.asm;*.s|All files (*.*)|*.*"));
  return data;
}

void acceptAssembleDialog(board::ToolContext& ctx, board::AssembleDialogData& data) {
  if (FileHistory::confirm(ctx.settings, FileHistory::assembleValue(), data.path)) {
    data.history = FileHistory::load(ctx.settings, FileHistory::assembleValue());
    data.path = data.history.first();
  }
  ctx.settings.writeBool(optionsSection(), crossReferenceValue(), data.crossReference);
  ctx.settings.writeBool(optionsSection(), symbolTableValue(), data.symbolTable);
  ctx.settings.writeBool(optionsSection(), cycleCountingValue(), data.cycleCounting);
}

AssembleEnd assemble(board::ToolContext& ctx, const QString& boardModel, ListingWindow& window,
                     const AssemblerSearch& search) {
  board::AssembleDialogData data = assembleDialogData(ctx);
  if (!ctx.ui.assembleDialog(data)) return AssembleEnd::Cancelled;
  acceptAssembleDialog(ctx, data);

  auto refuse = [&](const QString& text) {
    ctx.ui.message(text, kError, Buttons::Ok, Icon::None);
    return AssembleEnd::Refused;
  };
  if (data.path.trimmed().isEmpty()) return refuse(QStringLiteral("No source file given."));
  const SourceParts source = splitSource(data.path);
  const QString listing = source.listingPath();
  for (const QString& p : {source.fullPath, listing}) {
    if (const QString problem = pathLengthProblem(p); !problem.isEmpty()) return refuse(problem);
  }
  // The listing would replace the source itself.
  if (sameFile(source.fullPath, listing))
    return refuse(QStringLiteral("%1 is also the name of the listing the assembler writes, which would replace "
                                 "it.\nRename the source file (for example to %2.asm) and assemble it again.")
                      .arg(QDir::toNativeSeparators(source.fullPath), source.name));

  const Family family = familyOf(boardModel);
  const QString program = findAssembler(family, search);
  if (program.isEmpty()) {
    ctx.ui.message(notFoundText(family, search), kError, Buttons::Ok, Icon::None);
    return AssembleEnd::StartFailed;
  }

  QProcess process;
  process.setProgram(program);
  process.setArguments(assemblerArguments(
      family, source, {data.crossReference, data.symbolTable, data.cycleCounting}));
  process.setWorkingDirectory(source.folder);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (family == Family::HC11) {
    // The listing is the assembler's standard output, emptied before it starts.
    QFile file(listing);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return refuse(QStringLiteral("Cannot create %1:\n%2").arg(QDir::toNativeSeparators(listing), file.errorString()));
    file.close();
    process.setStandardOutputFile(listing, QIODevice::Append);
  } else {
    // The assembler writes the listing itself: an old one must not pass for
    // the result of a run that wrote none.
    QFile old(listing);
    if (old.exists() && !old.remove())
      return refuse(
          QStringLiteral("Cannot remove the old listing %1:\n%2").arg(QDir::toNativeSeparators(listing), old.errorString()));
    process.setStandardOutputFile(QProcess::nullDevice());
  }

  process.start();
  if (!process.waitForStarted(-1)) {
    ctx.ui.message(startFailureText(process, program), kError, Buttons::Ok, Icon::None);
    return AssembleEnd::StartFailed;
  }
  // The window keeps painting while the assembler works; closing the main
  // window meanwhile (it sets the cancel flag) stops the assembler.
  ctx.flags.cancelRequested = false;
  board::Waiter::waitUntil(
      [&] { return process.state() == QProcess::NotRunning || ctx.flags.cancelRequested; }, -1, 100);
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(-1);
    return AssembleEnd::Cancelled;
  }

  const bool failed = process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
  QFile file(listing);
  if (!file.open(QIODevice::ReadOnly)) {
    if (failed && !file.exists()) {
      ctx.ui.message(QStringLiteral("%1 and wrote no listing (%2).")
                         .arg(failureNote(process, program), QDir::toNativeSeparators(listing)),
                     kError, Buttons::Ok, Icon::None);
      return AssembleEnd::AssemblerFailed;
    }
    ctx.ui.message(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(listing), file.errorString()),
                   kError, Buttons::Ok, Icon::None);
    return AssembleEnd::ListingUnreadable;
  }
  QString text = QString::fromLocal8Bit(file.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QString caption = QDir::toNativeSeparators(listing);
  if (failed) caption += QStringLiteral(" - ") + failureNote(process, program);
  window.showListing(caption, text);
  return failed ? AssembleEnd::AssemblerFailed : AssembleEnd::Shown;
}

board::Outcome assembleSource(board::ToolContext& ctx, const QString& boardModel, ListingWindow& window) {
  using board::Outcome;
  using board::OutcomeKind;
  using board::ToolStep;
  // The failures have been shown by assemble().
  switch (assemble(ctx, boardModel, window)) {
    case AssembleEnd::Shown: return Outcome::done();
    case AssembleEnd::AssemblerFailed: return Outcome::failure(OutcomeKind::Failed, ToolStep::Assembler, {});
    case AssembleEnd::Cancelled: return Outcome::cancelled(ToolStep::Assembler);
    case AssembleEnd::Refused:
    case AssembleEnd::ListingUnreadable: return Outcome::failure(OutcomeKind::FileProblem, ToolStep::Assembler, {});
    case AssembleEnd::StartFailed: break;
  }
  return Outcome::failure(OutcomeKind::Failed, ToolStep::Assembler, {});
}

}  // namespace assembler
