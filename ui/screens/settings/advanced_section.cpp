/*
 * Builds the advanced settings page: a heading and one group of two switches, each marked "Beta",
 * with a wrapped hint under each. Toggling a switch sends a one-key Json patch to the general
 * settings store. The store's changed signal calls showStored, which reads the stored values back
 * into the switches with their signals blocked, so showing a value never writes it again.
 * showStored also runs once in the constructor, before that connection is made.
 */
#include "screens/settings/advanced_section.h"

#include "services/translator.h"
#include "stores/general_settings_store.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

/// One switch of a setting with the "Beta" mark beside it.
QCheckBox *beta_switch(const QString &label, const QString &beta, const char *setting, QWidget *parent, QVBoxLayout *column)
{
    // The switch and its badge share one row. The trailing stretch takes the spare width, so the
    // badge stays next to the label instead of drifting to the far edge.
    auto *row = new QHBoxLayout;
    auto *box = new QCheckBox(label, parent);
    // The object name is the setting's key, for example "liveHandoffEnabled", so each switch can
    // be looked up by the key it writes.
    box->setObjectName(QLatin1String(setting));
    row->addWidget(box);
    auto *badge = new QLabel(beta, parent);
    badge->setObjectName(QStringLiteral("betaBadge"));
    row->addWidget(badge);
    row->addStretch(1);
    column->addLayout(row);
    return box;
}

}  // namespace

AdvancedSection::AdvancedSection(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("advancedSettings"));
    // t prefixes every key, so t("logReplay") looks up "settings:advanced.logReplay".
    const auto t = [&](const char *key) { return m_context.translator.t(QStringLiteral("settings:advanced.") + QLatin1String(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *title = new QLabel(m_context.translator.t(QStringLiteral("settings:sections.advanced")), this);
    title->setObjectName(QStringLiteral("viewHeading"));
    column->addWidget(title);

    auto *experimental = new QGroupBox(t("experimental"), this);
    auto *features = new QVBoxLayout(experimental);
    const QString beta = m_context.translator.t(QStringLiteral("settings:beta"));
    m_handoff = beta_switch(t("liveHandoff"), beta, "liveHandoffEnabled", experimental, features);
    auto *handoff_hint = new QLabel(t("liveHandoffHint"), experimental);
    handoff_hint->setObjectName(QStringLiteral("mutedText"));
    handoff_hint->setWordWrap(true);
    features->addWidget(handoff_hint);
    m_replay = beta_switch(t("logReplay"), beta, "replayEnabled", experimental, features);
    auto *replay_hint = new QLabel(t("logReplayHint"), experimental);
    replay_hint->setObjectName(QStringLiteral("mutedText"));
    replay_hint->setWordWrap(true);
    features->addWidget(replay_hint);
    column->addWidget(experimental);
    column->addStretch(1);

    // toggled also fires when setChecked changes the state from code. For that reason showStored
    // blocks these signals before it sets the switches.
    connect(m_handoff, &QCheckBox::toggled, this, [this](bool on) { m_context.settings.set(Json{{"liveHandoffEnabled", on}}); });
    connect(m_replay, &QCheckBox::toggled, this, [this](bool on) { m_context.settings.set(Json{{"replayEnabled", on}}); });
    showStored();
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &AdvancedSection::showStored);
}

void AdvancedSection::showStored()
{
    const GeneralSettings &s = m_context.settings.settings();
    // The blocker lasts until the end of the function. Without it, setChecked would emit toggled,
    // write the same value back to the store and raise changed again.
    const QSignalBlocker quiet_handoff(m_handoff);
    m_handoff->setChecked(s.liveHandoffEnabled);
    const QSignalBlocker quiet_replay(m_replay);
    m_replay->setChecked(s.replayEnabled);
}

}  // namespace quelvane::ui
