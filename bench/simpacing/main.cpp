// Measures how closely a paced virtual board keeps to 10 bits per byte.
//
//  9600: JARLOW's utilities answer 16 block reads sent at once; the answers
//        (65 bytes each) leave the board back to back at 9600 baud.
//  1200: GARMOND's boot ROM echoes a 256-byte image sent at 1200 baud; the
//        echo can only follow the image as fast as the image crosses the wire,
//        so this also measures how the board accounts for incoming wire time.
//
// Prints bits per byte and the ratio to 10 (goal: within 2 %).
#include "HostPort.h"
#include "sim/boardsim/VirtualBoard.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Reads n bytes; returns the seconds between the first and the last.
double timeBytes(simtest::HostPort& host, size_t n, size_t* got) {
  double first = 0, last = 0;
  *got = 0;
  while (*got < n) {
    std::vector<uint8_t> b = host.read(1, 10000);
    if (b.empty()) break;
    last = now();
    if (*got == 0) first = last;
    ++*got;
  }
  return last - first;
}

void report(const char* what, double baud, size_t bytes, double seconds) {
  if (bytes < 2) {
    std::printf("%-34s no data\n", what);
    return;
  }
  double bitsPerByte = seconds * baud / static_cast<double>(bytes - 1);
  std::printf("%-34s %5zu bytes in %7.4f s: %6.3f bits/byte, ratio %.4f (%+.2f %%)\n", what, bytes,
              seconds, bitsPerByte, bitsPerByte / 10.0, (bitsPerByte / 10.0 - 1) * 100);
}

}  // namespace

int main() {
  {
    boardsim::Options o;
    o.board = "JARLOW";
    o.pace = true;
    o.startMode = boardsim::ResetMode::Bootstrap;
    boardsim::VirtualBoard board(o);
    std::string error;
    if (!board.start(&error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    simtest::HostPort host;
    host.open(board.slavePath(), 9600);
    board.waitForState("utilities-wait", 2000);
    host.send(0xAA);
    host.read(1);
    std::vector<uint8_t> reads;
    for (int i = 0; i < 16; ++i) reads.insert(reads.end(), {0x31, 0x80, static_cast<uint8_t>(i * 64)});
    host.send(reads);
    size_t got;
    double s = timeBytes(host, 16 * 65, &got);
    report("9600 baud, board output", 9600, got, s);
  }
  {
    boardsim::Options o;
    o.board = "GARMOND";
    o.pace = true;
    o.loaderRole = "config";
    boardsim::VirtualBoard board(o);
    std::string error;
    if (!board.start(&error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    simtest::HostPort host;
    host.open(board.slavePath(), 1200);
    board.pressReset(boardsim::ResetMode::Bootstrap);
    board.waitForState("boot-wait", 2000);
    host.flushInput();
    host.read(1);  // reset marker
    std::vector<uint8_t> image(256);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    image.insert(image.begin(), 0xFF);
    double sent = now();
    host.send(image);
    size_t got;
    double s = timeBytes(host, 256, &got);
    report("1200 baud, echo of incoming image", 1200, got, s);
    std::printf("%-34s %7.4f s after the write (wire time of 257 bytes: %.4f s)\n",
                "  last echo byte", now() - sent, 257 * 10 / 1200.0);
  }
  return 0;
}
