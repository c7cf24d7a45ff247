#include "ProgramMemory.h"

#include "board/Boardfunctions.h"
#include "board/FileHistory.h"
#include "board/Hexlib.h"
#include "board/Interaction.h"
#include "board/LoaderDownload.h"
#include "board/MemoryImage.h"
#include "board/Models.h"
#include "board/SettingsStore.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/LinkPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace board {
namespace {

const QString kPrompt =
    QStringLiteral("Enter the file to be programed.  This file must be in Motorola hex record format");
const QString kBrowseCaption = QStringLiteral("Select File");
const QString kBrowseFilter = QStringLiteral(
    "Hex files (*.hex *.s19 *.mot)|*.HEX;*.S19;*.MOT|Text files (*.txt)|*.TXT|All Files (*.*)|*.*");
const QString kNotAvailable = QStringLiteral("Memory Programming not available for this part");
const QString kNoData = QStringLiteral("The file holds no data to program.");
const QString kHc11Failure = QStringLiteral(" Bad Checksum.  Programing Failed.");
const QString kDoneCaption = QStringLiteral(" DONE");
const QString kErrorCaption = QStringLiteral(" ERROR");

// --- what differs between the HC12 boards ----------------------------------

enum class Erase {
  NoQuestion,    // the A4 bootloader boards: never asked
  NotAvailable,  // asked, but the utilities define no erase command
  Arrays,        // one command per Flash array touched (0x1000 and/or 0x8000)
  AllFlash,      // one command with the words 0x0000 and 0x4000 erases all Flash
};

struct Hc12Board {
  const char* name;
  quint32 eepromFirst, eepromLast;  // EEPROM window of a block's image address
  bool pagedFlash;                  // Flash frames carry the page word
  quint16 eepromAddressOffset;      // added to the address of an EEPROM frame
  Erase erase;
  const char* failureText;
  const char* doneText;
};

const char* const kHc12Done =
    "Programing complete and verified OK\n\nIf finished programming, remove VPP_EN to protect the micro";

const Hc12Board kHc12Boards[] = {
    {"HALVERN", 0x1000, 0x1FFF, true, 0, Erase::NoQuestion,
     " Bad Checksum.\n  Verify U7_SELECT Jumper 10 is installed.",
     "Programing complete and verified OK\n\nIf finished programming, remove MODA and U7_SELCT 10 to return "
     "to run mode and protect EEPROM"},
    {"ISTOWE", 0x1000, 0x1FFF, true, 0, Erase::NoQuestion, " Bad Checksum.\n  Verify ROM_SEL Jumper 10 is installed.",
     "Programing complete and verified OK\n\nIf finished programming, return MODE SWITCHES to normal mode (off)"},
    {"JARLOW", 0x0D00, 0x0FFF, false, 0, Erase::NotAvailable, " Bad Checksum", kHc12Done},
    {"KELMARSH", 0x0C00, 0x0FFF, false, 0, Erase::Arrays, " Bad Checksum", kHc12Done},
    {"LORVANE", 0x0C00, 0x0FFF, false, 0, Erase::Arrays, " Bad Checksum", kHc12Done},
    {"MARNOCK", 0x0800, 0x0FFF, true, 0, Erase::AllFlash, " Bad Checksum", kHc12Done},
    {"NEVARD", 0x0000, 0x0FFF, true, 0x4000, Erase::AllFlash, " Bad Checksum", kHc12Done},
};

const Hc12Board* hc12Board(const QString& model) {
  for (const Hc12Board& b : kHc12Boards)
    if (model == QLatin1String(b.name)) return &b;
  return nullptr;
}

// Completion texts of the HC11 boards, by path.
QString hc11WalkDone(const ModelInfo& m) {
  if (m.group == LoaderGroup::HC711E)
    return QStringLiteral(
        "Code memory programing complete and verified OK\n\nIf you are finished programming, return the Mode "
        "Switches to normal (default ALL OFF)");
  if (m.programGroup == QLatin1String("HC11A"))
    return QStringLiteral(
        "Programing complete and verified OK\n\nIf finished programming, remove JP1 and JP2 to return to run mode.");
  return QStringLiteral(
      "Programing complete and verified OK\n\nIf finished programming, remove MODA and MODB to return to run mode "
      "and WRITE_EN to protect memory.");
}

QString hc11EepromDone(const ModelInfo& m) {
  const QString head = QStringLiteral("HC11 EEPROM programing complete and verified OK\n\n");
  if (m.group == LoaderGroup::HC711E)
    return head + QStringLiteral("If you are finished programming, return the Mode Switches to normal (default ALL OFF)");
  if (m.programGroup == QLatin1String("HC11A"))
    return head + QStringLiteral("If you are finished programming, remove JP1 and JP2 to return to run mode.");
  return head + QStringLiteral("If you are finished programming, remove MODA and MODB to return to run mode.");
}

// The highest image address a board's frames can name: 16 bits, or page and
// 16-bit address on the boards whose Flash frames carry the page.
quint32 addressLimit(const ModelInfo& m) {
  const Hc12Board* b = m.isHC12() ? hc12Board(m.name) : nullptr;
  return (b && b->pagedFlash) ? 0xFFFFFF : 0xFFFF;
}

// Lets pending paint work through, but no input: a click on Cancel stays
// queued until a later wait.
void repaintOnly() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// --- the steps ---------------------------------------------------------------

// HC11 internal EEPROM: bulk erase, then all 512 bytes one at a time, each
// answered with the byte read back.
Outcome internalEeprom(Link& link, const ModelInfo& m, const MemoryImage& image) {
  ToolContext& c = link.context();
  if (Outcome o = startTargetProgram(link, m, m.programEeprom); !o.ok()) return o;
  c.port.clearInput();
  link.sendWord(0xB603);
  if (Outcome o = link.receiveByte(QStringLiteral("Bulk Erase command return byte"), ToolStep::InternalEeprom); !o.ok())
    return o;

  c.mesForm.setCaption(QStringLiteral("Programming HC11 EEPROM"));
  c.mesForm.setText(QStringLiteral(" Programming addresses: 0xB600 - 0xB7FF.\n This will take about 30 seconds.."));
  c.mesForm.showWindow();
  c.mesForm.enterPhase(Phase::Programming);
  link.sendWord(0xB602);
  c.waiter.waitFor10(2);

  constexpr quint32 kFirst = 0xB600, kLast = 0xB7FF, kCount = kLast - kFirst + 1;
  c.mesForm.setProgress(0, kCount);
  QElapsedTimer sinceRepaint;
  sinceRepaint.start();
  for (quint32 a = kFirst; a <= kLast; ++a) {
    const quint8 value = image.at(a);
    link.sendByte(value);
    if (Outcome o = link.receiveByte(QString(), ToolStep::InternalEeprom); !o.ok()) return o.at(a);
    if (link.lastByte() != value)
      return link.fail(
          Outcome::failure(OutcomeKind::VerifyFailed, ToolStep::InternalEeprom,
                           {QStringLiteral("Data read/verify failed.\nMake sure the EEON configuration bit is Enabled"),
                            kErrorCaption})
              .at(a)
              .withByte(link.lastByte()));
    // The loop handles no input (Cancel has no effect here); the window is
    // only repainted now and then so that the progress shows.
    if (sinceRepaint.elapsed() >= 50 || a == kLast) {
      c.mesForm.setProgress(a - kFirst + 1, kCount);
      repaintOnly();
      sinceRepaint.restart();
    }
  }
  c.ui.message(hc11EepromDone(m), kDoneCaption, Buttons::Ok, Icon::None);
  return Outcome::done();
}

Outcome onChipEprom(Link& link, const ModelInfo& m, MemoryImage& image) {
  ToolContext& c = link.context();
  if (Outcome o = startTargetProgram(link, m, m.programEprom); !o.ok()) return o;
  if (Outcome o = link.receiveByte(QStringLiteral("Config Status Byte"), ToolStep::EpromStatus); !o.ok()) return o;
  if (link.lastByte() == 1)
    return link.fail(
        Outcome::failure(
            OutcomeKind::BoardRefused, ToolStep::EpromStatus,
            {QStringLiteral(" ROMON bit is disabled.  Select Config and enable the ROMON bit."), kErrorCaption})
            .withByte(link.lastByte()));
  if (link.lastByte() == 2) c.ui.warning({QStringLiteral(" WARNING: Device is NOT Blank"), QStringLiteral(" WARNING")});
  if (Outcome o = programBlocks(link, m, image); !o.ok()) return o;
  c.ui.message(hc11WalkDone(m), kDoneCaption, Buttons::Ok, Icon::None);
  return Outcome::done();
}

Outcome externalMemory(Link& link, const ModelInfo& m, MemoryImage& image) {
  ToolContext& c = link.context();
  if (Outcome o = startTargetProgram(link, m, m.programExternal); !o.ok()) return o;
  if (Outcome o = programBlocks(link, m, image); !o.ok()) return o;
  c.ui.message(hc11WalkDone(m), kDoneCaption, Buttons::Ok, Icon::None);
  return Outcome::done();
}

// One erase command of the resident utilities; Done when the target answered 0xA5.
Outcome eraseFlash(Link& link, std::initializer_list<quint16> words) {
  link.sendByte(0x33);
  for (quint16 w : words) link.sendWord(w);
  if (Outcome o = link.receiveByte(QStringLiteral("Erase byte"), ToolStep::FlashErase); !o.ok()) return o;
  if (link.lastByte() == 0xA5) return Outcome::done();
  return link.fail(Outcome::failure(OutcomeKind::BoardRefused, ToolStep::FlashErase,
                                    {QStringLiteral("Cannot Erase Flash EEPROM."), kErrorCaption})
                       .withByte(link.lastByte()));
}

Outcome hc12Program(Link& link, const ModelInfo& m, const Hc12Board& b, MemoryImage& image) {
  ToolContext& c = link.context();
  if (Outcome o = startTargetProgram(link, m, m.programExternal); !o.ok()) return o;
  if (b.erase != Erase::NoQuestion && c.ui.askEraseFirst()) {
    switch (b.erase) {
      case Erase::NoQuestion:
        break;
      case Erase::NotAvailable:
        // The utilities of this board have no erase command: say so and program.
        c.ui.warning({QStringLiteral("Erasing memory is not available for this part.\n"
                                     "The file is programmed without erasing first."),
                      QString(), Icon::Information});
        break;
      case Erase::Arrays:
        if (image.rangeStart < 0x8000)
          if (Outcome o = eraseFlash(link, {0x1000}); !o.ok()) return o;
        if (image.rangeEnd > 0x7FFF)
          if (Outcome o = eraseFlash(link, {0x8000}); !o.ok()) return o;
        break;
      case Erase::AllFlash:
        if (Outcome o = eraseFlash(link, {0x0000, 0x4000}); !o.ok()) return o;
        break;
    }
  }
  if (Outcome o = programBlocks(link, m, image); !o.ok()) return o;
  c.ui.message(QString::fromLatin1(b.doneText), kDoneCaption, Buttons::Ok, Icon::None);
  return Outcome::done();
}

}  // namespace

Outcome programBlocks(Link& link, const ModelInfo& m, MemoryImage& image) {
  ToolContext& c = link.context();
  const Hc12Board* hc12 = m.isHC12() ? hc12Board(m.name) : nullptr;
  const quint32 first = image.rangeStart, last = image.rangeEnd;

  c.mesForm.setCaption(QString::asprintf("Programming Address Range: %06X - %06X ", first, last));
  c.mesForm.setText(QString());
  c.mesForm.showWindow();
  c.mesForm.enterPhase(Phase::Programming);
  const QString failureText = hc12 ? QString::fromLatin1(hc12->failureText) : kHc11Failure;
  c.flags.cancelRequested = false;

  // Progress counts the blocks that will really go out.
  qint64 toSend = 0;
  for (quint32 a = first; a <= last; a += MemoryImage::BlockSize)
    if (!image.isBlank(a)) ++toSend;
  qint64 sent = 0;
  c.mesForm.setProgress(0, toSend * MemoryImage::BlockSize);

  for (quint32 block = first;; block += MemoryImage::BlockSize) {
    image.blockStart = block;
    image.curAddress = block;
    // A blank block costs only this scan. Its label is not set either: the
    // window is painted only while a frame leaves, so it could never be seen.
    if (!image.isBlank(block)) {
      c.mesForm.setText(QString::asprintf("Programming Block:  %06X", block));
      quint8 sum = image.sum(block);
      quint16 address = quint16(block & 0xFFFF);
      if (hc12) {
        const quint8 page = quint8(block >> 16);
        if (block >= hc12->eepromFirst && block <= hc12->eepromLast) {
          link.sendByte(0x32);
          address = quint16(address + hc12->eepromAddressOffset);
        } else {
          link.sendByte(0x30);
          if (hc12->pagedFlash) {
            link.sendWord(page);
            sum = quint8(sum + page);  // the page word's high byte is 0
          }
        }
      }
      sum = quint8(sum + (address >> 8) + (address & 0xFF));
      link.sendWord(address);
      // The range ends at most at 0xFFFFFF, so the whole block lies in the image.
      link.sendBytes(image.constData() + block, int(MemoryImage::BlockSize));
      // Cancel and repaints are handled while the frame leaves; the answer is
      // read as soon as it has.
      link.waitUntilSent();
      if (Outcome o = link.receiveByte(QStringLiteral("Checksum"), ToolStep::Block); !o.ok()) return o.at(block);
      if (link.lastByte() != quint8(~sum))
        return link.fail(
            Outcome::failure(OutcomeKind::VerifyFailed, ToolStep::Block, {failureText, QStringLiteral("ERROR")})
                .at(block)
                .withByte(link.lastByte()));
      ++sent;
      c.mesForm.setProgress(sent * MemoryImage::BlockSize, toSend * MemoryImage::BlockSize);
      if (c.flags.cancelRequested) return Outcome::cancelled(ToolStep::Block);
    }
    image.curAddress = block + MemoryImage::BlockSize;
    if (block + MemoryImage::BlockSize - 1 >= last) break;
  }
  return Outcome::done();
}

Outcome selectProgramFile(ToolContext& ctx, const QString& boardModel, MemoryImage& image, int* target) {
  const ModelInfo* m = findModel(boardModel);
  if (!m)
    return report(ctx.ui, Outcome::failure(OutcomeKind::NotSupported, ToolStep::None,
                                           {kNotAvailable, QString(), Icon::Information}));
  ProgramDialogData data;
  data.epromEnabled = m->isHC11() && m->programEprom.available();
  data.externalEnabled = m->isHC11();
  data.internalEnabled = m->isHC11() && m->programEeprom.available();

  // The group's last choice. The HC12 boards always program "external".
  int stored = kExternalMemory;
  if (m->isHC11()) stored = ctx.settings.readInteger(programChoiceSection(), m->programGroup, kOnChipEprom);
  int preselected = stored == kOnChipEprom ? kOnChipEprom : stored == kExternalMemory ? kExternalMemory
                                                                                       : kInternalEeprom;
  // A stored choice the model does not offer (the on-chip EPROM of an A-series
  // board, the default there) checks external memory instead.
  if (preselected == kOnChipEprom && !data.epromEnabled) preselected = kExternalMemory;

  data.browse = [&ctx](const QString& current) -> std::optional<QString> {
    FileRequest request;
    request.caption = kBrowseCaption;
    request.filter = kBrowseFilter;
    request.initialFolder = FileHistory::initialFolder(current);
    const std::optional<QString> chosen = ctx.ui.chooseFile(request);
    if (!chosen || !QFileInfo(*chosen).isFile()) return std::nullopt;
    return QFileInfo(*chosen).absoluteFilePath();
  };

  for (;;) {
    data.prompt = kPrompt;
    data.target = preselected;
    data.history = FileHistory::load(ctx.settings, FileHistory::programValue());
    data.fileName = data.history.value(0);
    if (!ctx.ui.programDialog(data)) return Outcome::cancelled(ToolStep::ProgramFile);
    // OK: an existing file moves to the top of the history. A missing one is
    // reported by the load below, and the dialog comes back.
    FileHistory::confirm(ctx.settings, FileHistory::programValue(), data.fileName);

    image.clear();
    if (!loadSRecordFile(data.fileName, boardModel, image, ctx.ui).ok()) continue;
    if (!image.hasRange()) {
      report(ctx.ui,
             Outcome::failure(OutcomeKind::FileProblem, ToolStep::ProgramFile, {kNoData, QStringLiteral("ERROR")})
                 .inFile(data.fileName));
      continue;
    }
    // Frames carry 16 bits of address (and the page on paged boards): data
    // beyond that would be programmed at a wrapped-around address.
    const quint32 limit = addressLimit(*m);
    if (image.rangeEnd > limit) {
      report(ctx.ui,
             Outcome::failure(OutcomeKind::FileProblem, ToolStep::ProgramFile,
                              {QStringLiteral("The file holds data above 0x%1, which this board cannot address.")
                                   .arg(QString::number(limit, 16).toUpper()),
                               QStringLiteral("ERROR")})
                 .inFile(data.fileName));
      continue;
    }

    int chosen = data.target;
    const bool offered = (chosen == kOnChipEprom && data.epromEnabled) ||
                         (chosen == kExternalMemory && data.externalEnabled) ||
                         (chosen == kInternalEeprom && data.internalEnabled);
    if (!offered) chosen = m->isHC12() ? kExternalMemory : preselected;
    ctx.settings.writeInteger(programChoiceSection(), m->programGroup, chosen);

    image.rangeStart &= 0xFFFF00u;
    image.rangeEnd |= 0xFFu;
    image.blockStart = image.curAddress = image.rangeStart;
    *target = chosen;
    return Outcome::done();
  }
}

Outcome programMemory(ToolContext& ctx, const QString& boardModel) {
  std::unique_ptr<MemoryImage> ownImage;
  if (!ctx.image) ownImage = std::make_unique<MemoryImage>();
  MemoryImage& image = ctx.image ? *ctx.image : *ownImage;

  int target = 0;
  if (Outcome o = selectProgramFile(ctx, boardModel, image, &target); !o.ok()) return o;
  const ModelInfo& m = *findModel(boardModel);
  Link link(ctx);

  if (m.isHC12()) return hc12Program(link, m, *hc12Board(m.name), image);
  switch (target) {
    case kOnChipEprom:
      return onChipEprom(link, m, image);
    case kExternalMemory:
      return externalMemory(link, m, image);
    default:
      break;
  }
  // Internal EEPROM: every byte of the file must lie in 0xB600-0xB7FF.
  if (!(image.rangeStart >= 0xB600 && image.rangeStart <= image.rangeEnd && image.rangeEnd <= 0xB7FF))
    return report(ctx.ui,
                  Outcome::failure(OutcomeKind::FileProblem, ToolStep::InternalEeprom,
                                   {QStringLiteral(" This file cannot be programmed into internal HC11 EEPROM.\n"
                                                   " It contains data that is out of range:  B600 - B7FF"),
                                    kErrorCaption}));
  return internalEeprom(link, m, image);
}

}  // namespace board
