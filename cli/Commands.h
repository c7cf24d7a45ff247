#pragma once
// One run of corvent-cli: checks the options against the board model and the
// files, opens the port (with its trace), runs the board tool or the upload
// with the command line's answers, and gives the exit status.

#include "Options.h"

namespace cli {

class Console;

int runCommand(Options& opt, Console& con);

// The device --port names: a path as given, or for COMn the device the port
// map knows (environment override, map entry, or the n-th serial device
// present), without writing the map. Empty with an error text when none.
QString resolvePortDevice(const QString& port, int* portNumber, QString* error);

}  // namespace cli
