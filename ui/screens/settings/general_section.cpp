/*
 * Builds the general settings section. Theme and units are segmented rows that write their value
 * into the general settings store. The report's paper size is kept in local storage under
 * `report_settings_key`. The sync button starts a `SettingsSync` run and shows its result for a
 * while. The language list sets the translator's language. `showStored` checks the matching
 * segment buttons and the auto-sync box from the store at build and on every store change, with
 * signals blocked so nothing is written back.
 */
#include "screens/settings/general_section.h"

#include "report/report_settings.h"
#include "services/local_storage.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "sync/settings_sync.h"
#include "widgets/icons.h"
#include "widgets/item_keys.h"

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
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace quelvane::ui {
namespace {

// `value` is what gets stored; `label_key` names the button's text under "settings:general.".
struct Choice
{
    const char *value;
    const char *label_key;
};

/// A row of exclusive choices drawn as one segmented control; the buttons carry `name` and the value
/// in their object name, and `chosen` hears the value of the button the user checks.
QWidget *segmented_row(const Translator &translator, const QString &name, std::initializer_list<Choice> choices,
                       std::function<void(const std::string &value)> chosen, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The group makes the buttons exclusive, so checking one unchecks the one checked before.
    auto *group = new QButtonGroup(row);
    for (const Choice &choice : choices) {
        auto *button = new QPushButton(translator.t(QStringLiteral("settings:general.") + QLatin1String(choice.label_key)), row);
        // For example the theme's dark button is named "themeMode.dark". `showStored` and the
        // paper-size lookup find buttons by exactly this name.
        button->setObjectName(name + QLatin1Char('.') + QLatin1String(choice.value));
        button->setProperty("segment", true);
        button->setCheckable(true);
        button->setMinimumWidth(96);
        group->addButton(button);
        layout->addWidget(button);
        // Both the newly checked and the unchecked button emit `toggled`; only the checked one
        // reports its value, so one click stores one value.
        QObject::connect(button, &QPushButton::toggled, row, [chosen, value = std::string(choice.value)](bool on) {
            if (on)
                chosen(value);
        });
    }
    layout->addStretch(1);
    return row;
}

/// A segmented row for one text setting of the general settings.
QWidget *choice_row(UiContext &context, const char *setting, std::initializer_list<Choice> choices, QWidget *parent)
{
    // The context is held by reference, so it must outlive the row. The setting key is copied into
    // the lambda.
    return segmented_row(context.translator, QLatin1String(setting), choices,
                         [&context, key = std::string(setting)](const std::string &value) {
                             context.settings.set(Json{{key, value}});
                         },
                         parent);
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
    // The paper size goes to local storage, not to the general settings store, so `showStored`
    // does not touch these buttons.
    auto *paper = segmented_row(m_context.translator, QStringLiteral("reportPageSize"),
                                {{"auto", "pageSizeAuto"}, {"a4", "pageSizeA4"}, {"letter", "pageSizeLetter"}},
                                [this](const std::string &page) {
                                    m_context.storage.set(report_settings_key, Json{{"pageSize", page}});
                                },
                                report_box);
    const std::optional<Json> stored_paper = m_context.storage.get(report_settings_key);
    // Falls back to "auto" when nothing is stored, when the stored value is not an object, or when
    // it has no "pageSize" key.
    const std::string chosen = stored_paper && stored_paper->is_object() ? stored_paper->value("pageSize", "auto") : "auto";
    // A stored size that names no button leaves every button unchecked. The blocker keeps the
    // restore from writing the value back.
    if (auto *button = paper->findChild<QPushButton *>(QStringLiteral("reportPageSize.") + QString::fromStdString(chosen))) {
        const QSignalBlocker quiet(button);
        button->setChecked(true);
    }
    report->addRow(t("pageSize"), paper);
    column->addWidget(report_box);

    auto *sync_box = new QGroupBox(t("sync"), this);
    auto *sync = new QVBoxLayout(sync_box);
    auto *sync_row = new QHBoxLayout;
    m_sync_button = new QPushButton(t("sync"), sync_box);
    m_sync_button->setObjectName(QStringLiteral("settingsSyncButton"));
    m_sync_button->setMinimumWidth(96);
    // Without a sync service the button stays disabled, and `startSync` also refuses to run.
    m_sync_button->setEnabled(m_context.settingsSync != nullptr);
    connect(m_sync_button, &QPushButton::clicked, this, &GeneralSection::startSync);
    m_sync_message = new QLabel(sync_box);
    m_sync_message->setObjectName(QStringLiteral("settingsSyncMessage"));
    m_sync_message->setTextFormat(Qt::PlainText);  // may carry the service's own error text
    m_sync_message->setWordWrap(true);
    m_sync_message->hide();
    sync_row->addWidget(m_sync_button);
    sync_row->addWidget(m_sync_message, 1);
    sync->addLayout(sync_row);
    m_message_timer = new QTimer(this);
    m_message_timer->setObjectName(QStringLiteral("settingsSyncMessageTimer"));
    m_message_timer->setSingleShot(true);
    // Single-shot; `start()` on a new result restarts the countdown, so each message stays the
    // full `sync_message_ms` from its own result.
    m_message_timer->setInterval(sync_message_ms);
    connect(m_message_timer, &QTimer::timeout, m_sync_message, &QLabel::hide);
    if (m_context.settingsSync) {
        // The screens are rebuilt on a language change: a sync under way still shows on the new button.
        showSyncing(m_context.settingsSync->syncing());
        connect(m_context.settingsSync, &SettingsSync::syncingChanged, this, &GeneralSection::showSyncing);
    }
    auto *auto_sync = new QCheckBox(t("autoSync"), sync_box);
    auto_sync->setObjectName(QStringLiteral("autoSyncEnabled"));
    connect(auto_sync, &QCheckBox::toggled, this, [this](bool on) { m_context.settings.set(Json{{"autoSyncEnabled", on}}); });
    sync->addWidget(auto_sync);
    column->addWidget(sync_box);

    auto *language_box = new QGroupBox(t("language"), this);
    auto *language_column = new QVBoxLayout(language_box);
    auto *languages = new QListWidget(language_box);
    languages->setObjectName(QStringLiteral("languageList"));
    static const std::pair<const char *, const char *> names[] = {
        {"en", "English"}, {"ko", "한국어"}, {"ja", "日本語"}, {"zh", "中文"}};
    // The tick takes the palette's highlight colour, and the transparent 18×18 blank keeps the
    // same icon width for the other rows.
    const QColor tick = palette().color(QPalette::Highlight);
    QPixmap blank(18, 18);
    blank.fill(Qt::transparent);
    for (const auto &[code, name] : names) {
        const bool current = m_context.translator.language() == QLatin1String(code);
        auto *item = new QListWidgetItem(QString::fromUtf8(name), languages);
        item->setData(Qt::UserRole, QLatin1String(code));
        item->setSizeHint(QSize(0, 34));
        // The current language carries a tick; the others leave room for it, so the names line up.
        item->setIcon(current ? app_icon(AppIcon::success, tick) : QIcon(blank));
    }
    languages->setIconSize(QSize(18, 18));
    // Fits the four languages exactly: 4 rows × 34 px + 8 px = 144 px.
    languages->setFixedHeight(4 * 34 + 8);
    languages->setFrameShape(QFrame::NoFrame);
    languages->setAccessibleName(t("language"));
    // The item's `UserRole` data holds the language code, for example "ko", which is what the
    // translator receives.
    connect(languages, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_context.translator.set_language(item->data(Qt::UserRole).toString());
    });
    // Enter chooses the language the keyboard is on, as a click does.
    answer_item_keys(*languages, ItemKeys{.enter = [this](const QModelIndex &current) {
        m_context.translator.set_language(current.data(Qt::UserRole).toString());
    }});
    language_column->addWidget(languages);
    column->addWidget(language_box);
    column->addStretch(1);

    showStored();
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &GeneralSection::showStored);
}

void GeneralSection::startSync()
{
    // Does nothing without a sync service or while a sync is running, so runs never overlap.
    if (!m_context.settingsSync || m_context.settingsSync->syncing())
        return;
    QCoro::connect(m_context.settingsSync->sync(), this, [this](const SettingsSync::Report &report) {
        const Translator &translator = m_context.translator;
        QString text;
        switch (report.outcome) {
        case SettingsSync::Outcome::Pulled:
            text = translator.t(QStringLiteral("sync:settings.pulled"));
            break;
        case SettingsSync::Outcome::Pushed:
            text = translator.t(QStringLiteral("sync:settings.pushed"));
            break;
        case SettingsSync::Outcome::UpToDate:
            text = translator.t(QStringLiteral("sync:settings.upToDate"));
            break;
        case SettingsSync::Outcome::Failed:
            // A failure's text carries the service's error, which is why the label is plain text.
            text = translator.t(QStringLiteral("sync:settings.failed"), {{QStringLiteral("error"), report.error}});
            break;
        }
        // The "failed" property lets the stylesheet mark failures apart from the other outcomes.
        m_sync_message->setProperty("failed", report.outcome == SettingsSync::Outcome::Failed);
        m_sync_message->setText(text);
        m_sync_message->show();
        m_message_timer->start();
    });
}

void GeneralSection::showSyncing(bool syncing)
{
    m_sync_button->setEnabled(!syncing);
    m_sync_button->setText(syncing ? m_context.translator.t(QStringLiteral("sync:syncing"))
                                   : m_context.translator.t(QStringLiteral("settings:general.sync")));
}

void GeneralSection::showStored()
{
    const GeneralSettings &s = m_context.settings.settings();
    const std::pair<const char *, QString> texts[] = {
        {"themeMode", s.themeMode}, {"temperatureUnit", s.temperatureUnit}, {"weightUnit", s.weightUnit}};
    for (const auto &[setting, value] : texts) {
        // A stored value that names no button, for example an unknown theme, finds nothing, so the
        // previous check stays.
        if (auto *button = findChild<QPushButton *>(QLatin1String(setting) + QLatin1Char('.') + value)) {
            const QSignalBlocker quiet(button);
            button->setChecked(true);
        }
    }
    // The auto-sync box is found by its object name, since no member keeps it. It is created in
    // the constructor before the first `showStored`.
    auto *auto_sync = findChild<QCheckBox *>(QStringLiteral("autoSyncEnabled"));
    const QSignalBlocker quiet(auto_sync);
    auto_sync->setChecked(s.autoSyncEnabled);
}

}  // namespace quelvane::ui
