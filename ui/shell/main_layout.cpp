/*
 * Lays out the navigation bar beside a stack with one page per Navigator view. Each page is the
 * real screen when the context carries the stores it needs, and a translated placeholder heading
 * otherwise. The settings page pairs a section list with a second stack whose pages sit at the
 * same indices as the list rows, in settings_sections order. Picking a list entry only asks the
 * navigator to open the section. The stacks change in show_view and show_section, which follow the
 * navigator's signals and run once at construction for the initial state.
 */
#include "shell/main_layout.h"

#include "screens/beans/beans_screen.h"
#include "screens/history/history_view.h"
#include "screens/profiles/profiles_screen.h"
#include "screens/roasting/roasting_view.h"
#include "screens/settings/account_section.h"
#include "screens/settings/advanced_section.h"
#include "screens/settings/automation_section.h"
#include "screens/settings/chart_settings_section.h"
#include "screens/settings/connections_section.h"
#include "screens/settings/export_section.h"
#include "screens/settings/general_section.h"
#include "screens/settings/roasting_settings_page.h"
#include "screens/settings/scanner_card.h"
#include "services/translator.h"
#include "shell/nav_bar.h"
#include "widgets/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quelvane::ui {

// Shared by the list rows, the stacked section pages and show_section's index lookup, so all three
// agree on order.
const QStringList &MainLayout::settings_sections()
{
    static const QStringList all{QStringLiteral("general"),     QStringLiteral("roasting"), QStringLiteral("automation"),
                                 QStringLiteral("chart"),       QStringLiteral("connections"),
                                 QStringLiteral("advanced"),    QStringLiteral("export"),   QStringLiteral("account"),
                                 QStringLiteral("developer")};
    return all;
}

MainLayout::MainLayout(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("mainLayout"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new NavBar(m_context, this));

    m_views = new QStackedWidget(this);
    m_views->setObjectName(QStringLiteral("views"));
    // Every view gets a page, and m_pages maps the view id to it for show_view.
    for (const QString &view : Navigator::views()) {
        QWidget *page = nullptr;
        // settings_view is also where m_sections and m_section_pages get set; show_section
        // dereferences both.
        if (view == Navigator::settings)
            page = settings_view();
        else if (view == Navigator::roasting && m_context.roasting && m_context.chart)
            page = new RoastingView(m_context, *m_context.roasting, *m_context.chart, this);
        else if (view == Navigator::batch && m_context.batches && m_context.listPreferences)
            page = new HistoryView(m_context, *m_context.batches, *m_context.listPreferences, this);
        else if (view == Navigator::beans && m_context.library != nullptr)
            page = new BeansScreen(m_context, this);
        else if (view == Navigator::profiles && m_context.profiles != nullptr)
            page = new ProfilesScreen(m_context, this);
        else
            page = placeholder_view(QStringLiteral("nav:") + view);
        // For example the roasting view's page is named "view_roasting".
        page->setObjectName(QStringLiteral("view_") + view);
        m_views->addWidget(page);
        m_pages.insert(view, page);
    }
    row->addWidget(m_views, 1);

    // The handlers are connected first and then called with the navigator's current values, so the
    // first view shown is correct.
    connect(&m_context.navigator, &Navigator::viewChanged, this, &MainLayout::show_view);
    connect(&m_context.navigator, &Navigator::settingsSectionChanged, this, &MainLayout::show_section);
    show_view(m_context.navigator.current());
    show_section(m_context.navigator.settingsSection());
}

// Used for any view or section whose stores are absent; only the translated heading is shown.
QWidget *MainLayout::placeholder_view(const QString &heading_key)
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    auto *heading = new QLabel(m_context.translator.t(heading_key), page);
    heading->setObjectName(QStringLiteral("viewHeading"));
    column->addWidget(heading);
    column->addStretch(1);
    return page;
}

// This relies on m_section_pages already existing, since each section is parented to it, so
// settings_view creates the stack before calling here.
QWidget *MainLayout::section_view(const QString &section)
{
    if (section == QStringLiteral("account"))
        return new AccountSection(m_context, m_section_pages);
    // Sections that need a store the context lacks fall through to the placeholder. Without a
    // chart store, for instance, "chart" shows only the heading "settings:sections.chart".
    if (section == QStringLiteral("connections") && m_context.library != nullptr)
        return new ConnectionsSection(m_context, m_section_pages);
    if (section == QStringLiteral("developer") && m_context.library != nullptr)
        return new ScannerCard(m_context, m_section_pages);
    if (section == QStringLiteral("general"))
        return new GeneralSection(m_context, m_section_pages);
    if (section == QStringLiteral("advanced"))
        return new AdvancedSection(m_context, m_section_pages);
    if (section == QStringLiteral("export"))
        return new ExportSection(m_context, m_section_pages);
    if (section == QStringLiteral("roasting"))
        return new RoastingSettingsPage(m_context, m_section_pages);
    if (section == QStringLiteral("automation") && m_context.roasting != nullptr)
        return new AutomationSection(m_context, *m_context.roasting, m_section_pages);
    if (section == QStringLiteral("chart") && m_context.chart != nullptr)
        return new ChartSettingsSection(m_context, *m_context.chart, m_section_pages);
    return placeholder_view(QStringLiteral("settings:sections.") + section);
}

QWidget *MainLayout::settings_view()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    m_sections = new QListWidget(page);
    m_sections->setObjectName(QStringLiteral("sectionList"));
    m_sections->setFixedWidth(200);
    m_sections->setSpacing(2);
    m_sections->setAccessibleName(m_context.translator.t(QStringLiteral("nav:settings")));
    m_section_pages = new QStackedWidget(page);
    // Each pass adds exactly one list item and one stacked page, which keeps row i and page i the
    // same section.
    for (const QString &section : settings_sections()) {
        auto *item = new QListWidgetItem(m_context.translator.t(QStringLiteral("settings:sections.") + section));
        item->setData(Qt::UserRole, section);
        m_sections->addItem(item);
        QWidget *content = section_view(section);
        // findChild searches the whole subtree, so a scroll area nested anywhere inside the
        // section counts.
        if (content->findChild<QScrollArea *>() != nullptr) {
            // A section that scrolls part of itself keeps the whole height.
            auto *holder = new QWidget(m_section_pages);
            // This path uses the same margins as the scrolled path but has no width cap, so an
            // inner scroll area gets the full page.
            auto *column = new QVBoxLayout(holder);
            column->setContentsMargins(32, 24, 32, 24);
            column->addWidget(content);
            m_section_pages->addWidget(holder);
            continue;
        }
        // Every other section scrolls as a whole, within a column of readable width.
        auto *scroll = new QScrollArea(m_section_pages);
        scroll->setObjectName(QStringLiteral("sectionScroll"));
        // Resizable means the holder tracks the viewport, so the content fills the width up to its
        // 760 cap.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the settings inside, which it scrolls into view
        auto *holder = new QWidget(scroll);
        holder->setObjectName(QStringLiteral("sectionHolder"));
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(32, 24, 32, 24);
        content->setMaximumWidth(760);
        column->addWidget(content);
        scroll->setWidget(holder);
        m_section_pages->addWidget(scroll);
    }
    // The selection rather than the current row: assistive technology selects an entry without
    // moving the current row, and the keyboard and the pointer change both.
    connect(m_sections, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem *> chosen = m_sections->selectedItems();
        // A selection cleared to nothing sends no request.
        if (!chosen.isEmpty())
            m_context.navigator.openSettings(chosen.front()->data(Qt::UserRole).toString());
    });
    row->addWidget(m_sections);
    row->addWidget(m_section_pages, 1);
    return page;
}

void MainLayout::show_view(const QString &view)
{
    // resolve turns the given id into a key of m_pages before the lookup.
    m_views->setCurrentWidget(m_pages.value(Navigator::resolve(view)));
}

void MainLayout::show_section(const QString &section)
{
    // An unknown section gives indexOf -1, which max turns into 0. "foo", for example, shows
    // "general" and selects the first row.
    const qsizetype index = std::max<qsizetype>(0, settings_sections().indexOf(section));
    m_section_pages->setCurrentIndex(static_cast<int>(index));
    // Without the blocker, setCurrentRow changes the selection, which calls openSettings again
    // from inside its own handling.
    const QSignalBlocker quiet(m_sections);  // showing a section is not a request to navigate
    m_sections->setCurrentRow(static_cast<int>(index));
}

}  // namespace quelvane::ui
