#pragma once
// The A4 boards' resident firmware (firmware.s), assembled during the build
// and kept as data: the bytes of the board ROM from its load address up.

#include <cstddef>
#include <cstdint>

namespace target {

extern const std::uint8_t kA4Firmware[];
extern const std::size_t kA4FirmwareSize;
extern const std::uint16_t kA4FirmwareAddress;

}  // namespace target
