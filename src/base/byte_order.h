#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace brask::tovak {

static_assert(std::endian::native == std::endian::little);

// Numbers at any alignment. The caller names the width, and has checked that the bytes are there.

template <class Number>
[[nodiscard]] Number LoadLittle(const std::uint8_t* bytes) {
  Number value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <class Number>
void StoreLittle(std::uint8_t* bytes, std::type_identity_t<Number> value) {
  std::memcpy(bytes, &value, sizeof value);
}

[[nodiscard]] constexpr std::uint16_t LoadBig16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Stores the low 16 bits.
constexpr void StoreBig16(std::uint8_t* bytes, std::uint32_t value) {
  bytes[0] = static_cast<std::uint8_t>(value >> 8);
  bytes[1] = static_cast<std::uint8_t>(value);
}

[[nodiscard]] constexpr std::uint8_t LowByte(std::uint64_t value) {
  return static_cast<std::uint8_t>(value);
}

}  // namespace brask::tovak
