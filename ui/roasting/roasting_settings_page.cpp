/*
 * Stacks the roasting options, input filter and phase settings sections in one column with no
 * margins and 16-pixel gaps, each given the same UI context. The trailing stretch keeps them
 * packed at the top when the page is taller than they need.
 */
#include "roasting/roasting_settings_page.h"

#include "roasting/input_filter_section.h"
#include "roasting/phase_settings_section.h"
#include "roasting/roasting_options_section.h"

#include <QVBoxLayout>

namespace quelvane::ui {

RoastingSettingsPage::RoastingSettingsPage(UiContext &context, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("roastingSettings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new RoastingOptionsSection(context, this));
    column->addWidget(new InputFilterSection(context, this));
    column->addWidget(new PhaseSettingsSection(context, this));
    column->addStretch(1);
}

}  // namespace quelvane::ui
