#pragma once
// An A4 board on the bench, without the pseudo-terminal: the chip with the
// board's external memory and the firmware in its ROM, time in seconds,
// characters fed into SCI0 at its current rate, everything it sends kept.

#include "sim/hc12/chip/A4BoardMemory.h"
#include "sim/hc12/chip/A4Chip.h"
#include "target/hc12/A4Firmware.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace a4test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
inline Bytes programImage(const std::string& name) {
  return fileBytes(std::string(TARGET_TEST_PROGRAM_DIR) + "/hc12/" + name);
}
inline Bytes loaderImage() { return fileBytes(A4_LOADER_IMAGE); }

struct A4Rig {
  hc12::A4BoardMemory board;
  hc12::A4Chip chip;
  Bytes sent;
  int breaks = 0;

  explicit A4Rig(hc12::ModePins pins = hc12::ModePins::NormalExpandedNarrow, int busWidth = 8,
                 bool paired = false)
      : board(busWidth, paired, hc12::A4Chip::kEClockHz), chip(&board) {
    board.loadRom(target::kA4Firmware, target::kA4FirmwareSize, target::kA4FirmwareAddress);
    chip.onTransmit = [this](std::uint8_t b, bool isBreak, std::uint64_t) {
      if (isBreak) ++breaks;
      else sent.push_back(b);
    };
    chip.reset(pins);
  }

  std::uint64_t cyclesFor(double seconds) const {
    return static_cast<std::uint64_t>(seconds * chip.eClockHz());
  }
  void run(double seconds) { chip.runUntil(chip.cycles() + cyclesFor(seconds)); }
  double charTime() const { return 10.0 / chip.sciBaud(); }
  // One character on the line at the SCI's rate, back to back with the last.
  void feed(std::uint8_t b) {
    run(charTime());
    chip.receive(b);
  }
  void feed(const Bytes& bytes) {
    for (std::uint8_t b : bytes) feed(b);
  }
  // Runs until n more bytes have been sent (or the time is up); returns them.
  Bytes take(std::size_t n, double maxSeconds = 2.0) {
    const std::uint64_t end = chip.cycles() + cyclesFor(maxSeconds);
    while (sent.size() < n && chip.cycles() < end) run(0.001);
    Bytes out(sent.begin(), sent.begin() + static_cast<long>(std::min(n, sent.size())));
    sent.erase(sent.begin(), sent.begin() + static_cast<long>(out.size()));
    return out;
  }
  // The firmware's prompt, then the image; returns once the image runs.
  void download(const Bytes& image) {
    const Bytes prompt = take(1);
    if (prompt != Bytes{'?'}) return;
    feed(image);
    run(0.03);  // the 20 ms pause ends the download
  }
};

}  // namespace a4test
