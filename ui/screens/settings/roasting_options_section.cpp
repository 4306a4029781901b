/*
 * Builds a group of switches, two spin boxes and a combo box that are each bound to one key of the
 * general settings. Every widget writes its own key into the settings store as soon as the user
 * changes it. showStored copies the stored values back into the widgets, once at construction and
 * again whenever the store reports a change. The object name of each widget is its setting key,
 * which lets showStored find the widget again with findChild. Signal blockers stop that refill
 * from writing the same values back.
 */
#include "screens/settings/roasting_options_section.h"

#include "roasting/units.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <string>

namespace quelvane::ui {

RoastingOptionsSection::RoastingOptionsSection(UiContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("roastingOptions"));
    // Prefixes every key, so "title" looks up "settings:roasting.title".
    const auto t = [&](const char *key) { return m_context.translator.t(QStringLiteral("settings:roasting.") + QLatin1String(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(t("title"), this);
    auto *form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft);

    // The setting key also becomes the toggle's object name, which showStored relies on to find
    // the toggle again; the slot captures its own std::string copy of the key.
    const auto add_switch = [&](const char *key, const char *setting) {
        auto *toggle = new QCheckBox(t(key), box);
        toggle->setObjectName(QLatin1String(setting));
        const std::string name = setting;
        // Stores a one-key object, for example {"autoSaveSession": true}.
        connect(toggle, &QCheckBox::toggled, this, [this, name](bool on) { m_context.settings.set(Json{{name, on}}); });
        form->addRow(toggle);
        return toggle;
    };
    add_switch("autoSave", "autoSaveSession");
    add_switch("resetOnLoad", "resetSetpointsOnLoad");
    add_switch("startDelay", "startDelayEnabled");

    auto *delay = new QSpinBox(box);
    delay->setObjectName(QStringLiteral("startDelaySeconds"));
    delay->setRange(0, 60);
    delay->setSuffix(QStringLiteral(" s"));
    // With keyboard tracking off, valueChanged fires only when the edit is committed or the arrows
    // are used, so typing 45 does not store 4 first.
    delay->setKeyboardTracking(false);
    delay->setMinimumWidth(110);
    connect(delay, &QSpinBox::valueChanged, this, [this](int seconds) { m_context.settings.set(Json{{"startDelaySeconds", seconds}}); });
    form->addRow(t("startDelaySeconds"), delay);

    auto *mode = new QComboBox(box);
    mode->setObjectName(QStringLiteral("defaultPlaybackMode"));
    // Shows the translated "modes.<choice>" text but keeps the raw choice as item data, which is
    // what gets stored and what showStored matches with findData.
    for (const char *choice : {"playback", "record", "manual"})
        mode->addItem(t((std::string("modes.") + choice).c_str()), QLatin1String(choice));
    // activated fires only on a user's choice, not on showStored's setCurrentIndex.
    connect(mode, &QComboBox::activated, this, [this, mode](int index) {
        m_context.settings.set(Json{{"defaultPlaybackMode", mode->itemData(index).toString().toStdString()}});
    });
    form->addRow(t("playbackMode"), mode);

    add_switch("resetOnComplete", "resetSetpointsOnComplete");
    add_switch("profilePreview", "showProfilePreviewOnLoad");
    add_switch("softwareBeanRor", "softwareBeanRor");
    add_switch("airRor", "airRorEnabled");

    auto *period = new QSpinBox(box);
    period->setObjectName(QStringLiteral("rorPeriod"));
    period->setRange(0, 30);
    period->setSuffix(QStringLiteral(" s"));
    period->setKeyboardTracking(false);
    period->setMinimumWidth(110);
    connect(period, &QSpinBox::valueChanged, this, [this](int seconds) {
        // Stored as text with an "s" suffix, so 12 becomes "12s"; showStored turns it back into
        // seconds with parse_ror_period.
        m_context.settings.set(Json{{"rorPeriod", QStringLiteral("%1s").arg(seconds).toStdString()}});
    });
    form->addRow(t("rorPeriod"), period);
    column->addWidget(box);

    // Every signal is already connected at this point, so showStored's signal blockers are what
    // keep this first fill from writing back to the store.
    showStored();
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &RoastingOptionsSection::showStored);
}

void RoastingOptionsSection::showStored()
{
    const GeneralSettings &s = m_context.settings.settings();
    const std::pair<const char *, bool> switches[] = {
        {"autoSaveSession", s.autoSaveSession},
        {"resetSetpointsOnLoad", s.resetSetpointsOnLoad},
        {"startDelayEnabled", s.startDelayEnabled},
        {"resetSetpointsOnComplete", s.resetSetpointsOnComplete},
        {"showProfilePreviewOnLoad", s.showProfilePreviewOnLoad},
        {"softwareBeanRor", s.softwareBeanRor},
        {"airRorEnabled", s.airRorEnabled},
    };
    // findChild looks up each toggle by the key that add_switch gave it as its object name, so
    // every key listed here must have been added through add_switch.
    for (const auto &[name, on] : switches) {
        auto *toggle = findChild<QCheckBox *>(QLatin1String(name));
        // Without the blocker, toggled would fire and store the value that was just read, raising
        // another changed signal.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    auto *delay = findChild<QSpinBox *>(QStringLiteral("startDelaySeconds"));
    {
        const QSignalBlocker quiet(delay);
        delay->setValue(s.startDelaySeconds);
    }
    // The delay's length only matters while the delay is on.
    if (auto *form = qobject_cast<QFormLayout *>(findChild<QGroupBox *>()->layout()))
        form->setRowVisible(delay, s.startDelayEnabled);
    auto *mode = findChild<QComboBox *>(QStringLiteral("defaultPlaybackMode"));
    {
        const QSignalBlocker quiet(mode);
        // findData returns -1 for an unknown stored mode, and std::max turns that into the first
        // item, "playback".
        mode->setCurrentIndex(std::max(0, mode->findData(s.defaultPlaybackMode)));
    }
    auto *period = findChild<QSpinBox *>(QStringLiteral("rorPeriod"));
    const QSignalBlocker quiet(period);
    // This blocker lasts until the function returns, which covers the setValue call.
    period->setValue(parse_ror_period(s.rorPeriod.toStdString()));
}

}  // namespace quelvane::ui
