/*
 * Checks the S7 frame builders byte for byte and the reply parsers' results and exact error
 * messages. Builders return fixed arrays, which are turned into vectors for comparison. Replies
 * are made with ack_data from the test replies header, whose optional trailing arguments set the
 * ROSCTR byte and an error class.
 */
#include "serial/s7_frames.h"

#include "s7_replies.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a builder's fixed-size frame into a vector so that EXPECT_EQ can compare it with a
// literal.
template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N> &frame)
{
    return Bytes(frame.begin(), frame.end());
}

using test::s7_reply::ack_data;

TEST(S7Frames, RequestsAreLaidOutByteForByte)
{
    // Fourth byte 0x16 is the TPKT length, 22, which matches the frame size; the frame is built
    // from the fourth TSAP candidate.
    EXPECT_EQ(bytes(s7::connection_request(s7::tsap_candidates[3])),
              (Bytes{0x03, 0x00, 0x00, 0x16, 0x11, 0xE0, 0x00, 0x00, 0x00, 0x01, 0x00,
                     0xC0, 0x01, 0x0A, 0xC1, 0x02, 0x01, 0x00, 0xC2, 0x02, 0x02, 0x00}));
    EXPECT_EQ(bytes(s7::setup_communication_request()),
              (Bytes{0x03, 0x00, 0x00, 0x19, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x04, 0x00,
                     0x00, 0x08, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0xE0}));
    // With byte offset 10 and length 80, both the length field and the 3-byte address read 0x50,
    // because the start is given in bits: 10 × 8 = 80. DB 300 appears as 0x012C, and 0x1234
    // appears at bytes 11–12.
    EXPECT_EQ(bytes(s7::read_var_request(0x1234, 0x84, 300, 10, 80)),
              (Bytes{0x03, 0x00, 0x00, 0x1F, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x12, 0x34, 0x00, 0x0E, 0x00,
                     0x00, 0x04, 0x01, 0x12, 0x0A, 0x10, 0x02, 0x00, 0x50, 0x01, 0x2C, 0x84, 0x00, 0x00, 0x50}));
    // Offset 4 becomes bit address 0x20 = 32; the value -2 is sent as 0xFF 0xFE, with transport
    // size 0x04 and a length of 0x10 = 16 bits.
    EXPECT_EQ(bytes(s7::write_int_request(2, 5, 4, -2)),
              (Bytes{0x03, 0x00, 0x00, 0x25, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0E,
                     0x00, 0x06, 0x05, 0x01, 0x12, 0x0A, 0x10, 0x04, 0x00, 0x01, 0x00, 0x05, 0x84, 0x00, 0x00,
                     0x20, 0x00, 0x04, 0x00, 0x10, 0xFF, 0xFE}));
}

TEST(S7Frames, BoolAddressAddsTheBitAndRealIsBigEndianSingle)
{
    const auto boolean = s7::write_bool_request(3, 7, 10, 3, true);
    EXPECT_EQ(Bytes(boolean.begin() + 15, boolean.begin() + 17), (Bytes{0x00, 0x05}));
    EXPECT_EQ(boolean[22], 0x01);                                             // transport size BIT
    // The bit address is byte 10 × 8 + bit 3 = 83.
    EXPECT_EQ(Bytes(boolean.begin() + 28, boolean.begin() + 31), (Bytes{0x00, 0x00, 83}));
    EXPECT_EQ(Bytes(boolean.begin() + 31, boolean.end()), (Bytes{0x00, 0x03, 0x00, 0x01, 0x01}));
    // A bit number past 7 runs on into the next bytes.
    const auto far_bit = s7::write_bool_request(3, 7, 10, 9, false);
    // Bit 9 is not limited to 0–7: 80 + 9 = 89. The data byte for false is 0x00.
    EXPECT_EQ(far_bit[30], 89);
    EXPECT_EQ(far_bit[35], 0x00);

    const auto real = s7::write_real_request(4, 7, 2, 1.5F);
    EXPECT_EQ(real.size(), 39U);
    EXPECT_EQ(real[22], 0x08);
    // The length is 0x20 = 32 bits, followed by 1.5 as a big-endian single.
    EXPECT_EQ(Bytes(real.begin() + 31, real.end()), (Bytes{0x00, 0x04, 0x00, 0x20, 0x3F, 0xC0, 0x00, 0x00}));
}

TEST(S7Frames, TpktHeaderBounds)
{
    struct Case
    {
        std::array<std::uint8_t, 4> header;
        std::string error;  // empty: accepted
    };
    // The length is bytes 2–3, big-endian: 4 and 4096 are accepted, while 3 and 4097 are not. The
    // version byte must be 0x03, and each message starts with the context passed in.
    const Case cases[] = {
        {{0x03, 0x00, 0x00, 0x04}, ""},
        {{0x03, 0x00, 0x10, 0x00}, ""},
        {{0x03, 0x00, 0x00, 0x03}, "ctx: invalid TPKT length 3"},
        {{0x03, 0x00, 0x10, 0x01}, "ctx: invalid TPKT length 4097"},
        {{0x0A, 0x00, 0x00, 0x16}, "ctx: invalid TPKT version 0x0A"},
    };
    for (const auto &c : cases) {
        const auto length = s7::tpkt_length(c.header, "ctx");
        if (c.error.empty())
            EXPECT_EQ(length.value(), static_cast<std::size_t>((c.header[2] << 8) | c.header[3]));
        else
            EXPECT_EQ(length.error().message(), c.error);
    }
}

TEST(S7Frames, SetupReplyGivesThePduSizeWhenItHoldsIt)
{
    const auto full = ack_data({0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, 0x03, 0xC0}, {});
    ASSERT_EQ(full.size(), 27U);
    // The PDU size comes from the last two parameter bytes, 0x03C0 = 960.
    EXPECT_EQ(s7::parse_setup_reply(full).value(), std::optional<std::uint16_t>(960));
    // Any prefix from 12 to 26 bytes parses as a reply without a PDU size; only 11 bytes or fewer
    // is an error.
    for (std::size_t size = 12; size <= 26; ++size)
        EXPECT_EQ(s7::parse_setup_reply(std::span(full).first(size)).value(), std::nullopt) << size;

    EXPECT_EQ(s7::parse_setup_reply(std::span(full).first(11)).error().message(),
              "S7 setup response too short: 11 bytes");
    auto wrong_protocol = full;
    // Byte 7 is the protocol ID, which the builders set to 0x32.
    wrong_protocol[7] = 0x31;
    EXPECT_EQ(s7::parse_setup_reply(wrong_protocol).error().message(), "S7 setup: invalid protocol ID 0x31");
    EXPECT_EQ(s7::parse_setup_reply(ack_data({}, {}, 0x02)).error().message(),
              "S7 setup: expected Ack_Data (0x03), got 0x02");
}

TEST(S7Frames, ReadVarReplyDecoding)
{
    const Bytes read_parameters{0x04, 0x01};
    // The messages show the fields: whether the read targets a DB, the DB number, the requested
    // size and the PDU size.
    const s7::ReadVarContext db{true, 5, 80, 480};
    const s7::ReadVarContext area{false, 0, 500, 480};

    // Transport size 4 counts bits; any other size counts bytes, cut to what the frame holds.
    EXPECT_EQ(s7::parse_read_var_reply(ack_data(read_parameters, {0xFF, 0x04, 0x00, 0x10, 0xAB, 0xCD}), db).value(),
              (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(s7::parse_read_var_reply(ack_data(read_parameters, {0xFF, 0x09, 0x00, 0x10, 1, 2, 3}), db).value(),
              (Bytes{1, 2, 3}));

    struct Case
    {
        Bytes frame;
        s7::ReadVarContext context;
        std::string error;
    };
    // The same fault is worded differently for DB and area reads: a ROSCTR of 0x02 on an area read
    // adds a hint that the requested 500 bytes may exceed the PDU size of 480.
    const Case cases[] = {
        {Bytes(18, 0x03), db, "S7 read DB5 response too short: 18 bytes"},
        {Bytes(18, 0x03), area, "S7 read area response too short: 18 bytes"},
        {ack_data(read_parameters, {}, 0x02), db, "S7 read: expected Ack_Data, got ROSCTR 0x02"},
        {ack_data(read_parameters, {}, 0x02), area, "S7 read area: PLC Ack without data (size 500 may exceed PDU 480)"},
        {ack_data(read_parameters, {}, 0x07), area, "S7 read area: expected Ack_Data, got 0x07"},
        {ack_data(read_parameters, {}, 0x03, 0x81), db, "S7 read DB5 error: class=0x81 code=0x07"},
        {ack_data(read_parameters, {}, 0x03, 0x85), area, "S7 read area error: class=0x85 code=0x07"},
        {ack_data(read_parameters, {0xFF, 0x04}), db, "S7 read DB5: data area offset 25 exceeds response 23"},
        {ack_data(read_parameters, {0xFF, 0x04}), area, "S7 read area: data area truncated"},
        {ack_data(read_parameters, {0x0A, 0x00, 0x00, 0x00}), db, "S7 read DB5: return 0x0A (Object does not exist)"},
        {ack_data(read_parameters, {0x07, 0x00, 0x00, 0x00}), db, "S7 read DB5: return 0x07 (Unknown)"},
        {ack_data(read_parameters, {0x05, 0x00, 0x00, 0x00}), area, "S7 read area: return code 0x05"},
        // A parameter length far past the frame is caught before any data is touched.
        {[&] { auto f = ack_data(read_parameters, {0xFF, 0x04, 0x00, 0x08, 1}); f[13] = 0xFF; return f; }(), db,
         "S7 read DB5: data area offset 65305 exceeds response 26"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s7::parse_read_var_reply(c.frame, c.context).error().message(), c.error);
}

TEST(S7Frames, WriteVarReplyChecks)
{
    const Bytes write_parameters{0x05, 0x01};
    // A data item of 0xFF counts as success; the last argument, 3, is the DB number that appears
    // in the messages.
    EXPECT_TRUE(s7::check_write_var_reply(ack_data(write_parameters, {0xFF}), s7::WriteKind::Int, 3).ok());
    // No data item at all still counts as success.
    EXPECT_TRUE(s7::check_write_var_reply(ack_data(write_parameters, {}), s7::WriteKind::Real, 3).ok());

    struct Case
    {
        Bytes frame;
        s7::WriteKind kind;
        std::string error;
    };
    // The kind chooses the wording of each message: Int, Bool and Real each have their own.
    const Case cases[] = {
        {Bytes(18, 0x03), s7::WriteKind::Int, "S7 write DB3 response too short: 18 bytes"},
        {Bytes(18, 0x03), s7::WriteKind::Bool, "S7 write bool response too short: 18 bytes"},
        {Bytes(18, 0x03), s7::WriteKind::Real, "S7 write DB3 REAL response too short: 18 bytes"},
        {ack_data(write_parameters, {0xFF}, 0x02), s7::WriteKind::Int, "S7 write: expected Ack_Data, got 0x02"},
        {ack_data(write_parameters, {0xFF}, 0x02), s7::WriteKind::Bool, "S7 write bool: expected Ack_Data, got 0x02"},
        {ack_data(write_parameters, {0xFF}, 0x02), s7::WriteKind::Real, "S7 write REAL: expected Ack_Data, got 0x02"},
        {ack_data(write_parameters, {}, 0x03, 0x81), s7::WriteKind::Bool, "S7 write bool DB3 error: class=0x81 code=0x07"},
        {ack_data(write_parameters, {0x05}), s7::WriteKind::Int, "S7 write DB3 return code: 0x05"},
        {ack_data(write_parameters, {0x0A}), s7::WriteKind::Real, "S7 write DB3 REAL return code: 0x0A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s7::check_write_var_reply(c.frame, c.kind, 3).error().message(), c.error);
}

TEST(S7Frames, ConnectionConfirmCheck)
{
    // Accepts a 7-byte frame with 0xD0 at byte 5; 6 bytes is too short, and any other PDU type
    // such as 0x80 is reported as a rejection.
    EXPECT_TRUE(s7::check_connection_confirm(Bytes{0x03, 0x00, 0x00, 0x07, 0x02, 0xD0, 0x00}).ok());
    EXPECT_EQ(s7::check_connection_confirm(Bytes{0x03, 0x00, 0x00, 0x07, 0x02, 0xD0}).error().message(),
              "Response too short: 6 bytes");
    EXPECT_EQ(s7::check_connection_confirm(Bytes{0x03, 0x00, 0x00, 0x07, 0x02, 0x80, 0x00}).error().message(),
              "COTP rejected (PDU type 0x80)");
}

}  // namespace
}  // namespace quelvane
