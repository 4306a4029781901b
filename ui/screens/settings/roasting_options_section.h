#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

namespace quelvane::ui {

/// The roasting options of the general settings: auto-save, the start delay, the playback mode,
/// setpoint resets, the profile preview and the RoR readouts. Each change is stored (and saved) at once.
class RoastingOptionsSection : public QWidget
{
    Q_OBJECT

public:
    explicit RoastingOptionsSection(UiContext &context, QWidget *parent = nullptr);

private:
    void showStored();

    UiContext &m_context;
};

}  // namespace quelvane::ui
