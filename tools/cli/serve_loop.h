#pragma once

#include <istream>
#include <ostream>

namespace quelvane {
class Backend;
}

namespace quelvane::cli {

/// Serves JSON-line requests from `in` until it ends, answering and forwarding every back-end event
/// as JSON lines on `out`. Calls run concurrently; at end of input the loop waits for those still
/// running. A malformed line gets an error line and the loop goes on.
void serve_loop(Backend &backend, std::istream &in, std::ostream &out);

}  // namespace quelvane::cli
