#pragma once

#include <functional>

namespace quelvane::ui {

/// Asks before the application goes away. A close request is held back until the user confirms;
/// once confirmed, the next close request passes without asking again.
class QuitGuard
{
public:
    using Confirm = std::function<bool()>;
    using Exit = std::function<void(int status)>;

    QuitGuard(Confirm confirm, Exit exit);

    /// A close request of the main window: true when the window may close now.
    bool allow_close();
    /// The Quit menu item: exits with status 0 once confirmed.
    void request_quit();

private:
    Confirm m_confirm;
    Exit m_exit;
    bool m_confirmed = false;
};

}  // namespace quelvane::ui
