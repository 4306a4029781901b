#pragma once

#include "data/profile.h"
#include "roasting/command_map.h"
#include "widgets/screen_context.h"

#include <QWidget>

class QVBoxLayout;

namespace quelvane::ui {

/// One setpoint category of the editor: a slider command of the profile's roaster.
struct SetpointCategory
{
    std::string key;
    QString label;
    QString unit;
    double min = 0;
    double max = 100;
    double step = 1;
    QString colour;
};

/// Why a profile offers no setpoint categories: the key of the text that says so, or empty.
struct SetpointCategories
{
    std::vector<SetpointCategory> categories;
    QString missing;  ///< "setpoints.selectRoasterFirst", "setpoints.noPreset" or "setpoints.noControlCommands"
};
SetpointCategories setpoint_categories(UiContext &context, const std::optional<QString> &roaster_id);

/// The editor's Setpoints tab: per category of the roaster's control commands, its timed values.
class ProfileSetpointsTab : public QWidget
{
    Q_OBJECT

public:
    ProfileSetpointsTab(UiContext &context, Profile &draft, QWidget *parent = nullptr);
    void reload();

Q_SIGNALS:
    void edited();

private:
    QWidget *category_box(const SetpointCategory &category);

    UiContext &m_context;
    Profile &m_draft;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
};

}  // namespace quelvane::ui
