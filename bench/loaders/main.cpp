// Each board tool on one model of each HC11 loader group and on the two A4
// boards, with the loader images of the DAT folder beside this program, on a
// paced virtual board at the line rate: once with the chip on the simulator
// running the images (--cpu), once on the protocol model that plays the same
// exchanges. Prints the seconds each run takes, from the tool's call to its
// return (download included), and the ratio chip / protocol model.
//
//   bench_loaders [model...]    (default CALDOR FARNLEY ELSWICK HALVERN ISTOWE ISTOWE/16)
//
// ISTOWE/16 is ISTOWE with its bus switch and the tool's choice at 16 bits.

#include "board/ConfigureProcessor.h"
#include "board/Interaction.h"
#include "board/Link.h"
#include "board/MemoryImage.h"
#include "board/Models.h"
#include "board/ProgramMemory.h"
#include "board/ReadMemory.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"
#include "sim/boardsim/VirtualBoard.h"
#include "tests/support/SRecordFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// The user: OK to every dialog with the values set here.
class BenchUser : public board::UserInteraction {
 public:
  QString file;
  int target = board::kExternalMemory;
  QStringList texts;
  board::Answer message(const QString& text, const QString&, board::Buttons, board::Icon) override {
    texts << text;
    return board::Answer::Ok;
  }
  std::optional<QString> chooseFile(const board::FileRequest&) override { return std::nullopt; }
  bool configDialog(board::ConfigDialogData&) override { return true; }
  bool readRangeDialog(board::ReadRangeData& d) override {
    d.startText = QStringLiteral("0x8000");
    d.endText = QStringLiteral("0x83FF");
    d.saveAsFile = false;
    d.viewInMemoryWindow = false;
    return true;
  }
  bool programDialog(board::ProgramDialogData& d) override {
    d.fileName = file;
    d.target = target;
    return true;
  }
};

// Presses RESET when the download waits for it.
class BenchWindow : public board::MessageWindow {
 public:
  std::function<void()> onDownload;
  int choice = 0;  // the bus width chosen in the list window
  void setChoices(const QStringList&, int) override {}
  int selectedChoice() const override { return choice; }
  void setText(const QString&) override {}
  void setCaption(const QString& c) override { caption_ = c; }
  void showWindow() override {
    shown_ = true;
    if (caption_ == QLatin1String("Sending Bootloader Code") && onDownload) onDownload();
  }
  void hideWindow() override { shown_ = false; }
  bool isShown() const override { return shown_; }

 private:
  QString caption_;
  bool shown_ = false;
};

enum class Tool { Configure, Read, External, Eeprom, Eprom };
const char* toolName(Tool t, bool a4) {
  switch (t) {
    case Tool::Configure: return "configure";
    case Tool::Read: return "read 1 KiB";
    case Tool::External: return a4 ? "program ext. 1 KiB, 2 pages" : "program external 1 KiB";
    case Tool::Eeprom: return "program EEPROM 512 B";
    case Tool::Eprom: return "program EPROM 1 KiB";
  }
  return "";
}
const char* role(Tool t) {
  switch (t) {
    case Tool::Configure: return "config";
    case Tool::Read: return "read";
    case Tool::External: return "program-ext";
    case Tool::Eeprom: return "program-eeprom";
    case Tool::Eprom: return "program-eprom";
  }
  return "";
}

// Records of 32 bytes of a pattern over [from, from + size) for each start
// address (S2 above 0xFFFF), size a multiple of 32.
QString writeFile(const QString& path, std::initializer_list<quint32> starts, int size) {
  std::vector<testsupport::SRecordChunk> chunks;
  for (quint32 from : starts) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = char((from + i) * 7 + 1);
    chunks.push_back({from, data});
  }
  return testsupport::writeSRecords(path, chunks, 32);
}

// Seconds the tool took, or a negative value when it failed.
double runTool(const char* model, int busWidth, Tool tool, bool cpu, const QTemporaryDir& home) {
  const bool a4 = std::strcmp(model, "HALVERN") == 0 || std::strcmp(model, "ISTOWE") == 0;
  boardsim::Options o;
  o.board = model;
  o.pace = true;
  o.cpu = cpu;
  o.busWidth = busWidth;
  if (const char* lf = std::getenv("BENCH_LOG")) o.logFile = std::string(lf) + "." + role(tool) + (cpu ? ".chip" : ".protocol");
  if (!cpu && !a4) o.loaderRole = role(tool);
  boardsim::VirtualBoard vb(o);
  std::string error;
  if (!vb.start(&error)) {
    std::fprintf(stderr, "bench_loaders: %s\n", error.c_str());
    return -1;
  }
  comm::SerialPort port;
  port.setBaudRate(9600);
  if (port.open(QString::fromStdString(vb.slavePath())) < 1) return -1;

  BenchUser user;
  BenchWindow mesForm, mesForm2, statusForm;
  mesForm.onDownload = mesForm2.onDownload = [&] { vb.pressReset(boardsim::ResetMode::Bootstrap); };
  mesForm2.choice = busWidth == 16 ? 1 : 0;
  board::MemorySettings settings;
  board::Waiter waiter;
  board::CancelFlags flags;
  board::MemoryImage image;
  board::ToolContext ctx{port, user, mesForm, mesForm2, statusForm, settings, waiter, flags, &image,
                         QCoreApplication::applicationDirPath() + QStringLiteral("/DAT")};
  const QString m = QString::fromLatin1(model);
  const QString file = home.filePath(QStringLiteral("bench.s19"));
  QElapsedTimer clock;
  clock.start();
  board::Outcome rc = board::Outcome::cancelled();
  switch (tool) {
    case Tool::Configure: rc = board::configureProcessor(ctx, m); break;
    case Tool::Read: rc = board::readMemory(ctx, m); break;
    case Tool::External:
      user.file = a4 ? writeFile(file, {0x008000, 0x018000}, 512) : writeFile(file, {0x8000}, 1024);
      user.target = board::kExternalMemory;
      rc = board::programMemory(ctx, m);
      break;
    case Tool::Eeprom:
      user.file = writeFile(file, {a4 ? 0x1000u : 0xB600u}, 512);
      user.target = a4 ? board::kExternalMemory : board::kInternalEeprom;  // HC12: one choice
      rc = board::programMemory(ctx, m);
      break;
    case Tool::Eprom:
      user.file = writeFile(file, {0xD000}, 1024);
      user.target = board::kOnChipEprom;
      rc = board::programMemory(ctx, m);
      break;
  }
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  // Configure ends silently; the others end with their completion message.
  const bool ok = tool == Tool::Configure ? rc.ok() && user.texts.isEmpty()
                  : tool == Tool::Read    ? rc.ok()
                                       : user.texts.size() == 1 && user.texts[0].contains(QLatin1String("verified OK"));
  if (!ok) {
    std::fprintf(stderr, "bench_loaders: %s %s on the %s board failed: %s\n", model, toolName(tool, a4),
                 cpu ? "chip" : "protocol", qPrintable(user.texts.join(QStringLiteral(" | "))));
    return -1;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList models;
  for (int i = 1; i < argc; ++i) models << QString::fromLocal8Bit(argv[i]);
  if (models.isEmpty())
    models = {QStringLiteral("CALDOR"), QStringLiteral("FARNLEY"), QStringLiteral("ELSWICK"),
              QStringLiteral("HALVERN"), QStringLiteral("ISTOWE"), QStringLiteral("ISTOWE/16")};
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());

  std::printf("Board tools with the DAT loader images, paced boards; seconds from the call to the return\n");
  std::printf("%-9s %-28s %9s %9s %7s\n", "model", "tool", "chip", "protocol", "ratio");
  for (const QString& entry : models) {
    const QString name = entry.section(QLatin1Char('/'), 0, 0);
    const int busWidth = entry.endsWith(QLatin1String("/16")) ? 16 : 8;
    const board::ModelInfo* info = board::findModel(name);
    const bool a4 = info && (info->group == board::LoaderGroup::HC12A4 || info->group == board::LoaderGroup::HC12A4Bus);
    if (!info || (!info->isHC11() && !a4)) {
      std::fprintf(stderr, "bench_loaders: %s has no chip model (HC11 models, HALVERN, ISTOWE)\n", qPrintable(name));
      return 2;
    }
    const QByteArray model = name.toLatin1();
    for (Tool t : {Tool::Configure, Tool::Read, Tool::External, Tool::Eeprom, Tool::Eprom}) {
      if (a4 && (t == Tool::Configure || t == Tool::Eprom)) continue;
      if (!a4 && t == Tool::Eprom && !info->programEprom.available()) continue;
      const double chip = runTool(model.constData(), busWidth, t, true, home);
      const double protocol = runTool(model.constData(), busWidth, t, false, home);
      if (chip < 0 || protocol < 0) return 1;
      std::printf("%-9s %-28s %9.2f %9.2f %7.2f\n", qPrintable(entry), toolName(t, a4), chip, protocol, chip / protocol);
      std::fflush(stdout);
    }
  }
  return 0;
}
