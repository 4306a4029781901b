// Feeds arbitrary controller bytes to the S7 reply decoders and to a whole session.
#include "memory_transport.h"
#include "serial/s7_frames.h"
#include "serial/s7_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace quelvane;
    const std::span<const std::uint8_t> frame(data, size);

    (void)s7::parse_read_var_reply(frame, {true, 1, 80, 480});
    (void)s7::parse_read_var_reply(frame, {false, 0, 80, 480});
    (void)s7::check_write_var_reply(frame, s7::WriteKind::Real, 1);
    (void)s7::parse_setup_reply(frame);
    (void)s7::check_connection_confirm(frame);
    if (size >= s7::tpkt_header_size)
        (void)s7::tpkt_length(frame.first<s7::tpkt_header_size>(), "fuzz");

    auto session = S7Session::connect(std::make_unique<fuzz::MemoryTransport>(data, size));
    if (session.ok()) {
        (void)session->read_db(1, 0, 80);
        (void)session->read_area(s7_area::flags, 0, 0, 16);
        (void)session->read_db_int(1, 2);
        (void)session->write_db_bool(1, 0, 3, true);
    }
    return 0;
}
