#pragma once
// Sparse byte store for target memory: 0xFF (erased) wherever nothing was
// written, 4 KiB chunks allocated on first write, so a board with a 16 MiB
// paged address space starts instantly.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace boardsim {

class Memory {
 public:
  static constexpr uint32_t kSize = 0x1000100;  // 16 MiB + 256: the paged image form

  uint8_t get(uint32_t address) const;
  void set(uint32_t address, uint8_t value);
  void fill(uint32_t first, uint32_t last, uint8_t value);
  // Calls f(address, value) for every byte that is not 0xFF, in address order.
  void forEachUsed(const std::function<void(uint32_t, uint8_t)>& f) const;

 private:
  static constexpr uint32_t kChunk = 4096;
  std::array<std::unique_ptr<uint8_t[]>, (kSize + kChunk - 1) / kChunk> chunks_;
};

// Motorola S-records. Loading takes S1/S2/S3 data records at the address they
// carry; a bad line gives an error text with its number.
bool loadSRecords(const std::string& path, const std::function<void(uint32_t, uint8_t)>& store,
                  std::string* error);
// Writes the used bytes as S1 records (S2 above 0xFFFF, S3 above 0xFFFFFF),
// 32 data bytes at most, then the matching S9/S8/S7 end record. Lines end in
// CR LF.
bool writeSRecords(const std::string& path, const Memory& memory, uint32_t first, uint32_t last,
                   std::string* error);

}  // namespace boardsim
