#pragma once
// The command line of corvent-cli: global options (port, board, speed,
// trace, reset time-out) and one command with its own options. Parsing only
// checks the words themselves; what depends on the board model (memory
// choice, bus width, which tools exist) is checked by checkForModel().

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace board {
struct ModelInfo;
}

namespace cli {

enum class Command { None, Read, Program, Config, Upload };

// One --set item: a CONFIG register bit and the value it gets.
struct ConfigBit {
  int bit = 0;     // 0 EEON, 1 ROMON, 2 NOCOP, 3 NOSEC
  bool value = false;
};

struct Options {
  bool help = false;
  bool version = false;

  QString port;           // device path or COMn
  QString board;          // model name as typed (canonical name after checkForModel)
  int baud = 9600;
  QString trace;
  int resetTimeoutSeconds = 60;
  bool quiet = false;
  QString datFolder;      // empty: DAT beside the executable

  Command command = Command::None;

  // read
  QString from, to;
  QString output;         // -o: S-record file
  bool hex = false;       // hex dump to stdout even with -o

  // program (and the bus width of read on a board that asks for it)
  QString file;           // program / upload
  int memory = 0;         // 0 not given, 1 eprom, 2 external, 3 eeprom
  std::optional<bool> erase;
  int busWidth = 0;       // 0 not given, 8 or 16

  // config
  bool show = false;
  QList<ConfigBit> set;

  // upload
  int paceMs = 0;
  bool echo = false;
};

struct ParseResult {
  Options options;
  QString error;  // empty when the line is usable
};

// args without the program name.
ParseResult parseArguments(const QStringList& args);

// Checks the options that depend on the model and replaces opt.board by the
// model's exact name (a name typed in another letter case is accepted).
// Returns an error text, empty when the options fit the model.
QString checkForModel(Options& opt, const board::ModelInfo** model);

// The byte a config --set writes: the bits named take their values, the
// other low bits keep those of `current`, bits 4 to 7 are 0.
quint8 configByteAfterSet(quint8 current, const QList<ConfigBit>& set);

QString commandName(Command c);
QString helpText();

// Names of the four CONFIG bits, bit 0 first.
extern const char* const kConfigBitNames[4];

}  // namespace cli
