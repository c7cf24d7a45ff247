// corvent-cli: read, program and configure 68HC11/68HC12 boards and upload
// text files to them from the command line, with the window program's tools.
#include "Commands.h"
#include "Console.h"
#include "ExitCodes.h"
#include "Options.h"

#include "CorventVersion.h"
#include "comm/LocalFile.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("corvent-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(CORVENT_VERSION));

  // A file that stops reading our output (a FIFO's reader, a closed pipe)
  // is a write error to report, not a reason to die without a word.
  std::signal(SIGPIPE, SIG_IGN);

  // The arguments as the system gave them: QCoreApplication::arguments()
  // turns bytes that are not UTF-8 into U+FFFD, which names no file.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << comm::decodeLocalBytes(argv[i]);
  cli::ParseResult parsed = cli::parseArguments(args);
  cli::Options& opt = parsed.options;
  if (opt.help) {
    std::fputs(cli::helpText().toLocal8Bit().constData(), stdout);
    return cli::kExitOk;
  }
  if (opt.version) {
    std::printf("corvent-cli %s\n", CORVENT_VERSION);
    return cli::kExitOk;
  }
  cli::Console con(opt.quiet, isatty(STDERR_FILENO) != 0);
  if (!parsed.error.isEmpty()) {
    con.error(parsed.error, QStringLiteral("Run corvent-cli --help for the commands and options."));
    return cli::kExitUsage;
  }
  return cli::runCommand(opt, con);
}
