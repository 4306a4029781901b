/*
 * Builds the general settings panel. Theme, temperature and weight are segmented rows that write
 * to the settings store when a button is checked. Report paper size is written straight to local
 * storage under report_settings_key. Auto sync is a checkbox, and the language list sets the
 * translator's language. The settings buttons are named "setting.value", so showStored can find
 * the one matching a stored value; it runs once at construction and again on every store change.
 * It checks buttons with their signals blocked, so showing a stored value never writes it back.
 */
#include "shell/general_section.h"

#include "report/report_settings.h"
#include "services/local_storage.h"
#include "services/translator.h"
#include "shell/icons.h"
#include "stores/general_settings_store.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// value is what gets stored, and label_key is appended to "settings:general." for the button text.
struct Choice
{
    const char *value;
    const char *label_key;
};

/// A row of exclusive choices for one text setting, drawn as one segmented control; the buttons
/// carry the value in their name.
QWidget *choice_row(UiContext &context, const char *setting, std::initializer_list<Choice> choices, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QLatin1String(setting));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A QButtonGroup is exclusive by default, so checking one button unchecks the previously
    // checked one.
    auto *group = new QButtonGroup(row);
    for (const Choice &choice : choices) {
        auto *button = new QPushButton(context.translator.t(QStringLiteral("settings:general.") + QLatin1String(choice.label_key)), row);
        // For example "themeMode" with "dark" gives "themeMode.dark"; showStored builds the same
        // name from the stored value to find this button.
        button->setObjectName(QLatin1String(setting) + QLatin1Char('.') + QLatin1String(choice.value));
        button->setProperty("segment", true);
        button->setCheckable(true);
        button->setMinimumWidth(96);
        group->addButton(button);
        layout->addWidget(button);
        // Both strings are captured by value, so the lambda keeps its own copies for as long as
        // the button lives.
        const std::string key = setting;
        const std::string value = choice.value;
        QObject::connect(button, &QPushButton::toggled, row, [&context, key, value](bool on) {
            // The button that the group unchecks also emits toggled(false), which is ignored.
            // Clicking Dark while System is on writes only {"themeMode": "dark"}.
            if (on)
                context.settings.set(Json{{key, value}});
        });
    }
    // The stretch keeps the buttons packed to the left instead of spread across the row.
    layout->addStretch(1);
    return row;
}

}  // namespace

GeneralSection::GeneralSection(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("generalSettings"));
    const auto t = [&](const char *key) { return m_context.translator.t(QStringLiteral("settings:general.") + QLatin1String(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *title = new QLabel(m_context.translator.t(QStringLiteral("settings:sections.general")), this);
    title->setObjectName(QStringLiteral("viewHeading"));
    column->addWidget(title);

    auto *look_box = new QGroupBox(t("appearance"), this);
    auto *look = new QFormLayout(look_box);
    look->addRow(t("theme"), choice_row(m_context, "themeMode",
                                        {{"system", "themeSystem"}, {"dark", "themeDark"}, {"light", "themeLight"}}, look_box));
    column->addWidget(look_box);

    auto *units_box = new QGroupBox(t("units"), this);
    auto *units = new QFormLayout(units_box);
    units->addRow(t("temperature"), choice_row(m_context, "temperatureUnit",
                                               {{"celsius", "celsius"}, {"fahrenheit", "fahrenheit"}}, units_box));
    units->addRow(t("weight"), choice_row(m_context, "weightUnit", {{"kg", "kilogram"}, {"lb", "pound"}}, units_box));
    column->addWidget(units_box);

    // The report's paper: the system's unless chosen here.
    auto *report_box = new QGroupBox(t("report"), this);
    auto *report = new QFormLayout(report_box);
    auto *paper = new QWidget(report_box);
    paper->setObjectName(QStringLiteral("reportPageSize"));
    auto *paper_layout = new QHBoxLayout(paper);
    paper_layout->setContentsMargins(0, 0, 0, 0);
    paper_layout->setSpacing(0);
    auto *paper_group = new QButtonGroup(paper);
    // The paper size is not part of the settings store; it is read and written as its own storage
    // entry.
    const std::optional<Json> stored_paper = m_context.storage.get(report_settings_key);
    // A missing entry, or one that is not an object, means "auto"; an object without pageSize also
    // falls back to "auto". A stored {"pageSize": "a4"} checks the A4 button.
    const std::string chosen = stored_paper && stored_paper->is_object() ? stored_paper->value("pageSize", "auto") : "auto";
    for (const auto &[value, label] : {std::pair{"auto", "pageSizeAuto"}, std::pair{"a4", "pageSizeA4"},
                                       std::pair{"letter", "pageSizeLetter"}}) {
        auto *button = new QPushButton(t(label), paper);
        button->setObjectName(QStringLiteral("reportPageSize.") + QLatin1String(value));
        button->setProperty("segment", true);
        button->setCheckable(true);
        button->setMinimumWidth(96);
        // The stored choice is checked before the toggled handler is connected, so building the
        // row writes nothing.
        button->setChecked(chosen == value);
        paper_group->addButton(button);
        paper_layout->addWidget(button);
        const std::string page = value;
        // Each click stores a fresh object holding only pageSize. These buttons are not among the
        // ones showStored refreshes, so they reflect storage only as read at construction.
        connect(button, &QPushButton::toggled, this, [this, page](bool on) {
            if (on)
                m_context.storage.set(report_settings_key, Json{{"pageSize", page}});
        });
    }
    paper_layout->addStretch(1);
    report->addRow(t("pageSize"), paper);
    column->addWidget(report_box);

    auto *sync_box = new QGroupBox(t("sync"), this);
    auto *sync = new QVBoxLayout(sync_box);
    auto *auto_sync = new QCheckBox(t("autoSync"), sync_box);
    auto_sync->setObjectName(QStringLiteral("autoSyncEnabled"));
    // Every toggle writes, unchecking included; showStored blocks this checkbox's signals, so
    // refreshing from the store does not echo back.
    connect(auto_sync, &QCheckBox::toggled, this, [this](bool on) { m_context.settings.set(Json{{"autoSyncEnabled", on}}); });
    sync->addWidget(auto_sync);
    column->addWidget(sync_box);

    auto *language_box = new QGroupBox(t("language"), this);
    auto *language_column = new QVBoxLayout(language_box);
    auto *languages = new QListWidget(language_box);
    languages->setObjectName(QStringLiteral("languageList"));
    static const std::pair<const char *, const char *> names[] = {
        {"en", "English"}, {"ko", "한국어"}, {"ja", "日本語"}, {"zh", "中文"}};
    // The tick takes the palette's highlight colour at construction time.
    const QColor tick = palette().color(QPalette::Highlight);
    // A transparent pixmap of the icon's own 18×18 size gives the unticked rows the same indent as
    // the ticked one.
    QPixmap blank(18, 18);
    blank.fill(Qt::transparent);
    for (const auto &[code, name] : names) {
        const bool current = m_context.translator.language() == QLatin1String(code);
        auto *item = new QListWidgetItem(QString::fromUtf8(name), languages);
        // The language code rides in UserRole; the click handler reads it back from there.
        item->setData(Qt::UserRole, QLatin1String(code));
        item->setSizeHint(QSize(0, 34));
        // The current language carries a tick; the others leave room for it, so the names line up.
        item->setIcon(current ? app_icon(AppIcon::success, tick) : QIcon(blank));
    }
    languages->setIconSize(QSize(18, 18));
    // Four rows of 34 plus 8 spare gives 144 pixels, sized for the four entries in names, so a
    // fifth language needs this changed.
    languages->setFixedHeight(4 * 34 + 8);
    languages->setFrameShape(QFrame::NoFrame);
    // Only the translator's language is set here; the ticks on this list are drawn once, at
    // construction.
    connect(languages, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_context.translator.set_language(item->data(Qt::UserRole).toString());
    });
    language_column->addWidget(languages);
    column->addWidget(language_box);
    column->addStretch(1);

    // This runs after every widget exists, since showStored looks the buttons and checkbox up by
    // name.
    showStored();
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &GeneralSection::showStored);
}

void GeneralSection::showStored()
{
    const GeneralSettings &s = m_context.settings.settings();
    const std::pair<const char *, QString> texts[] = {
        {"themeMode", s.themeMode}, {"temperatureUnit", s.temperatureUnit}, {"weightUnit", s.weightUnit}};
    for (const auto &[setting, value] : texts) {
        // A stored value with no matching button, such as an unknown theme string, leaves that row
        // as it was.
        if (auto *button = findChild<QPushButton *>(QLatin1String(setting) + QLatin1Char('.') + value)) {
            // Without the blocker, checking the button would call settings.set, which raises
            // changed again and re-enters this method.
            const QSignalBlocker quiet(button);
            button->setChecked(true);
        }
    }
    // The checkbox was created by the constructor under this name, so the lookup is expected to
    // succeed.
    auto *auto_sync = findChild<QCheckBox *>(QStringLiteral("autoSyncEnabled"));
    const QSignalBlocker quiet(auto_sync);
    auto_sync->setChecked(s.autoSyncEnabled);
}

}  // namespace quelvane::ui
