#include "Options.h"

#include "board/AddressText.h"
#include "board/Models.h"

namespace cli {

const char* const kConfigBitNames[4] = {"EEON", "ROMON", "NOCOP", "NOSEC"};

namespace {

QString modelList() {
  QStringList names;
  for (const board::ModelInfo& m : board::models()) names << m.name;
  return names.join(QStringLiteral(", "));
}

// The model names for the help text, wrapped under its option column.
QString wrappedModelList() {
  QString out, line = QStringLiteral("the board: ");
  for (const board::ModelInfo& m : board::models()) {
    const QString item = m.name + (&m == &board::models().back() ? QString() : QStringLiteral(","));
    if (line.size() + 1 + item.size() > 55) {
      out += line + QStringLiteral("\n                       ");
      line.clear();
    } else if (!line.isEmpty() && !line.endsWith(u' ')) {
      line += u' ';
    }
    line += item;
  }
  return out + line;
}

// The boards on which the user chooses the bus width, as the texts name them.
QString busWidthBoards() {
  QStringList names;
  for (const board::ModelInfo& m : board::models())
    if (m.busWidthChoice) names << m.name;
  return names.join(QStringLiteral(", "));
}

std::optional<int> wholeNumber(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? std::optional<int>(v) : std::nullopt;
}

QString parseSet(const QString& text, QList<ConfigBit>& out) {
  const QStringList items = text.split(u',', Qt::SkipEmptyParts);
  if (items.isEmpty()) return QStringLiteral("--set needs NAME=0|1 items, for example --set EEON=1,NOCOP=0.");
  for (const QString& raw : items) {
    const QString item = raw.trimmed();
    const qsizetype eq = item.indexOf(u'=');
    const QString name = (eq < 0 ? item : item.left(eq)).trimmed().toUpper();
    const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
    int bit = -1;
    for (int i = 0; i < 4; ++i)
      if (name == QLatin1String(kConfigBitNames[i])) bit = i;
    if (bit < 0)
      return QStringLiteral("--set: '%1' is not a CONFIG bit. Use EEON, ROMON, NOCOP or NOSEC.").arg(item);
    if (value != QLatin1String("0") && value != QLatin1String("1"))
      return QStringLiteral("--set: '%1' needs the value 0 or 1 (for example %2=1).").arg(item, name);
    out.append({bit, value == QLatin1String("1")});
  }
  return QString();
}

}  // namespace

QString commandName(Command c) {
  switch (c) {
    case Command::Read: return QStringLiteral("read");
    case Command::Program: return QStringLiteral("program");
    case Command::Config: return QStringLiteral("config");
    case Command::Upload: return QStringLiteral("upload");
    case Command::None: break;
  }
  return QString();
}

ParseResult parseArguments(const QStringList& args) {
  ParseResult r;
  Options& o = r.options;
  QStringList positional;
  auto fail = [&](const QString& e) {
    r.error = e;
    return r;
  };

  for (qsizetype i = 0; i < args.size(); ++i) {
    QString arg = args[i];
    QString inlineValue;
    bool hasInline = false;
    if (arg.startsWith(QLatin1String("--")) && arg.contains(u'=')) {
      const qsizetype eq = arg.indexOf(u'=');
      inlineValue = arg.mid(eq + 1);
      arg = arg.left(eq);
      hasInline = true;
    }
    // The value of an option: "--opt=value" or the next word.
    auto value = [&](QString& out) -> bool {
      if (hasInline) {
        out = inlineValue;
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    auto needValue = [&](QString& out) -> QString {
      if (!value(out)) return QStringLiteral("%1 needs a value.").arg(arg);
      return QString();
    };
    QString v;
    QString e;

    if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
      o.help = true;
    } else if (arg == QLatin1String("--version")) {
      o.version = true;
    } else if (arg == QLatin1String("--port")) {
      if (!(e = needValue(o.port)).isEmpty()) return fail(e);
    } else if (arg == QLatin1String("--board")) {
      if (!(e = needValue(o.board)).isEmpty()) return fail(e);
    } else if (arg == QLatin1String("--baud")) {
      if (!(e = needValue(v)).isEmpty()) return fail(e);
      const auto n = wholeNumber(v);
      if (!n || *n < 50 || *n > 4000000)
        return fail(QStringLiteral("--baud: '%1' is not a usable speed; give bits per second, for example 9600.").arg(v));
      o.baud = *n;
    } else if (arg == QLatin1String("--trace")) {
      if (!(e = needValue(o.trace)).isEmpty()) return fail(e);
    } else if (arg == QLatin1String("--reset-timeout")) {
      if (!(e = needValue(v)).isEmpty()) return fail(e);
      const auto n = wholeNumber(v);
      if (!n || *n < 1 || *n > 86400)
        return fail(QStringLiteral("--reset-timeout: '%1' is not a number of seconds from 1 to 86400.").arg(v));
      o.resetTimeoutSeconds = *n;
    } else if (arg == QLatin1String("-q") || arg == QLatin1String("--quiet")) {
      o.quiet = true;
    } else if (arg == QLatin1String("--dat-folder")) {
      if (!(e = needValue(o.datFolder)).isEmpty()) return fail(e);
    } else if (arg == QLatin1String("--from")) {
      if (!(e = needValue(o.from)).isEmpty()) return fail(e);
    } else if (arg == QLatin1String("--to")) {
      if (!(e = needValue(o.to)).isEmpty()) return fail(e);
    } else if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
      if (!(e = needValue(o.output)).isEmpty()) return fail(e);
    } else if (arg == QLatin1String("--hex")) {
      o.hex = true;
    } else if (arg == QLatin1String("--memory")) {
      if (!(e = needValue(v)).isEmpty()) return fail(e);
      const QString m = v.toLower();
      if (m == QLatin1String("eprom")) o.memory = 1;
      else if (m == QLatin1String("external")) o.memory = 2;
      else if (m == QLatin1String("eeprom")) o.memory = 3;
      else return fail(QStringLiteral("--memory: '%1' is not a memory; use eprom, external or eeprom.").arg(v));
    } else if (arg == QLatin1String("--erase")) {
      o.erase = true;
    } else if (arg == QLatin1String("--no-erase")) {
      o.erase = false;
    } else if (arg == QLatin1String("--bus-width")) {
      if (!(e = needValue(v)).isEmpty()) return fail(e);
      if (v != QLatin1String("8") && v != QLatin1String("16"))
        return fail(QStringLiteral("--bus-width: '%1' is not a bus width; use 8 or 16.").arg(v));
      o.busWidth = v.toInt();
    } else if (arg == QLatin1String("--show")) {
      o.show = true;
    } else if (arg == QLatin1String("--set")) {
      if (!(e = needValue(v)).isEmpty()) return fail(e);
      if (!(e = parseSet(v, o.set)).isEmpty()) return fail(e);
    } else if (arg == QLatin1String("--pace")) {
      if (!(e = needValue(v)).isEmpty()) return fail(e);
      const auto n = wholeNumber(v);
      if (!n || *n < 0)
        return fail(QStringLiteral("--pace: '%1' is not a whole number of milliseconds (0 or more).").arg(v));
      o.paceMs = *n;
    } else if (arg == QLatin1String("--echo")) {
      o.echo = true;
    } else if (arg.startsWith(u'-') && arg.size() > 1) {
      return fail(QStringLiteral("Unknown option '%1'. See corvent-cli --help.").arg(args[i]));
    } else {
      positional << arg;
    }
  }

  if (o.help || o.version) return r;

  if (positional.isEmpty())
    return fail(QStringLiteral("No command given. Use one of: read, program, config, upload (see --help)."));
  const QString cmd = positional.takeFirst();
  if (cmd == QLatin1String("read")) o.command = Command::Read;
  else if (cmd == QLatin1String("program")) o.command = Command::Program;
  else if (cmd == QLatin1String("config")) o.command = Command::Config;
  else if (cmd == QLatin1String("upload")) o.command = Command::Upload;
  else return fail(QStringLiteral("Unknown command '%1'. Use one of: read, program, config, upload.").arg(cmd));

  const bool takesFile = o.command == Command::Program || o.command == Command::Upload;
  if (takesFile) {
    if (positional.isEmpty())
      return fail(QStringLiteral("%1 needs the file to send, for example: %1 app.s19.").arg(cmd));
    o.file = positional.takeFirst();
  }
  if (!positional.isEmpty())
    return fail(QStringLiteral("Unexpected argument '%1' after the %2 command.").arg(positional.first(), cmd));

  if (o.port.isEmpty())
    return fail(QStringLiteral("No port given. Add --port DEVICE (for example /dev/ttyUSB0) or --port COMn."));
  if (o.board.isEmpty() && o.command != Command::Upload)
    return fail(QStringLiteral("No board given. Add --board MODEL, one of: %1.").arg(modelList()));

  // Options that belong to another command are refused rather than ignored:
  // a script that passes them expects them to do something.
  auto refuse = [&](bool given, const char* option, const char* commands) -> bool {
    if (!given) return false;
    r.error = QStringLiteral("%1 is an option of %2, not of %3.").arg(QLatin1String(option), QLatin1String(commands), cmd);
    return true;
  };
  const Command c = o.command;
  if (refuse((!o.from.isEmpty() || !o.to.isEmpty()) && c != Command::Read, "--from/--to", "read") ||
      refuse(!o.output.isEmpty() && c != Command::Read, "-o", "read") ||
      refuse(o.hex && c != Command::Read, "--hex", "read") ||
      refuse(o.memory != 0 && c != Command::Program, "--memory", "program") ||
      refuse(o.erase.has_value() && c != Command::Program, "--erase/--no-erase", "program") ||
      refuse(o.busWidth != 0 && c != Command::Program && c != Command::Read, "--bus-width", "program and read") ||
      refuse((o.show || !o.set.isEmpty()) && c != Command::Config, "--show/--set", "config") ||
      refuse((o.paceMs != 0 || o.echo) && c != Command::Upload, "--pace/--echo", "upload"))
    return r;

  if (c == Command::Read) {
    if (o.from.isEmpty() || o.to.isEmpty())
      return fail(QStringLiteral("read needs --from ADDR and --to ADDR, for example --from 0xE000 --to 0xE0FF."));
    QString error;
    if (!board::readRangeFromTexts(o.from, o.to, &error)) return fail(error);
  }
  if (c == Command::Config && o.set.isEmpty()) o.show = true;  // a bare "config" shows the byte
  return r;
}

QString checkForModel(Options& opt, const board::ModelInfo** model) {
  *model = nullptr;
  if (opt.board.isEmpty()) return QString();  // upload works without a model
  const board::ModelInfo* m = board::findModel(opt.board);
  if (!m) {
    for (const board::ModelInfo& candidate : board::models())
      if (candidate.name.compare(opt.board, Qt::CaseInsensitive) == 0) m = &candidate;
  }
  if (!m) return QStringLiteral("'%1' is not a board model. Use one of: %2.").arg(opt.board, modelList());
  opt.board = m->name;
  *model = m;

  switch (opt.command) {
    case Command::Config:
      if (!m->configure.available())
        return QStringLiteral("%1 has no configuration register to program (config works on the 68HC11 boards only).")
            .arg(m->name);
      break;
    case Command::Read:
      if (!m->read.available()) return QStringLiteral("Memory reading is not available for %1.").arg(m->name);
      break;
    case Command::Program:
      if (m->isHC12()) {
        if (opt.memory != 0)
          return QStringLiteral("%1 is a 68HC12 board: its Flash and EEPROM are chosen by address, so --memory is "
                                "not taken. Leave it out.")
              .arg(m->name);
      } else {
        if (opt.memory == 0)
          return QStringLiteral("%1 is a 68HC11 board: say which memory to program with --memory eprom, external or "
                                "eeprom (a guess could write the wrong memory).")
              .arg(m->name);
        if (opt.memory == 1 && !m->programEprom.available())
          return QStringLiteral("%1 has no on-chip EPROM. Use --memory external or --memory eeprom.").arg(m->name);
        if (opt.erase.has_value())
          return QStringLiteral("--erase/--no-erase apply to the Flash of the 68HC12 utility boards; %1 is not one.")
              .arg(m->name);
      }
      break;
    case Command::Upload:
    case Command::None:
      break;
  }
  if (opt.busWidth != 0 && !m->busWidthChoice) {
    // A board whose bus is fixed takes its own width.
    if (opt.busWidth != m->fixedBusWidth)
      return QStringLiteral(
                 "--bus-width is chosen only on boards with the bus-width switch (%2); %1 does not take "
                 "it.")
          .arg(m->name, busWidthBoards());
  }
  return QString();
}

quint8 configByteAfterSet(quint8 current, const QList<ConfigBit>& set) {
  quint8 b = current & 0x0F;
  for (const ConfigBit& s : set) {
    if (s.value) b |= quint8(1u << s.bit);
    else b &= quint8(~(1u << s.bit));
  }
  return b;
}

QString helpText() {
  return QStringLiteral(
             "Usage: corvent-cli --port DEVICE|COMn --board MODEL [options] COMMAND ...\n"
             "\n"
             "Reads, programs and configures 68HC11/68HC12 evaluation boards, and sends\n"
             "text files to their monitor, without a window.\n"
             "\n"
             "Commands:\n"
             "  read --from ADDR --to ADDR [-o FILE.s19] [--hex]\n"
             "        Read target memory (whole 256-byte pages). Hex dump to standard\n"
             "        output, or an S-record file with -o (--hex: the dump as well).\n"
             "        ADDR: decimal, or hexadecimal after 0x (0xE000).\n"
             "  program FILE.s19 [--memory eprom|external|eeprom] [--erase|--no-erase]\n"
             "                   [--bus-width 8|16]\n"
             "        Program an S-record file and verify every block. --memory is\n"
             "        required on 68HC11 boards and not taken on 68HC12 boards.\n"
             "        --erase erases the Flash first (68HC12 utility boards; default no).\n"
             "  config [--show] [--set EEON=1,ROMON=0,NOCOP=1,NOSEC=1]\n"
             "        Read (and with --set write) an HC11's CONFIG register. --set takes\n"
             "        register bits: NOCOP=1 disables the watchdog, NOSEC=1 disables\n"
             "        security. Bits not named keep their value; bits 4-7 are written 0.\n"
             "        Without --set nothing is written.\n"
             "  upload FILE [--pace MS] [--echo]\n"
             "        Send a text file to the board's monitor line by line, waiting MS\n"
             "        milliseconds before each line and, with --echo, for one reply\n"
             "        character after it. --board is optional here.\n"
             "\n"
             "Options:\n"
             "  --port DEVICE|COMn   serial device (/dev/ttyUSB0) or port number COMn\n"
             "  --board MODEL        %1\n"
             "  --baud N             line speed for upload and after a tool (default 9600)\n"
             "  --trace FILE         write the byte log of the session (time, direction,\n"
             "                       baud, hex and text)\n"
             "  --reset-timeout S    how long to wait for the board to be reset (default 60)\n"
             "  --bus-width 8|16     external bus of an %2 board (default 8)\n"
             "  --dat-folder DIR     folder of the loader images (default: DAT beside\n"
             "                       this program)\n"
             "  -q, --quiet          no progress, instructions or completion notes\n"
             "  -h, --help           this text\n"
             "      --version        program version\n"
             "\n"
             "Instructions for the board (jumpers, RESET) are printed to standard error;\n"
             "the command then waits for the board. Progress goes to standard error.\n"
             "The window program's settings are neither read nor written.\n"
             "\n"
             "Exit status:\n"
             "  0    success\n"
             "  1    failed for another reason (see the message)\n"
             "  2    usage error: bad command line, or a command the board does not have\n"
             "  3    file error: input, output, trace or loader image file\n"
             "  4    port error: the port could not be opened or was lost\n"
             "  5    board time-out: no reset seen, or no answer in time\n"
             "  6    verify failure: the board did not confirm programmed data\n"
             "  7    board error: the board answered, but not as expected\n"
             "  130  interrupted (Ctrl-C)\n")
      .arg(wrappedModelList(), busWidthBoards());
}

}  // namespace cli
