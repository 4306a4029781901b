#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace quelvane::ui {

/// The "account" section of the settings: the signed-in user's profile card and "Log out", or
/// "Login required" (with why, when the remote service is not configured).
class AccountSection : public QWidget
{
    Q_OBJECT

public:
    AccountSection(UiContext &context, QWidget *parent = nullptr);

private:
    /// Shows the state of the gate. Widgets are updated in place, never replaced: the state changes
    /// inside the clicks of this section's own buttons.
    void refresh();

    UiContext &m_context;
    QWidget *m_signed_out = nullptr;
    QLabel *m_service_note = nullptr;
    QPushButton *m_login = nullptr;
    QWidget *m_card = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_email = nullptr;
    QLabel *m_memory_note = nullptr;
};

}  // namespace quelvane::ui
