#include "ReadMemory.h"

#include "board/Interaction.h"
#include "board/Link.h"
#include "board/LoaderDownload.h"
#include "board/MemoryImage.h"
#include "board/Models.h"
#include "board/Protocol.h"
#include "board/SettingsStore.h"
#include "board/SRecordFile.h"
#include "board/ToolContext.h"
#include "board/Waiter.h"
#include "comm/LinkPort.h"

#include <memory>

namespace board {

namespace {

const QString kRangeSection = QStringLiteral("HC11EX");
const QString kStartRange = QStringLiteral("StartRange");
const QString kEndRange = QStringLiteral("EndRange");

QString hex4(quint32 v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }

// What one read needs while it walks the blocks.
class BlockReader {
 public:
  BlockReader(Link& link, const ModelInfo& model, MemoryImage& image, const ReadRange& range)
      : link_(link), ctx_(link.context()), model_(model), image_(image), range_(range) {}

  // How the walk ended; the failure, if any, is failure().
  enum class End {
    Complete,
    Partial,  // a block's data or checksum did not come: what came is in the image
    Stopped,  // nothing worth saving or showing (Cancel, no block address)
  };

  End run() {
    const quint32 total = range_.blockCount();
    if (model_.isHC12()) {
      lastWord_ = quint16(range_.start);
    } else {
      link_.sendWord(quint16(range_.start));
      link_.sendWord(quint16(range_.end));
    }
    ctx_.flags.cancelRequested = false;
    ctx_.mesForm.enterPhase(Phase::Reading);
    showProgress(range_.start, 0, total);
    Waiter::processEvents();

    for (quint32 done = 0;;) {
      // The block address: requested by the PC on HC12 boards, chosen and
      // sent by the loader on HC11 boards.
      if (model_.isHC12()) {
        Waiter::processEvents();
        link_.sendByte(protocol::kReadBlock);
        if (model_.readAddress32) link_.sendWord(0x0000);  // the address's high word
        link_.sendWord(lastWord_);
      } else {
        if (failure_ = link_.receiveEchoedWord(ToolStep::Block); !failure_.ok()) return End::Stopped;
        lastWord_ = link_.lastWord();
      }
      const quint32 block = lastWord_;

      // The data, straight into the image at the block's address.
      quint8* into = image_.span(block, kReadBlockSize);
      const int got = ctx_.port.read(into, kReadBlockSize, kReadDataTimeoutMs);
      if (got < kReadBlockSize) {
        // The bytes that did arrive stay in the image; the rest read as erased.
        const Message shown{QStringLiteral("Timeout waiting to receive data"), QStringLiteral("Corvent")};
        const bool lost = ctx_.port.isLost();
        failure_ =
            link_.fail(Outcome::failure(lost ? OutcomeKind::PortLost : OutcomeKind::TimedOut, ToolStep::Block, shown)
                           .awaiting(QStringLiteral("data"))
                           .at(block)
                           .because(ctx_.port.lostReason()));
        return End::Partial;
      }
      if (ctx_.flags.cancelRequested) {
        failure_ = Outcome::cancelled(ToolStep::Block);
        return End::Stopped;
      }
      ++done;
      showProgress(block, done, total);

      // The block's tail: the checksum byte (not examined) or the acknowledge.
      if (model_.isHC12()) {
        lastWord_ = quint16(lastWord_ + kReadBlockSize);
        if (failure_ = link_.receiveByte(QStringLiteral("Checksum"), ToolStep::Block); !failure_.ok()) {
          failure_.at(block);
          return End::Partial;
        }
        Waiter::processEvents();
      } else {
        Waiter::processEvents();
        link_.sendByte(protocol::kBlockTaken);
      }

      // The HC11 loader picks the addresses: the read ends with the block
      // that ends the range, whenever it comes (Cancel stops a loader that
      // never sends it).
      if (range_.isLastBlock(block)) return End::Complete;
    }
  }

  const Outcome& failure() const { return failure_; }

 private:
  void showProgress(quint32 address, quint32 done, quint32 total) {
    ctx_.mesForm.setText(QStringLiteral("  Reading Block:  %1\n  Block %2 of %3").arg(hex4(address)).arg(done).arg(total));
    ctx_.mesForm.setProgress(qint64(done) * kReadBlockSize, qint64(total) * kReadBlockSize);
  }

  Link& link_;
  ToolContext& ctx_;
  const ModelInfo& model_;
  MemoryImage& image_;
  ReadRange range_;
  quint16 lastWord_ = 0;
  Outcome failure_;
};

}  // namespace

QString hexDumpText(const MemoryImage& image, quint32 start, quint32 end) {
  static const char digits[] = "0123456789ABCDEF";
  QString out;
  if (end < start) return out;
  const quint32 lines = (end - start) / 16 + 1;
  out.reserve(qsizetype(lines) * 73);
  for (quint32 line = start; line <= end && line - start < lines * 16; line += 16) {
    out += hex4(line);
    out += QLatin1String(": ");
    for (quint32 i = 0; i < 16; ++i) {
      const quint8 b = image.at(line + i);
      out += QLatin1Char(digits[b >> 4]);
      out += QLatin1Char(digits[b & 0xF]);
      out += QLatin1Char(' ');
    }
    out += QLatin1Char(' ');
    for (quint32 i = 0; i < 16; ++i) {
      const quint8 b = image.at(line + i);
      out += b < 0x20 ? QChar(u'.') : QChar(char16_t(b));
    }
    out += QLatin1String("\r\n");
  }
  return out;
}

Outcome readMemory(ToolContext& ctx, const QString& boardModel) {
  // The range dialog; its texts are remembered as soon as OK is pressed,
  // whatever happens to the read afterwards.
  ReadRangeData data;
  data.label = QStringLiteral("Enter the starting and ending address range:");
  data.startText = ctx.settings.readString(kRangeSection, kStartRange, QStringLiteral("0xE000"));
  data.endText = ctx.settings.readString(kRangeSection, kEndRange, QStringLiteral("0xE200"));
  if (!ctx.ui.readRangeDialog(data)) return Outcome::cancelled();
  ctx.settings.writeString(kRangeSection, kStartRange, data.startText);
  ctx.settings.writeString(kRangeSection, kEndRange, data.endText);

  // Low 16 bits, in order, widened to whole pages; nothing is sent when a
  // text is not a number.
  QString error;
  const std::optional<ReadRange> range = readRangeFromTexts(data.startText, data.endText, &error);
  if (!range)
    return report(ctx.ui, Outcome::failure(OutcomeKind::BadInput, ToolStep::RangeText,
                                           {error, QStringLiteral("ERROR"), Icon::Error}));

  // The program in the target that serves the block protocol.
  const ModelInfo* model = findModel(boardModel);
  if (!model || !model->read.available())
    return report(ctx.ui, Outcome::failure(OutcomeKind::NotSupported, ToolStep::None,
                                           {QStringLiteral("Memory Reading not available for this part"), QString(),
                                            Icon::Information}));
  Link link(ctx);
  if (Outcome o = startTargetProgram(link, *model, model->read); !o.ok()) return o;

  std::unique_ptr<MemoryImage> ownImage;
  if (!ctx.image) ownImage = std::make_unique<MemoryImage>();
  MemoryImage& image = ctx.image ? *ctx.image : *ownImage;

  ctx.mesForm.setCaption(QStringLiteral("Reading addresses %1 - %2 ").arg(hex4(range->start), hex4(range->end)));
  ctx.mesForm.setText(QString());
  ctx.mesForm.showWindow();
  image.clear();

  BlockReader reader(link, *model, image, *range);
  const BlockReader::End end = reader.run();
  ctx.mesForm.hideWindow();
  if (end == BlockReader::End::Stopped) return reader.failure();

  // Save and show also after a time-out: what was not received reads as 0xFF.
  Outcome rc = reader.failure();
  if (data.saveAsFile) {
    FileRequest request;
    request.caption = QStringLiteral("Save File As:");
    request.filter =
        QStringLiteral("Hex files (*.hex *.s19 *.mot)|*.HEX;*.S19;*.MOT|Text files (*.txt)|*.TXT|All Files (*.*)|*.*");
    request.forSaving = true;
    if (const std::optional<QString> file = ctx.ui.chooseFile(request)) {
      if (Outcome saved = saveSRecordFile(*file, image, {range->start, range->end}, ctx.ui); !saved.ok() && rc.ok())
        rc = saved;
    }
  }

  if (data.viewInMemoryWindow && ctx.memoryWindow) ctx.memoryWindow->showDump(hexDumpText(image, range->start, range->end));
  return rc;
}

}  // namespace board
