#pragma once

// Little-endian integers and floats in byte buffers, independent of the host's byte order.
// Profile files store every multi-byte value this way.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "foundation/Bytes.h"

namespace quillora {

template <typename T>
concept LittleEndianValue = std::integral<T> || std::same_as<T, float>;

// The unsigned integer that holds a value's bits.
template <LittleEndianValue T>
struct LittleEndianBits {
    using type = std::make_unsigned_t<T>;
};
template <>
struct LittleEndianBits<float> {
    using type = uint32_t;
};

// Stores the value's little-endian form in the first sizeof(T) bytes of `out`; a float is
// stored as its IEEE 754 bit pattern. The encoders of the profile write straight into the
// image they fill, so this is the one place the byte order of a stored value is made.
template <LittleEndianValue T>
void storeLittleEndian(std::span<uint8_t, sizeof(T)> out, T value)
{
    using Unsigned = typename LittleEndianBits<T>::type;
    auto bits = std::bit_cast<Unsigned>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<uint8_t>(bits & 0xFF);
        if constexpr (sizeof(T) > 1) {
            bits = static_cast<Unsigned>(bits >> 8);
        }
    }
}

// Stores the value at `offset` of `out`, which the caller has sized to hold it.
template <LittleEndianValue T>
void storeLittleEndian(std::span<uint8_t> out, size_t offset, T value)
{
    storeLittleEndian<T>(out.subspan(offset).template first<sizeof(T)>(), value);
}

// Appends the value's little-endian form. Profiles hold millions of values: the bytes are
// placed in one step, not one at a time.
template <LittleEndianValue T>
void appendLittleEndian(foundation::Bytes& buffer, T value)
{
    const size_t at = buffer.size();
    buffer.resize(at + sizeof(T));
    storeLittleEndian(std::span<uint8_t>(buffer), at, value);
}

inline void appendZeros(foundation::Bytes& buffer, size_t count) { buffer.insert(buffer.end(), count, 0); }

// The `size` bytes at `offset`. The caller establishes that they lie inside `bytes`; a range
// that would leave it throws std::out_of_range instead of reading past the end.
inline std::span<const uint8_t> checkedSubspan(std::span<const uint8_t> bytes, size_t offset, size_t size)
{
    if (offset > bytes.size() || bytes.size() - offset < size) {
        throw std::out_of_range("read past the end of the buffer");
    }
    return bytes.subspan(offset, size);
}

// Reads the value stored little-endian at `offset`, under the same rule.
template <LittleEndianValue T>
T readLittleEndian(std::span<const uint8_t> bytes, size_t offset)
{
    checkedSubspan(bytes, offset, sizeof(T));
    using Unsigned = typename LittleEndianBits<T>::type;
    Unsigned bits = 0;
    for (size_t i = sizeof(T); i-- > 0;) {
        if constexpr (sizeof(T) > 1) {
            bits = static_cast<Unsigned>(bits << 8);
        }
        bits = static_cast<Unsigned>(bits | bytes[offset + i]);
    }
    return std::bit_cast<T>(bits);
}

}  // namespace quillora
