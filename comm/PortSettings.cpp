#include "PortSettings.h"

#include "PortMap.h"
#include "SerialPort.h"

namespace comm {

QStringList PortSettings::parityNames() {
  return {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
          QStringLiteral("Space")};
}

QStringList PortSettings::stopBitsNames() {
  return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

PortSettings PortSettings::fromPort(const SerialPort& port) {
  PortSettings s;
  s.portNumber = port.portNumber();
  s.device = port.devicePath();
  s.baud = port.baudRate();
  s.parity = port.parity();
  s.dataBits = port.dataBits();
  s.stopBits = port.stopBits();
  s.xonXoff = port.xonXoff() != 0;
  s.rtsCts = port.rtsCts() != 0;
  s.dtrDsr = port.dtrDsr() != 0;
  s.dtr = port.dtr() != 0;
  s.rts = port.rts() != 0;
  s.localEcho = port.localEcho() != 0;
  return s;
}

QStringList PortSettings::normalize() {
  const PortSettings def;
  QStringList out;
  if (portNumber < 1) {
    out << QStringLiteral("The stored port number %1 is not valid; COM%2 is used instead.")
               .arg(portNumber)
               .arg(def.portNumber);
    portNumber = def.portNumber;
  }
  if (baud <= 0) {
    out << QStringLiteral("The stored baud rate %1 is not valid; %2 baud is used instead.").arg(baud).arg(def.baud);
    baud = def.baud;
  }
  if (parity < 0 || parity > 4) {
    out << QStringLiteral("The stored parity code %1 is not valid (0 to 4); parity \"%2\" is used instead.")
               .arg(parity)
               .arg(parityNames()[def.parity]);
    parity = def.parity;
  }
  if (dataBits < 5 || dataBits > 8) {
    out << QStringLiteral("The stored number of data bits %1 is not valid (5 to 8); %2 data bits are used instead.")
               .arg(dataBits)
               .arg(def.dataBits);
    dataBits = def.dataBits;
  }
  if (stopBits < 0 || stopBits > 2) {
    out << QStringLiteral("The stored stop bits code %1 is not valid (0 to 2); %2 stop bit is used instead.")
               .arg(stopBits)
               .arg(stopBitsNames()[def.stopBits]);
    stopBits = def.stopBits;
  }
  return out;
}

bool PortSettings::applyTo(SerialPort& port, PortMap& map, QString* error) const {
  const bool wasOpen = port.isOpen();
  // The map entry may be shadowed by CORVENT_COM<n>; the port then keeps the override.
  if (!device.isEmpty() && map.mappedDevice(portNumber) != device && PortMap::overrideFor(portNumber).isEmpty())
    map.setDevice(portNumber, device);

  // Framing first (each change waits for queued bytes to leave), then the lines.
  port.setBaudRate(baud);
  port.setParity(parity);
  port.setDataBits(dataBits);
  port.setStopBits(stopBits);
  port.setXonXoff(xonXoff);
  port.setRtsCts(rtsCts);
  port.setDtrDsr(dtrDsr);
  port.setDtr(dtr);
  port.setRts(rts);
  port.setLocalEcho(localEcho);

  // Port number last: changing it reopens an open port on the new device;
  // the same number with a new device needs the reopen done here.
  if (port.portNumber() != portNumber) port.setPortNumber(portNumber);
  else if (wasOpen && port.openDevice() != port.devicePath()) {
    port.close();
    port.open();
  }
  if (wasOpen && !port.isOpen()) {
    if (error) *error = port.lastError();
    return false;
  }
  return true;
}

}  // namespace comm
