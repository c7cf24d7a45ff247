#include "Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace boardsim {

uint8_t Memory::get(uint32_t address) const {
  if (address >= kSize) return 0xFF;
  const auto& c = chunks_[address / kChunk];
  return c ? c[address % kChunk] : 0xFF;
}

void Memory::set(uint32_t address, uint8_t value) {
  if (address >= kSize) return;
  auto& c = chunks_[address / kChunk];
  if (!c) {
    if (value == 0xFF) return;
    c.reset(new uint8_t[kChunk]);
    std::memset(c.get(), 0xFF, kChunk);
  }
  c[address % kChunk] = value;
}

void Memory::fill(uint32_t first, uint32_t last, uint8_t value) {
  for (uint64_t a = first; a <= last && a < kSize; ++a) set(static_cast<uint32_t>(a), value);
}

void Memory::forEachUsed(const std::function<void(uint32_t, uint8_t)>& f) const {
  for (uint32_t i = 0; i < chunks_.size(); ++i) {
    if (!chunks_[i]) continue;
    for (uint32_t j = 0; j < kChunk; ++j) {
      uint32_t a = i * kChunk + j;
      if (a < kSize && chunks_[i][j] != 0xFF) f(a, chunks_[i][j]);
    }
  }
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool hexByte(const std::string& s, size_t pos, uint8_t* out) {
  if (pos + 1 >= s.size()) return false;
  int h = hexDigit(s[pos]), l = hexDigit(s[pos + 1]);
  if (h < 0 || l < 0) return false;
  *out = static_cast<uint8_t>(h << 4 | l);
  return true;
}

}  // namespace

bool loadSRecords(const std::string& path, const std::function<void(uint32_t, uint8_t)>& store,
                  std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
      line.pop_back();
    if (line.empty()) continue;
    auto fail = [&](const char* why) {
      if (error) *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    if (line[0] != 'S' || line.size() < 4) return fail("not an S-record");
    char type = line[1];
    int addressBytes = 0;
    if (type == '1' || type == '9') addressBytes = 2;
    else if (type == '2' || type == '8') addressBytes = 3;
    else if (type == '3' || type == '7') addressBytes = 4;
    else if (type == '0' || type == '5' || type == '6') continue;
    else return fail("unknown record type");
    uint8_t count;
    if (!hexByte(line, 2, &count)) return fail("bad count");
    if (line.size() < 4 + 2u * count) return fail("record shorter than its count");
    std::vector<uint8_t> bytes(count);
    unsigned sum = count;
    for (int i = 0; i < count; ++i) {
      if (!hexByte(line, 4 + 2 * i, &bytes[i])) return fail("bad hex digit");
      sum += bytes[i];
    }
    if ((sum & 0xFF) != 0xFF) return fail("bad checksum");
    if (count < addressBytes + 1) return fail("count too small");
    if (type >= '7') break;  // end record
    uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) address = address << 8 | bytes[i];
    for (int i = addressBytes; i < count - 1; ++i) store(address++, bytes[i]);
  }
  return true;
}

bool writeSRecords(const std::string& path, const Memory& memory, uint32_t first, uint32_t last,
                   std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> runs;
  memory.forEachUsed([&](uint32_t a, uint8_t v) {
    if (a < first || a > last) return;
    if (runs.empty() || runs.back().first + runs.back().second.size() != a ||
        runs.back().second.size() == 32 || (a & 0x1F) == 0)
      runs.push_back({a, {}});
    runs.back().second.push_back(v);
  });
  int widest = 2;  // address bytes of the widest record
  for (const auto& [address, data] : runs) {
    const uint32_t last = static_cast<uint32_t>(address + data.size() - 1);
    // The image reaches 0x10000FF, beyond 24 bits: S3 there.
    int addressBytes = last > 0xFFFFFF ? 4 : last > 0xFFFF ? 3 : 2;
    widest = std::max(widest, addressBytes);
    unsigned count = addressBytes + data.size() + 1;
    unsigned sum = count;
    std::fprintf(f, "S%c%02X", '0' + addressBytes - 1, count);
    for (int i = addressBytes - 1; i >= 0; --i) {
      unsigned b = (address >> (8 * i)) & 0xFF;
      sum += b;
      std::fprintf(f, "%02X", b);
    }
    for (uint8_t b : data) {
      sum += b;
      std::fprintf(f, "%02X", b);
    }
    std::fprintf(f, "%02X\r\n", ~sum & 0xFF);
  }
  std::fputs(widest == 4 ? "S70500000000FA\r\n" : widest == 3 ? "S804000000FB\r\n" : "S9030000FC\r\n", f);
  bool ok = std::fclose(f) == 0;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

}  // namespace boardsim
