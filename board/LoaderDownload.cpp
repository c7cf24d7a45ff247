#include "LoaderDownload.h"

#include "board/Interaction.h"
#include "board/SettingsStore.h"
#include "board/Waiter.h"
#include "comm/SerialPort.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace board {
namespace {

const QString kSendingCaption = QStringLiteral("Sending Bootloader Code");
const QString kExecuting = QStringLiteral("Executing Bootloader..");

void showCannotOpen(ToolContext& c, const QString& path) {
  c.ui.message(QStringLiteral("Cannot Open Config File: ") + path, QStringLiteral("ERROR"), Buttons::Ok, Icon::None);
}

// Waits, in the event loop, until the condition holds or Cancel was pressed.
// Returns false on Cancel.
bool waitUntilOrCancel(ToolContext& c, const std::function<bool()>& condition) {
  Waiter::waitUntil([&] { return c.flags.cancelRequested || condition(); }, -1);
  return !c.flags.cancelRequested;
}

// Waits until the port's transmit queue is empty. The window does not react
// meanwhile (user input stays queued until the next wait), but the thread
// sleeps between polls instead of spinning, and the port keeps receiving. The
// wait is bounded by twice the line time of what is queued plus a margin, so
// a port that never reports an empty queue cannot hang the tool.
void waitTxDrained(comm::SerialPort& port) {
  const int queued = port.txQueueCount();
  if (queued <= 0) return;
  const int baud = std::max(port.baudRate(), 50);
  const qint64 lineMs = qint64(queued) * 10 * 1000 / baud;
  QDeadlineTimer deadline(2 * lineMs + 2000);
  while (port.txQueueCount() > 0 && !deadline.hasExpired()) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(std::chrono::milliseconds(10));
    loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  }
}

// The boot ROM echoes every byte it stores. An echo that lags (a busy board
// or adapter, a line through the network) must be over before the input is
// cleared, or its last bytes would be taken for the loader's answer. So the
// tool waits while it keeps coming: until the whole image came back, or the
// line has stayed quiet this long (a garbled or missing echo costs no more).
constexpr int kEchoQuietMs = 1000;

void waitForEcho(comm::SerialPort& port, int expected) {
  int seen = -1;
  QDeadlineTimer quiet;
  Waiter::waitUntil(
      [&] {
        const int n = port.bytesAvailable();
        if (n != seen) {
          seen = n;
          quiet.setRemainingTime(kEchoQuietMs);
        }
        return n >= expected || quiet.hasExpired();
      },
      -1, 10);
}

void sendImage(comm::SerialPort& port, const QByteArray& image) {
  if (!image.isEmpty())
    port.writeByteBuffer(reinterpret_cast<const uint8_t*>(image.constData()), int(image.size()));
}

}  // namespace

QString loaderImagePath(const ToolContext& ctx, const QString& imageName) {
  return QDir(ctx.datFolder).filePath(imageName);
}

std::optional<QByteArray> readLoaderImage(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray data = file.read(kMaxLoaderImage);
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return data;  // closed here, before anything is sent
}

int bootstrapHC11(Link& link, const QString& imagePath, const QString& boardModel) {
  ToolContext& c = link.context();
  const std::optional<QByteArray> image = readLoaderImage(imagePath);
  if (!image) {
    showCannotOpen(c, imagePath);
    return kFailed;
  }
  const ModelInfo* model = findModel(boardModel);
  const bool at9600 = model && model->downloadsAt9600;
  const bool anyAnswer = model && model->anyLoaderAnswer;

  c.port.clearLineStatus();
  c.flags.cancelRequested = false;
  c.mesForm.setCaption(kSendingCaption);
  c.mesForm.showWindow();

  bool ready = false;
  while (!c.flags.cancelRequested) {
    // The reset into bootstrap mode shows as line status 1.
    if (!waitUntilOrCancel(c, [&] { return c.port.lineStatus() == 1; })) break;
    c.waiter.waitFor10(5);
    link.sendByte(0xFF);
    c.port.clearLineStatus();
    c.port.clearRxBuffer();
    sendImage(c.port, *image);
    c.mesForm.setText(kExecuting);
    Waiter::processEvents();
    waitTxDrained(c.port);
    waitForEcho(c.port, int(image->size()));
    c.waiter.waitFor10(7);
    if (!at9600) {
      c.port.setBaudRate(9600);
      c.waiter.waitFor10(5);
    }
    c.port.clearRxBuffer();  // the echo of the download and any noise

    if (anyAnswer) {
      link.sendByte(0x00);
      if (link.receiveByte(QStringLiteral("Bootloader response character")) != kOk) break;
      ready = true;
      break;
    }
    link.sendByte(0x30);
    if (link.receiveByte(QStringLiteral("Bootloader response character")) != kOk) break;
    if (link.lastByte() == 0xCF) {
      ready = true;
      break;
    }
    if (c.ui.message(QStringLiteral(" Bootloader code was not executed."), QStringLiteral("ERROR"), Buttons::RetryCancel,
                     Icon::Warning) != Answer::Retry)
      break;
    // Retry waits for the next reset. Anything that looked like one since
    // the download began (a 0x00 answer byte reads as a break) does not count.
    c.port.clearLineStatus();
  }

  if (!ready) Waiter::processEvents();
  c.mesForm.hideWindow();
  return ready ? kOk : kFailed;
}

int loadHC12Bootloader(Link& link, const QString& boardModel) {
  ToolContext& c = link.context();
  c.port.setBaudRate(9600);
  const ModelInfo* model = findModel(boardModel);
  if (model && model->group == LoaderGroup::HC12A4) {  // HALVERN: fixed 8-bit bus
    c.mesForm.setText(QStringLiteral(" - Make sure MODA jumper is ON\n"
                                     " - Install U7_SELECT jumper 10 if programming\n"
                                     " - Press and release the RESET button on the board to begin..."));
  } else {
    c.mesForm2.setText(QStringLiteral(" - Set the MODE SWITCH to Program Mode - all ON except:\n"
                                      "     16-bit: 3,5 off\n"
                                      "      8-bit: 5 off\n"
                                      " - Install ROM_SEL jumper 10 if programming\n\n"
                                      " - Press and release the RESET button on the board to begin..."));
    const QStringList widths{QStringLiteral("8-bit, Narrow Mode"), QStringLiteral("16-bit, Wide Mode")};
    int stored = c.settings.readInteger(QStringLiteral("Globals"), QStringLiteral("HC12Bus"), 0);
    // A stored index that names no entry leaves the list without a selection.
    if (stored < 0 || stored >= widths.size()) stored = -1;
    c.mesForm2.setChoices(widths, stored);
  }
  return sendHC12Bootloader(link, boardModel,
                            loaderImagePath(c, QString::fromLatin1(loaderimages::kHC12Bootloader)));
}

int sendHC12Bootloader(Link& link, const QString& boardModel, const QString& imagePath) {
  ToolContext& c = link.context();
  link.setHc12BusMode(0);
  const std::optional<QByteArray> image = readLoaderImage(imagePath);
  if (!image) {
    showCannotOpen(c, imagePath);
    return kFailed;
  }
  const ModelInfo* model = findModel(boardModel);
  const bool chooseWidth = model && model->busWidthChoice;
  MessageWindow& window = chooseWidth ? c.mesForm2 : c.mesForm;

  link.armTriggerChar('?');
  c.flags.cancelRequested = false;
  window.setCaption(kSendingCaption);
  window.showWindow();

  bool ready = false;
  while (!c.flags.cancelRequested) {
    // The firmware's "?" after a reset raises the trigger notification.
    if (!waitUntilOrCancel(c, [&] { return link.triggerSeen(); })) break;
    link.disarmTriggerChar();
    c.waiter.waitFor10(1);
    c.port.clearRxBuffer();
    sendImage(c.port, *image);
    if (!chooseWidth) window.setText(kExecuting);  // the list window keeps its instructions and choice
    Waiter::processEvents();
    waitTxDrained(c.port);
    c.waiter.waitFor10(7);
    c.port.clearRxBuffer();

    link.sendByte(0xAA);
    if (link.receiveByte(QStringLiteral("Wakup byte")) != kOk) break;
    if (chooseWidth) {
      // Stored as soon as the bootloader woke, whatever the status byte does.
      const int index = window.selectedChoice();
      c.settings.writeInteger(QStringLiteral("Globals"), QStringLiteral("HC12Bus"), index);
      link.setHc12BusMode(uint8_t(index));  // no selection (-1) goes out as 0xFF
    }
    link.sendByte(link.hc12BusMode());
    if (link.receiveByte(QStringLiteral("AutoStart status byte")) != kOk) break;
    ready = true;
    break;
  }

  if (!ready) {
    // Leave the port without a pending trigger (a Cancel before the "?").
    link.disarmTriggerChar();
    Waiter::processEvents();
  }
  window.hideWindow();
  return ready ? kOk : kFailed;
}

int startHC12Utilities(Link& link, const QString& instructions) {
  ToolContext& c = link.context();
  c.port.setBaudRate(9600);
  if (c.ui.message(instructions, QStringLiteral("HC12 Utilities"), Buttons::OkCancel, Icon::None) != Answer::Ok)
    return kFailed;
  c.waiter.waitFor10(7);
  c.port.clearRxBuffer();
  link.sendByte(0xAA);
  if (link.receiveByte(QStringLiteral("start byte")) != kOk) return kFailed;
  if (link.lastByte() == 0xAA) return kOk;
  c.ui.plainMessage(QStringLiteral("Utilities did not start.  Try again."));
  return kFailed;
}

int startTargetProgram(Link& link, const ModelInfo& model, const LoaderStep& step) {
  ToolContext& c = link.context();
  switch (step.path) {
    case LoaderPath::None:
      return kFailed;
    case LoaderPath::BootstrapHC11:
      c.mesForm.setText(step.instructions);
      if (step.baud > 0) c.port.setBaudRate(step.baud);
      return bootstrapHC11(link, loaderImagePath(c, step.image), model.name);
    case LoaderPath::HC12Bootloader:
      return loadHC12Bootloader(link, model.name);
    case LoaderPath::HC12Utilities:
      return startHC12Utilities(link, step.instructions);
  }
  return kFailed;
}

}  // namespace board
