/*
 * Tests the Modbus TCP frame helpers on byte arrays alone, with no socket: request encoding,
 * checking a read reply's header, matching a reply's MBAP header to a request, sizing a frame from
 * that header, and decoding a whole read reply. Each table pins either the value returned or the
 * exact error text, so the wording of these messages is part of what the tests hold fixed.
 */
#include "serial/modbus_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ModbusFrames, RequestLayout)
{
    // Transaction 0x0102, unit 0x11, function 4, address 0x0203, count 125: each 16-bit field goes
    // high byte first, the protocol id is 0, and the length 6 counts the unit, the function and
    // the four bytes after it.
    const auto read = modbus::request(0x0102, 0x11, 4, 0x0203, 125);
    EXPECT_EQ(Bytes(read.begin(), read.end()),
              (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x06, 0x11, 0x04, 0x02, 0x03, 0x00, 0x7D}));
    // For function 5 the last field carries the coil value, so 0xFF00 fills bytes 10 and 11 high
    // byte first.
    const auto coil = modbus::request(1, 1, 5, 7, 0xFF00);
    EXPECT_EQ(coil[10], 0xFF);
    EXPECT_EQ(coil[11], 0x00);
}

TEST(ModbusFrames, ReadHeaderChecks)
{
    struct Case
    {
        // The seven MBAP bytes, then the function, then the byte count, or the exception code when
        // the function has its high bit set.
        std::array<std::uint8_t, 9> header;
        std::uint8_t function;
        std::uint16_t count;
        std::string error;  // empty: accepted
    };
    // The accepted case has length 7 (unit, function, byte count and four data bytes) and byte
    // count 4, which is twice the 2 registers asked for; 0x83 is function 3 with the exception bit
    // 0x80.
    const Case cases[] = {
        {{0, 1, 0, 0, 0, 7, 1, 0x03, 0x04}, 3, 2, ""},
        {{0, 1, 0, 0, 0, 3, 1, 0x83, 0x02}, 3, 2, "Modbus exception: function=0x83 code=0x02 (Illegal Data Address)"},
        {{0, 1, 0, 0, 0, 3, 1, 0x84, 0x09}, 4, 2, "Modbus exception: function=0x84 code=0x09 (Unknown)"},
        {{0, 1, 0, 0, 0, 3, 1, 0x84, 0x06}, 4, 2, "Modbus exception: function=0x84 code=0x06 (Server Device Busy)"},
        {{0, 1, 0, 0, 0, 7, 1, 0x04, 0x04}, 3, 2, "Modbus: expected function 0x03, got 0x04"},
        {{0, 1, 0, 0, 0, 7, 1, 0x03, 0x02}, 3, 2, "Modbus: unexpected byte count 2 (expected 4)"},
        {{0, 1, 0, 0, 0, 3, 1, 0x03, 0x00}, 3, 0, "Modbus: unexpected byte count 0 (expected 0)"},
        // Twice 128 does not fit the byte count, so such a read can never succeed.
        {{0, 1, 0, 0, 0, 3, 1, 0x03, 0x00}, 3, 128, "Modbus: unexpected byte count 0 (expected 256)"},
    };
    for (const auto &c : cases) {
        // On success the value is the number of data bytes that follow the header, twice the
        // register count.
        const auto checked = modbus::check_read_header(c.header, c.function, c.count);
        if (c.error.empty())
            EXPECT_EQ(checked.value(), 2U * c.count);
        else
            EXPECT_EQ(checked.error().message(), c.error);
    }
}

TEST(ModbusFrames, ReplyMatchingAndFrameSize)
{
    struct Case
    {
        const char *name;
        std::array<std::uint8_t, 7> mbap;
        // True only when the transaction (both bytes), a protocol id of zero and the unit all
        // match.
        bool answers;  // the request of transaction 0x0105 to unit 1
        std::string size;  // or the error
    };
    // The frame size is 6 plus the length field (7 gives 13, 3 gives 9, 254 gives 260). The length
    // is checked whether or not the frame answers the request, and it is read as 16 bits, so a
    // high byte of 1 makes 263.
    const Case cases[] = {
        {"the reply", {0x01, 0x05, 0, 0, 0, 7, 1}, true, "13"},
        {"an earlier transaction", {0x01, 0x04, 0, 0, 0, 7, 1}, false, "13"},
        {"the same low byte", {0x02, 0x05, 0, 0, 0, 7, 1}, false, "13"},
        {"another unit", {0x01, 0x05, 0, 0, 0, 7, 2}, false, "13"},
        {"another protocol", {0x01, 0x05, 0x00, 0x01, 0, 7, 1}, false, "13"},
        {"an exception, the shortest", {0x01, 0x05, 0, 0, 0, 3, 1}, true, "9"},
        {"the longest", {0x01, 0x05, 0, 0, 0, 254, 1}, true, "260"},
        {"too short", {0x01, 0x05, 0, 0, 0, 2, 1}, true, "Modbus: unexpected length 2 (expected 3 to 254)"},
        {"too long", {0x01, 0x05, 0, 0, 0, 255, 1}, true, "Modbus: unexpected length 255 (expected 3 to 254)"},
        {"length high byte", {0x01, 0x05, 0, 0, 1, 7, 1}, true, "Modbus: unexpected length 263 (expected 3 to 254)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modbus::answers(c.mbap, 0x0105, 1), c.answers);
        const auto size = modbus::frame_size(c.mbap);
        // Compared as text so that one column holds either a size or an error.
        EXPECT_EQ(size.ok() ? std::to_string(size.value()) : size.error().message(), c.size);
    }
}

TEST(ModbusFrames, WholeReplyDecoding)
{
    // A nine-byte header followed by two registers, each high byte first.
    const Bytes reply{0, 1, 0, 0, 0, 7, 1, 0x03, 0x04, 0x12, 0x34, 0xFF, 0xFE};
    EXPECT_EQ(modbus::parse_read_reply(reply, 3, 2).value(), (std::vector<std::uint16_t>{0x1234, 0xFFFE}));
    // Twelve bytes hold the whole header but not all the data, which reads as a closed connection;
    // eight bytes fall short of the header itself.
    EXPECT_EQ(modbus::parse_read_reply(std::span(reply).first(12), 3, 2).error().message(),
              "Modbus: connection closed during read");
    EXPECT_EQ(modbus::parse_read_reply(std::span(reply).first(8), 3, 2).error().message(),
              "Modbus response too short: 8 bytes (expected >= 9)");
}

}  // namespace
}  // namespace quelvane
