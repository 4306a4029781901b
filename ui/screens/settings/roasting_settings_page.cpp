/*
 * Stacks the page heading and four settings sections in one column, passing each of them the
 * shared context; the shortcuts section receives only the translator.
 */
#include "screens/settings/roasting_settings_page.h"

#include "screens/settings/input_filter_section.h"
#include "screens/settings/phase_settings_section.h"
#include "screens/settings/roasting_options_section.h"
#include "screens/settings/shortcuts_section.h"

#include "services/translator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quelvane::ui {

RoastingSettingsPage::RoastingSettingsPage(UiContext &context, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("roastingSettings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *title = new QLabel(context.translator.t(QStringLiteral("settings:sections.roasting")), this);
    title->setObjectName(QStringLiteral("viewHeading"));
    column->addWidget(title);
    column->addWidget(new RoastingOptionsSection(context, this));
    column->addWidget(new InputFilterSection(context, this));
    column->addWidget(new PhaseSettingsSection(context, this));
    column->addWidget(new ShortcutsSection(context.translator, this));
    // The trailing stretch takes up the spare height, so the sections keep their natural heights
    // packed at the top.
    column->addStretch(1);
}

}  // namespace quelvane::ui
