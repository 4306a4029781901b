#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

namespace quelvane::ui {

/// The "roasting" settings section: the roasting options, the input filter and the roast phases,
/// one above the other.
class RoastingSettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit RoastingSettingsPage(UiContext &context, QWidget *parent = nullptr);
};

}  // namespace quelvane::ui
