/*
 * Produces random version 4 UUID text from two 64-bit draws of a per-thread Mersenne Twister. It
 * forces the version and variant bits, then prints the 128 bits as 8-4-4-4-12 lower-case hex
 * digits.
 */
#include "roasting/random_uuid.h"

#include <cstdint>
#include <random>

namespace quelvane {

std::string random_uuid()
{
    // One generator per thread, seeded once from the system's entropy source.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }()};
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    // Bits 12 to 15 of high hold the version nibble, which prints as the first digit of the third
    // group; the top two bits of low become binary 10.
    high = (high & ~0xF000ull) | 0x4000ull;                        // version 4
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);          // RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    auto append = [&](std::uint64_t bits, int from, int to) {
        for (int shift = from; shift >= to; shift -= 4)
            text.push_back(digits[(bits >> shift) & 0xF]);
    };
    append(high, 60, 32);
    text.push_back('-');
    append(high, 28, 16);
    text.push_back('-');
    append(high, 12, 0);
    text.push_back('-');
    append(low, 60, 48);
    text.push_back('-');
    append(low, 44, 0);
    return text;
}

}  // namespace quelvane
