#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

namespace quelvane::ui {

struct Roaster;

/// The "connections" section of the settings: the active roaster's card and the roaster list with
/// its on/off switches, "Manage" and "Add new".
class ConnectionsSection : public QWidget
{
    Q_OBJECT

public:
    ConnectionsSection(UiContext &context, QWidget *parent = nullptr);

    /// Opens the roaster form (a new roaster when `roaster` is null).
    void open_form(const Roaster *roaster);

private:
    void rebuild_list();

    UiContext &m_context;
    QWidget *m_list = nullptr;
};

}  // namespace quelvane::ui
