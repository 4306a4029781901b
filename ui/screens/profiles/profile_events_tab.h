#pragma once

#include "data/profile.h"
#include "widgets/screen_context.h"

#include <QWidget>

class QVBoxLayout;

namespace quelvane::ui {

/// The editor's Events tab: planned cracks, notes, phases and the total roast time.
class ProfileEventsTab : public QWidget
{
    Q_OBJECT

public:
    ProfileEventsTab(UiContext &context, Profile &draft, QWidget *parent = nullptr);
    void reload();

Q_SIGNALS:
    void edited();

private:
    QWidget *cracks_box();
    QWidget *notes_box();
    QWidget *phases_box();
    QWidget *end_time_box();
    void changed();

    UiContext &m_context;
    Profile &m_draft;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
};

}  // namespace quelvane::ui
