/*
 * Remembers a yes from the confirm callback, so later close requests pass without asking; a no is
 * asked again next time.
 */
#include "shell/quit_guard.h"

namespace quelvane::ui {

QuitGuard::QuitGuard(Confirm confirm, Exit exit) : m_confirm(std::move(confirm)), m_exit(std::move(exit)) {}

bool QuitGuard::allow_close()
{
    if (m_confirmed)
        return true;
    m_confirmed = m_confirm();
    return m_confirmed;
}

void QuitGuard::request_quit()
{
    if (allow_close())
        m_exit(0);
}

}  // namespace quelvane::ui
