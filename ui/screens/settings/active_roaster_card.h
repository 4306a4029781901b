#pragma once

#include "widgets/screen_context.h"

#include <QFrame>

namespace quelvane::ui {

/// The card of the roaster the application connects to: status, what it is, and a connection test.
class ActiveRoasterCard : public QFrame
{
    Q_OBJECT

public:
    ActiveRoasterCard(UiContext &context, QWidget *parent = nullptr);

private:
    void rebuild();

    UiContext &m_context;
    QWidget *m_body = nullptr;
};

}  // namespace quelvane::ui
