#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

class QLabel;
class QListWidget;

namespace quelvane::ui {

/// The editor's Roast Logs tab: the batches recorded with the profile, by their stored names;
/// deleted batches are left out.
class ProfileRoastLogsTab : public QWidget
{
    Q_OBJECT

public:
    ProfileRoastLogsTab(UiContext &context, QWidget *parent = nullptr);
    void load(const QString &profile_id);
    QListWidget *list() { return m_list; }

private:
    UiContext &m_context;
    QString m_profile_id;
    QLabel *m_status = nullptr;
    QListWidget *m_list = nullptr;
};

}  // namespace quelvane::ui
