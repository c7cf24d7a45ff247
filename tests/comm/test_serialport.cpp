// The serial port on pseudo-terminals: the master end plays the board.
#include "comm/MarkDecoder.h"
#include "comm/PortDialog.h"
#include "comm/PortMap.h"
#include "comm/PortSettings.h"
#include "comm/SerialDevice.h"
#include "comm/SerialPort.h"
#include "PtyPair.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>

using comm::SerialPort;
using testsupport::PtyPair;

namespace {

// Runs the event loop until `done` holds or the deadline passes.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
    had_ = qEnvironmentVariableIsSet(name);
    old_ = qgetenv(name);
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// A port on a fresh pseudo-terminal, with the port map in a private
// configuration folder.
class PortTest : public ::testing::Test {
 protected:
  QTemporaryDir config;
  ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().toLocal8Bit()};
  PtyPair pty;
  SerialPort port;

  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  void openPort() { ASSERT_GE(port.open(pty.slavePath), 1) << port.lastError().toStdString(); }
  termios slaveTermios() const {
    termios t {};
    tcgetattr(pty.slave, &t);
    return t;
  }
};

TEST_F(PortTest, OpenIsExclusiveAndFailuresSayWhy) {
  openPort();
  EXPECT_EQ(port.openDevice(), pty.slavePath);

  SerialPort second;
  EXPECT_LT(second.open(pty.slavePath), 1);
  EXPECT_TRUE(second.lastError().contains("in use by another program")) << second.lastError().toStdString();

  port.close();
  EXPECT_GE(second.open(pty.slavePath), 1) << "the lock must go with close()";

  struct Case {
    const char* device;
    const char* reason;
  } cases[] = {
      {"/dev/corvent-no-such-device", "does not exist"},
      {"/dev/null", "not a serial device"},
  };
  for (const auto& c : cases) {
    SerialPort p;
    EXPECT_LT(p.open(QString::fromLatin1(c.device)), 1) << c.device;
    EXPECT_TRUE(p.lastError().contains(c.reason)) << p.lastError().toStdString();
    EXPECT_FALSE(p.isOpen());
  }

  SerialPort unassigned;  // nothing in the map, no override
  unassigned.setPortNumber(31);
  EXPECT_LT(unassigned.open(), 1);
  EXPECT_TRUE(unassigned.lastError().contains("COM31 is not assigned")) << unassigned.lastError().toStdString();
}

TEST_F(PortTest, SettingsReachTheDevice) {
  port.setBaudRate(31250);  // not a standard termios speed
  port.setParity(2);
  port.setDataBits(7);
  port.setStopBits(2);
  openPort();
  // A pseudo-terminal keeps the speed, stop bits and parity kind it is given
  // but always reports 8 bits without parity enable, so only those are checked.
  EXPECT_EQ(comm::deviceBaud(pty.slave), 31250);
  termios t = slaveTermios();
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB), tcflag_t(CSTOPB));

  port.setBaudRate(1200);  // changes while open apply at once
  port.setParity(3);       // mark
  EXPECT_EQ(comm::deviceBaud(pty.slave), 1200);
  t = slaveTermios();
  EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), tcflag_t(PARODD | CMSPAR));
  EXPECT_EQ(port.baudRate(), 1200);

  // Stored codes out of range: the line uses the defaults, the open succeeds
  // and the properties keep what was stored (the options dialog reports it).
  port.close();
  port.setParity(9);
  port.setDataBits(3);
  port.setStopBits(7);
  port.setBaudRate(0);
  openPort();
  t = slaveTermios();
  EXPECT_FALSE(t.c_cflag & (PARODD | CMSPAR | CSTOPB));
  EXPECT_EQ(comm::deviceBaud(pty.slave), 9600);
  EXPECT_EQ(port.parity(), 9);
  EXPECT_EQ(port.dataBits(), 3);
}

TEST_F(PortTest, TimedReads) {
  openPort();
  int arrived = 0;
  QObject::connect(&port, &SerialPort::bytesArrived, [&] { ++arrived; });
  pty.send("A");
  EXPECT_EQ(port.readByteTimed(2000), 'A');
  EXPECT_EQ(arrived, 0) << "a timed read handles no events; the notification comes later";
  EXPECT_TRUE(waitUntil([&] { return arrived == 1; }));
  EXPECT_EQ(port.readByteTimed(30), -1);

  // A partial buffer: what came before the time-out, in order.
  pty.send("xyz");
  uint8_t buf[8] = {};
  ASSERT_EQ(port.readByteBufferTimed(buf, 8, 300), 3);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 3), "xyz");

  // Bytes the notifier already queued are served first.
  pty.send("QR");
  ASSERT_TRUE(waitUntil([&] { return port.bytesAvailable() == 2; }));
  EXPECT_EQ(port.readByteTimed(0), 'Q');
  EXPECT_EQ(port.readByteBufferTimed(buf, 1, 0), 1);
  EXPECT_EQ(buf[0], 'R');

  // 0xFF and NUL are data like any other byte: the break marking the driver
  // applies must not double or swallow them.
  const QByteArray tricky("\xFF\x00\xFF\xFF\x41\x00\x00\xFF", 8);
  pty.send(tricky);
  ASSERT_EQ(port.readByteBufferTimed(buf, 8, 2000), 8);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 8), tricky);
  EXPECT_EQ(port.readByteTimed(30), -1);
}

TEST_F(PortTest, LoneNulIsABreakButNotInsideTrafficOrEcho) {
  port.setBaudRate(1200);  // 3 characters = 25 ms, far above scheduling jitter
  openPort();

  // A NUL after a silent line: the board was reset.
  ASSERT_TRUE(waitUntil([&] { return port.lineQuiet(); }));
  pty.send(QByteArray(1, '\0'));
  ASSERT_TRUE(waitUntil([&] { return port.lineStatus() == 1; }));
  port.clearLineStatus();
  EXPECT_EQ(port.lineStatus(), 0);

  // A NUL within a stream of data.
  pty.send(QByteArray("AB\0CD", 5));
  ASSERT_TRUE(waitUntil([&] { return port.bytesAvailable() >= 6; }));
  EXPECT_EQ(port.lineStatus(), 0);
  port.clearRxBuffer();

  // A NUL echoed while our own bytes are still on the wire (a loader image).
  ASSERT_TRUE(waitUntil([&] { return port.lineQuiet(); }));
  const QByteArray image(120, '\x55');  // one second at 1200 baud
  port.writeByteBuffer(reinterpret_cast<const uint8_t*>(image.constData()), int(image.size()));
  pty.send(QByteArray(1, '\0'));
  EXPECT_EQ(port.readByteTimed(2000), 0);
  EXPECT_EQ(port.lineStatus(), 0);
  EXPECT_EQ(pty.receive(120, 2000), image);
}

TEST_F(PortTest, ModelledTxQueueDrainsAtLineSpeedAndGuardsSpeedChanges) {
  port.setBaudRate(1200);
  openPort();
  const QByteArray block(120, 'k');  // one second at 1200 baud (8N1)
  port.writeByteBuffer(reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()));
  const int right = port.txQueueCount();
  EXPECT_GT(right, 0);  // a pseudo-terminal reports 0 itself: this is the model
  EXPECT_LE(right, 120);
  EXPECT_EQ(pty.receive(120, 2000), block);
  EXPECT_TRUE(waitUntil([&] { return port.txQueueCount() == 0; }));

  // A speed change returns only after the queued tail has left at the old speed.
  port.writeByteBuffer(reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()));
  ASSERT_GT(port.txQueueCount(), 0);
  port.setBaudRate(9600);
  EXPECT_EQ(port.txQueueCount(), 0);
  EXPECT_EQ(comm::deviceBaud(pty.slave), 9600);

  // The link's wait: false when the deadline comes first, true once all has left.
  port.setBaudRate(300);
  const QByteArray part = block.left(40);  // more than a second on the wire
  port.writeByteBuffer(reinterpret_cast<const uint8_t*>(part.constData()), int(part.size()));
  EXPECT_FALSE(port.waitUntilSent(QDeadlineTimer(0)));
  EXPECT_TRUE(port.waitUntilSent(QDeadlineTimer(60000)));
  EXPECT_EQ(port.txQueueCount(), 0);
  EXPECT_EQ(pty.receive(40, 2000), part);
}

// Closing right after the last write loses nothing the far end has not read
// yet (the command-line tools close as soon as their last byte is out; a
// busy far end may take it later). More than the far end's line discipline
// holds, so some of it still waits in the pseudo-terminal's own buffer.
TEST_F(PortTest, CloseKeepsBytesTheFarEndHasNotReadYet) {
  port.setBaudRate(1000000);
  openPort();
  QByteArray bytes(6000, Qt::Uninitialized);
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
  ASSERT_EQ(port.writeByteBuffer(reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size())),
            int(bytes.size()));
  port.close();
  EXPECT_EQ(pty.receive(int(bytes.size()), 2000), bytes);
}

// A board that keeps sending is read in batches: bytes that come while a
// batch is pending are read by it (the device does not wake the program for
// each), a NUL at the start of such a batch is no break, and once the line is
// quiet the next byte wakes the program again. Every byte arrives, in order.
TEST_F(PortTest, BytesThatKeepComingArriveInBatchesIntact) {
  openPort();
  QByteArray collected;
  QObject::connect(&port, &SerialPort::bytesArrived, [&] {
    collected += port.takeReceived();
    // The board answers at once, while the program handles what came.
    if (collected == "A") pty.send(QByteArray("\0B", 2));
    if (collected == QByteArray("A\0B", 3)) pty.send("C");
  });
  pty.send("A");
  ASSERT_TRUE(waitUntil([&] { return collected.size() == 4; })) << collected.toHex().toStdString();
  EXPECT_EQ(port.lineStatus(), 0) << "a NUL inside a stream of bytes is no reset";

  // Quiet now: the next byte wakes the program again.
  ASSERT_TRUE(waitUntil([&] { return port.lineQuiet(); }));
  pty.send("D");
  ASSERT_TRUE(waitUntil([&] { return collected.size() == 5; }));
  EXPECT_EQ(collected, QByteArray("A\0BCD", 5));

  // A timed read does not wait for the batch: it reads the device itself.
  pty.send("E");
  pty.send("F");
  EXPECT_EQ(port.readByteTimed(2000), 'E');
  EXPECT_EQ(port.readByteTimed(2000), 'F');
}

TEST_F(PortTest, TriggerCharGatesIncomingDataWhileArmed) {
  openPort();
  int arrived = 0, incoming = 0;
  QObject::connect(&port, &SerialPort::bytesArrived, [&] { ++arrived; });
  QObject::connect(&port, &SerialPort::incomingData, [&] { ++incoming; });

  port.setRxTriggerChar('>');
  port.setIssueRxTriggerEvent(1);
  pty.send("abc");
  ASSERT_TRUE(waitUntil([&] { return arrived >= 1; }));
  EXPECT_EQ(incoming, 0);
  pty.send("ok>");
  ASSERT_TRUE(waitUntil([&] { return incoming == 1; }));

  port.setIssueRxTriggerEvent(0);  // disarmed: every arrival counts
  const int before = arrived;
  pty.send("z");
  ASSERT_TRUE(waitUntil([&] { return arrived > before; }));
  EXPECT_EQ(incoming, 2);
  EXPECT_EQ(port.takeReceived(), "abcok>z");

  // The link's face of the same: seen once armed and the character came,
  // forgotten when disarmed; the bytes stay for reading.
  port.armTrigger('?');
  pty.send("x");
  ASSERT_TRUE(waitUntil([&] { return port.bytesAvailable() == 1; }));
  EXPECT_FALSE(port.triggerSeen());
  pty.send("?");
  EXPECT_TRUE(waitUntil([&] { return port.triggerSeen(); }));
  port.disarmTrigger();
  EXPECT_FALSE(port.triggerSeen());
  pty.send("?");
  ASSERT_TRUE(waitUntil([&] { return port.bytesAvailable() == 3; }));
  EXPECT_FALSE(port.triggerSeen());
  EXPECT_EQ(port.takeReceived(), "x??");
}

TEST_F(PortTest, ClearRxBufferDropsQueuedAndPendingInput) {
  openPort();
  pty.send("junk");
  ASSERT_TRUE(waitUntil([&] { return port.bytesAvailable() == 4; }));
  // More input waits in the OS, not yet read by the port.
  pty.send("more");
  pollfd p {pty.slave, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  port.clearRxBuffer();
  EXPECT_EQ(port.bytesAvailable(), 0);
  EXPECT_EQ(port.readByteTimed(30), -1);
  pty.send("Z");
  EXPECT_EQ(port.readByteTimed(2000), 'Z');
}

TEST_F(PortTest, TraceLogsBothDirectionsWithBaud) {
  const QString path = config.filePath("trace.txt");
  ASSERT_TRUE(port.setTraceFile(path));
  port.setBaudRate(4800);
  openPort();
  port.writeByte('A');
  pty.send("\xFF" "b");
  uint8_t buf[2];
  ASSERT_EQ(port.readByteBufferTimed(buf, 2, 2000), 2);
  port.setTraceFile(QString());

  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains(QRegularExpression(R"(TX +4800 41 +\|A\|)"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(R"(RX +4800 FF 62 +\|\.b\|)"))) << text.toStdString();
}

TEST(PortLoss, FarEndGoneEndsReadsAndSaysSo) {
  QTemporaryDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  PtyPair pty;
  SerialPort port;
  ASSERT_GE(port.open(pty.slavePath), 1);
  ::close(pty.master);
  pty.master = -1;
  EXPECT_EQ(port.readByteTimed(60000), -1);  // returns on the hang-up, not the time-out
  EXPECT_TRUE(port.lastError().contains("disconnected")) << port.lastError().toStdString();
  EXPECT_TRUE(port.isLost());
  EXPECT_EQ(port.lostReason(), port.lastError());
  // Nothing more leaves a lost line: the link's wait does not wait for it.
  const QByteArray tail(64, 'x');
  port.writeByteBuffer(reinterpret_cast<const uint8_t*>(tail.constData()), int(tail.size()));
  EXPECT_TRUE(port.waitUntilSent(QDeadlineTimer(QDeadlineTimer::Forever)));
}

// Breaks marked by a real UART cannot be made on a pseudo-terminal, so the
// decoder of the driver's marking is checked on its own, with the stream cut
// at every position (an escape may be split between two reads).
TEST(MarkDecoderTest, MarkedStreamsDecodeAtEverySplit) {
  struct Case {
    QByteArray wire;
    QByteArray data;
    int breaks;
  } cases[] = {
      {QByteArray("\xFF\xFF", 2), QByteArray("\xFF", 1), 0},
      {QByteArray("A\xFF\x00\x00" "B", 5), "AB", 1},
      {QByteArray("\xFF\x00\x41", 3), "A", 0},  // framing error: the byte stays
      {QByteArray("\xFF\xFF\xFF\x00\x00\x00", 6), QByteArray("\xFF\x00", 2), 1},
      {QByteArray("\x00\xFF\xFF\x00", 4), QByteArray("\x00\xFF\x00", 3), 0},
  };
  for (const auto& c : cases) {
    for (int cut = 0; cut <= c.wire.size(); ++cut) {
      comm::MarkDecoder dec;
      comm::RxResult r;
      const auto* bytes = reinterpret_cast<const uint8_t*>(c.wire.constData());
      dec.feed(bytes, cut, r);
      dec.feed(bytes + cut, int(c.wire.size()) - cut, r);
      EXPECT_EQ(r.data.toHex(), c.data.toHex()) << c.wire.toHex().constData() << " cut " << cut;
      EXPECT_EQ(r.markedBreaks, c.breaks) << c.wire.toHex().constData() << " cut " << cut;
    }
  }
}

// A fake /dev and /sys/class/tty: adapters by id first, the rest after, no
// device twice, ttyS only with a UART behind it.
TEST(PortMapTest, FillsFromPresentDevicesAndHonoursOverride) {
  QTemporaryDir root;
  QDir dev(root.filePath("dev"));
  QDir sys(root.filePath("sys"));
  dev.mkpath("serial/by-id");
  for (const char* n : {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1"}) {
    QFile f(dev.filePath(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QFile::link("../../ttyUSB1", dev.filePath("serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0"));
  for (auto [n, type] : {std::pair{"ttyS0", "4"}, std::pair{"ttyS1", "0"}}) {
    sys.mkpath(n);
    QFile f(sys.filePath(QString(n) + "/type"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(type);
  }

  const auto found = comm::PortMap::presentDevices(dev.path(), sys.path());
  QStringList paths;
  for (const auto& c : found) paths << QDir(dev.path()).relativeFilePath(c.path);
  EXPECT_EQ(paths.join(' ').toStdString(),
            "serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0 ttyACM0 ttyUSB0 ttyUSB2 ttyUSB10 ttyS0");
  EXPECT_TRUE(found[0].label.contains("ttyUSB1"));

  comm::PortMap map(root.filePath("cfg/Corvent2/ports.ini"));
  EXPECT_TRUE(map.fillIfEmpty(found));
  EXPECT_EQ(map.mappedDevice(1), found[0].path);
  EXPECT_EQ(map.mappedDevice(6), found[5].path);
  map.setDevice(12, "/dev/ttyX12");
  EXPECT_FALSE(map.fillIfEmpty(found)) << "a map in use is never refilled";

  comm::PortMap reread(map.file());
  EXPECT_EQ(reread.deviceFor(12), "/dev/ttyX12");
  EXPECT_EQ(reread.entries().size(), 7);
  {
    ScopedEnv env("CORVENT_COM12", "/dev/pts/99");
    EXPECT_EQ(reread.deviceFor(12), "/dev/pts/99");
  }
  EXPECT_EQ(reread.deviceFor(12), "/dev/ttyX12");
}

TEST(PortSettingsTest, StoredCodesOutOfRangeFallBackWithAMessage) {
  struct Case {
    std::function<void(comm::PortSettings&)> spoil;
    std::function<bool(const comm::PortSettings&)> fixed;
    const char* message;
  } cases[] = {
      {[](auto& s) { s.parity = 7; }, [](auto& s) { return s.parity == 0; }, "parity code 7"},
      {[](auto& s) { s.parity = -1; }, [](auto& s) { return s.parity == 0; }, "parity code -1"},
      {[](auto& s) { s.dataBits = 4; }, [](auto& s) { return s.dataBits == 8; }, "data bits 4"},
      {[](auto& s) { s.dataBits = 9; }, [](auto& s) { return s.dataBits == 8; }, "data bits 9"},
      {[](auto& s) { s.stopBits = 3; }, [](auto& s) { return s.stopBits == 0; }, "stop bits code 3"},
      {[](auto& s) { s.baud = 0; }, [](auto& s) { return s.baud == 9600; }, "baud rate 0"},
  };
  for (const auto& c : cases) {
    comm::PortSettings s;
    s.baud = 1200;
    s.parity = 2;
    s.dataBits = 7;
    s.stopBits = 2;
    c.spoil(s);
    const QStringList notes = s.normalize();
    ASSERT_EQ(notes.size(), 1) << c.message;
    EXPECT_TRUE(notes[0].contains(c.message)) << notes[0].toStdString();
    EXPECT_TRUE(c.fixed(s)) << c.message;
  }
  comm::PortSettings valid;
  valid.parity = 4;
  valid.dataBits = 5;
  valid.stopBits = 1;
  valid.baud = 31250;
  const comm::PortSettings before = valid;
  EXPECT_TRUE(valid.normalize().isEmpty());
  EXPECT_EQ(valid, before);
}

// The options dialog's values reach the port; a new device for the same
// port number is remembered in the map and the open port moves to it.
TEST_F(PortTest, SettingsApplyAndReopenOnANewDevice) {
  PtyPair other;
  ASSERT_TRUE(other.ok());
  comm::PortMap map;
  map.setDevice(3, pty.slavePath);
  port.setPortNumber(3);
  ASSERT_GE(port.open(), 1) << port.lastError().toStdString();  // by its number, through the map

  comm::PortSettings s = comm::PortSettings::fromPort(port);
  EXPECT_EQ(s.device, pty.slavePath);
  s.device = other.slavePath;
  s.baud = 57600;
  s.dtr = false;
  s.localEcho = true;
  QString error;
  ASSERT_TRUE(s.applyTo(port, map, &error)) << error.toStdString();
  EXPECT_EQ(port.openDevice(), other.slavePath);
  EXPECT_EQ(comm::PortMap().mappedDevice(3), other.slavePath);
  EXPECT_EQ(comm::deviceBaud(other.slave), 57600);
  EXPECT_EQ(port.dtr(), 0);
  EXPECT_EQ(port.localEcho(), 1);
  port.writeByte('k');
  EXPECT_EQ(other.receive(1, 2000), "k");

  s.device = "/dev/corvent-no-such-device";
  EXPECT_FALSE(s.applyTo(port, map, &error));
  EXPECT_TRUE(error.contains("does not exist")) << error.toStdString();
  EXPECT_FALSE(port.isOpen());
}

// The dialog shows what it was given and hands back what was edited; the
// device is returned as its path, not its list label.
TEST(PortDialogTest, EditsComeBackAsSettings) {
  QTemporaryDir config;
  ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  comm::PortMap map;
  map.setDevice(2, "/dev/ttyS1");
  const QList<comm::SerialCandidate> devices = {{"/dev/serial/by-id/usb-X-if00", "usb-X-if00 (ttyUSB0)"},
                                                {"/dev/ttyS1", "ttyS1"}};
  comm::PortSettings in;
  in.portNumber = 2;
  in.device = "/dev/ttyS1";
  in.baud = 31250;
  in.parity = 4;
  in.dataBits = 6;
  in.stopBits = 1;
  in.rtsCts = true;
  comm::PortDialog dialog(in, map, devices, {"The stored parity code 9 is not valid"});
  EXPECT_EQ(dialog.settings(), in);

  auto* device = dialog.findChildren<QComboBox*>().at(0);
  device->setCurrentIndex(0);
  comm::PortSettings expected = in;
  expected.device = "/dev/serial/by-id/usb-X-if00";
  EXPECT_EQ(dialog.settings(), expected);
  device->setEditText("/dev/ttyAMA0");
  expected.device = "/dev/ttyAMA0";
  EXPECT_EQ(dialog.settings(), expected);
}

}  // namespace
