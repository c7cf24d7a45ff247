// Generates a large listing in the usual column layout (address, code bytes,
// statement from column 24) in a temporary folder, then times lstconv on it
// and `wc -l` on it in the same run and prints the ratio. Each program runs
// five times, alternating; the best time of each counts, so a busy machine
// disturbs the ratio less.
//
//   bench_lstconv [--mb N] [--lstconv PATH] [--keep]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 16);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

const char* const kMnemonics[] = {"ldaa", "ldab", "staa", "stab", "ldx",  "ldy", "jsr",  "bra",
                                  "bne",  "beq",  "adda", "suba", "cmpa", "inx", "dex",  "rts",
                                  "psha", "pula", "anda", "oraa", "ldd",  "std", "brset"};
const char* const kComments[] = {"; next byte", "; count down", "; wait for flag",
                                 "; clear the port", "; save it", "; loop until done", ""};

void appendHex(std::string& s, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) s.push_back("0123456789ABCDEF"[(value >> (i * 4)) & 0xF]);
}

void padTo(std::string& s, std::size_t lineStart, std::size_t column) {
  while (s.size() - lineStart < column) s.push_back(' ');
}

// One listing line (with its line feed) appended to `out`.
void appendLine(std::string& out, Random& rnd, unsigned& address, unsigned& labelCount) {
  const std::size_t start = out.size();
  const std::uint32_t kind = rnd.below(100);
  if (kind < 4) {  // comment line, no address
    padTo(out, start, 24);
    out += (kind & 1) ? "* ---- section comment, nothing assembled here" : "; explain the next part";
  } else if (kind < 6) {  // blank line
  } else if (kind < 8) {  // label alone, no address: waits for the next line's address
    padTo(out, start, 24);
    out += "lbl";
    out += std::to_string(labelCount++);
    out += ':';
  } else if (kind < 9) {  // a line the converter skips (second character 's')
    out += " s page header line  Listing of a large program";
  } else {  // code line
    const unsigned bytes = 1 + rnd.below(4);
    appendHex(out, address, 4);
    out.push_back(' ');
    for (unsigned i = 0; i < bytes; ++i) {
      appendHex(out, rnd.below(256), 2);
      out.push_back(' ');
    }
    padTo(out, start, 24);
    if (rnd.below(5) == 0) {
      out += "L";
      out += std::to_string(labelCount++);
      out += ':';
    }
    const bool tabs = rnd.below(3) == 0;  // statements typed with tabs
    out += tabs ? '\t' : ' ';
    out += kMnemonics[rnd.below(sizeof kMnemonics / sizeof *kMnemonics)];
    out += tabs ? "\t" : "   ";
    out += "#$";
    appendHex(out, rnd.below(0x10000), 4);
    const char* comment = kComments[rnd.below(sizeof kComments / sizeof *kComments)];
    if (*comment) {
      out += tabs ? "\t\t" : "        ";
      out += comment;
    }
    address = (address + bytes) & 0xFFFF;
  }
  out.push_back('\n');
}

double secondsOf(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(command.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) {
    std::fprintf(stderr, "bench_lstconv: command failed (%d): %s\n", rc, command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t megabytes = 200;
  std::string lstconv = LSTCONV_PATH;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc) megabytes = std::strtoull(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--lstconv") == 0 && i + 1 < argc) lstconv = argv[++i];
  }

  const fs::path dir = fs::temp_directory_path() / ("corvent-bench-lstconv-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path listing = dir / "big.lst";

  std::printf("generating %llu MB listing in %s\n", static_cast<unsigned long long>(megabytes),
              dir.c_str());
  std::uint64_t lines = 0;
  {
    std::ofstream out(listing, std::ios::binary);
    Random rnd;
    unsigned address = 0x0800, labelCount = 0;
    std::string chunk;
    std::uint64_t written = 0;
    const std::uint64_t target = megabytes << 20;
    while (written < target) {
      chunk.clear();
      while (chunk.size() < (1u << 20)) {
        appendLine(chunk, rnd, address, labelCount);
        ++lines;
      }
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      written += chunk.size();
    }
    if (!out) {
      std::fprintf(stderr, "bench_lstconv: cannot write %s\n", listing.c_str());
      return 1;
    }
  }
  std::printf("%llu lines, %.1f MB\n", static_cast<unsigned long long>(lines),
              static_cast<double>(fs::file_size(listing)) / (1 << 20));

  const std::string runLstconv = shellQuoted(lstconv) + " " + shellQuoted(listing.string()) + " 2>/dev/null";
  const std::string runWc = "wc -l < " + shellQuoted(listing.string()) + " > /dev/null";
  double bestLstconv = 1e30, bestWc = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    bestWc = std::min(bestWc, secondsOf(runWc));
    bestLstconv = std::min(bestLstconv, secondsOf(runLstconv));
  }
  const auto pdxSize = fs::file_size(dir / "big.PDX");
  const auto dbgSize = fs::file_size(dir / "big.DBG");
  std::printf("lstconv: %.3f s  (wrote %.1f MB .PDX, %.1f MB .DBG)\n", bestLstconv,
              static_cast<double>(pdxSize) / (1 << 20), static_cast<double>(dbgSize) / (1 << 20));
  std::printf("wc -l:   %.3f s\n", bestWc);
  std::printf("ratio lstconv / wc -l: %.2f  (goal <= 4)\n", bestLstconv / bestWc);

  if (keep) {
    std::printf("kept %s\n", dir.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
