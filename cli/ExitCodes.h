#pragma once
// Exit status of corvent-cli. Scripts test these, so the numbers never change;
// the --help text lists them.

namespace cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,       // anything not covered below
  kExitUsage = 2,        // bad command line, or a command the board does not have
  kExitFile = 3,         // input, output, loader image or trace file
  kExitPort = 4,         // the serial port could not be opened or was lost
  kExitTimeout = 5,      // no board reset, or no answer from the board in time
  kExitVerify = 6,       // programmed data not confirmed by the board
  kExitBoard = 7,        // the board answered, but not as expected
  kExitInterrupted = 130 // stopped by Ctrl-C / SIGTERM
};

}  // namespace cli
