#include "lib/thread_name.h"

#include <pthread.h>

#include <string>

namespace quelvane {

void set_current_thread_name(std::string_view name)
{
    constexpr std::size_t max_length = 15;  // the kernel's limit, without the terminating zero
    const std::string text(name.substr(0, max_length));
    (void)pthread_setname_np(pthread_self(), text.c_str());
}

}  // namespace quelvane
