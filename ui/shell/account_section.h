#pragma once

#include "shell/screen_context.h"

#include <QWidget>

namespace quelvane::ui {

/// The "account" section of the settings: the signed-in user's profile card and "Log out", or
/// "Login required" (with why, when the remote service is not configured).
class AccountSection : public QWidget
{
    Q_OBJECT

public:
    AccountSection(UiContext &context, QWidget *parent = nullptr);

private:
    void rebuild();

    UiContext &m_context;
    QWidget *m_body = nullptr;
};

}  // namespace quelvane::ui
