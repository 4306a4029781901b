/*
 * Builds the profile library screen as a two-page stack: page 0 is the searchable, sortable, paged
 * table of profiles and page 1 is the editor of one profile. Every change goes through refresh(),
 * which filters the store's profiles by the search text, sorts them, slices out the current page
 * and hands that slice to the table model. This covers new search text, a sort or page choice, and
 * the changed signals of the profile, roaster and bean stores. Column and page-size choices are
 * read from the list preferences store before anything is drawn and written back on each change.
 * Store work such as favouring, loading, duplicating, deleting and syncing runs as coroutines tied
 * to this widget, and their failures land in the error label.
 */
#include "screens/profiles/profiles_screen.h"

#include "data/screen_drafts.h"
#include "screens/profiles/page_bar.h"
#include "screens/profiles/profile_create_dialog.h"
#include "screens/profiles/profile_editor.h"
#include "screens/profiles/profile_list.h"
#include "screens/profiles/profile_table_model.h"
#include "screens/profiles/suggest_profile_dialog.h"
#include "services/local_storage.h"
#include "services/translator.h"
#include "stores/bean_store.h"
#include "stores/general_settings_store.h"
#include "stores/list_preferences_store.h"
#include "stores/preset_store.h"
#include "stores/profile_store.h"
#include "stores/roaster_store.h"
#include "sync/profile_sync.h"
#include "widgets/item_keys.h"
#include "widgets/library_context.h"
#include "widgets/navigator.h"
#include "widgets/widget_helpers.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

void ProfilesScreen::sync_profiles()
{
    // With no sync service there is nothing to run, and while one sync is running a second click
    // is ignored; the syncingChanged handler in the constructor also disables the button for that
    // time.
    if (!m_context.profileSync || m_context.profileSync->isSyncing())
        return;
    // The outcome replaces the status text each time, and the "failed" property records whether
    // any errors came back, so one label serves both success and failure.
    QCoro::connect(m_context.profileSync->syncProfiles(), this, [this](const SyncResult &result) {
        m_sync_status->setText(sync_summary(result, m_context.translator));
        m_sync_status->setProperty("failed", !result.errors.isEmpty());
        m_sync_status->show();
    });
}

// m_store is bound to *context.profiles, so the context must carry a profile store before this
// screen is built.
ProfilesScreen::ProfilesScreen(UiContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_store(*context.profiles)
{
    setObjectName(QStringLiteral("profilesScreen"));
    const Translator &tr = m_context.translator;
    // This must run before the widgets are built: apply_columns() and refresh() at the end of the
    // constructor read m_columns and m_page_size for the first draw.
    load_preferences();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The list page is added first and the editor second; close_editor() depends on this order,
    // because it returns to the list by index 0.
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    auto *list_page = new QWidget(m_stack);
    auto *column = new QVBoxLayout(list_page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(plain_label(tr.t(QStringLiteral("profiles:title")), list_page, "viewHeading"));

    auto *bar = new QHBoxLayout;
    m_search = new QLineEdit(list_page);
    m_search->setObjectName(QStringLiteral("profileSearch"));
    m_search->setPlaceholderText(tr.t(QStringLiteral("profiles:list.search")));
    m_search->setAccessibleName(m_search->placeholderText());  // a hint is gone once typed over; a name stays
    bar->addWidget(m_search, 1);
    auto *clear = new QPushButton(tr.t(QStringLiteral("profiles:list.clear")), list_page);
    bar->addWidget(clear);
    auto *columns = new QToolButton(list_page);
    columns->setObjectName(QStringLiteral("profileColumns"));
    columns->setText(tr.t(QStringLiteral("profiles:list.columns")));
    columns->setPopupMode(QToolButton::InstantPopup);
    auto *column_menu = new QMenu(columns);
    columns->setMenu(column_menu);
    bar->addWidget(columns);
    m_delete_selected = new QPushButton(list_page);
    m_delete_selected->setObjectName(QStringLiteral("deleteSelectedProfiles"));
    m_delete_selected->hide();
    bar->addWidget(m_delete_selected);
    // The sync button exists only when a sync service is present; otherwise m_sync stays null and
    // nothing else here touches it.
    if (m_context.profileSync) {
        m_sync = new QPushButton(tr.t(QStringLiteral("profiles:list.sync")), list_page);
        m_sync->setObjectName(QStringLiteral("syncProfiles"));
        bar->addWidget(m_sync);
        connect(m_sync, &QPushButton::clicked, this, &ProfilesScreen::sync_profiles);
        // The button is the receiver, so this connection ends when the button is destroyed, even
        // though the sync service outlives it.
        connect(m_context.profileSync, &ProfileSync::syncingChanged, m_sync, [this](bool running) {
            m_sync->setEnabled(!running);
            m_sync->setText(m_context.translator.t(running ? QStringLiteral("profiles:list.syncing")
                                                           : QStringLiteral("profiles:list.sync")));
        });
    }
    auto *suggest = new QPushButton(tr.t(QStringLiteral("profiles:suggest.open")), list_page);
    suggest->setObjectName(QStringLiteral("suggestProfile"));
    bar->addWidget(suggest);
    auto *create = new QPushButton(tr.t(QStringLiteral("profiles:list.new")), list_page);
    create->setObjectName(QStringLiteral("newProfile"));
    bar->addWidget(create);
    column->addLayout(bar);

    m_sync_status = plain_label(QString(), list_page, "mutedText");
    m_sync_status->setObjectName(QStringLiteral("profileSyncStatus"));
    m_sync_status->hide();
    column->addWidget(m_sync_status);

    m_error = plain_label(QString(), list_page, "errorText");
    m_error->hide();
    column->addWidget(m_error);

    // The weight formatter reads the unit setting on every call, so a changed unit shows on the
    // next redraw without rebuilding the model. It prints the converted value with two decimals, a
    // space and the unit text.
    m_model = new ProfileTableModel(
        tr,
        ProfileTableModel::Formatters{
            [this](const QString &id) { return roaster_text(id); },
            [this](double kg) {
                const QString unit = m_context.settings.settings().weightUnit;
                return QString::number(weight_from_kg(kg, unit), 'f', 2) + QLatin1Char(' ') + unit;
            },
            [this](const QString &id) { return bean_text(id); }},
        this);
    m_table = new QTableView(list_page);
    m_table->setObjectName(QStringLiteral("profileTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->verticalHeader()->hide();
    // Every column fits its contents except the name column, which stretches to take the remaining
    // width.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(ProfileTableModel::column_of(QStringLiteral("name")),
                                                      QHeaderView::Stretch);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->setAccessibleName(tr.t(QStringLiteral("profiles:title")));
    m_table->setTabKeyNavigation(false);  // Tab leaves the list; the arrows move within it
    column->addWidget(m_table, 1);

    m_empty = plain_label(QString(), list_page, "emptyText");
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty);

    m_pager = new PageBar(tr, QStringLiteral("profiles:list.showing"), QStringLiteral("profile"), list_page);
    column->addWidget(m_pager);
    m_stack->addWidget(list_page);

    m_editor = new ProfileEditor(m_context, m_stack);
    m_stack->addWidget(m_editor);
    connect(m_editor, &ProfileEditor::closeRequested, this, &ProfilesScreen::leave_editor);
    // Choosing Profiles in the navigation goes back to the list.
    connect(&m_context.navigator, &Navigator::aboutToShow, this, [this](const QString &view) {
        if (view == Navigator::profiles && m_stack->currentWidget() == m_editor)
            leave_editor();
    });
    connect(m_editor, &ProfileEditor::openRequested, this, &ProfilesScreen::openProfile);

    // Column menu: a check per column, then All and None.
    const auto fill_column_menu = [this, column_menu] {
        column_menu->clear();
        for (const ProfileColumn &c : profile_columns_all()) {
            QAction *action = column_menu->addAction(m_context.translator.t(QStringLiteral("profiles:columns.") + c.key));
            action->setCheckable(true);
            action->setChecked(m_columns.contains(c.key));
            // Ticking a column appends its key, so m_columns keeps the order in which columns were
            // chosen. The contains() check stops a duplicate key, and unticking removes every copy
            // of the key.
            connect(action, &QAction::toggled, this, [this, key = c.key](bool on) {
                QStringList keys = m_columns;
                if (on && !keys.contains(key))
                    keys << key;
                else if (!on)
                    keys.removeAll(key);
                setVisibleColumns(keys);
            });
        }
        column_menu->addSeparator();
        // "All" lists the keys in profile_columns_all() order, replacing any order built up by
        // ticking.
        connect(column_menu->addAction(m_context.translator.t(QStringLiteral("profiles:list.all"))), &QAction::triggered,
                this, [this] {
                    QStringList keys;
                    for (const ProfileColumn &c : profile_columns_all())
                        keys << c.key;
                    setVisibleColumns(keys);
                });
        connect(column_menu->addAction(m_context.translator.t(QStringLiteral("profiles:list.none"))), &QAction::triggered,
                this, [this] { setVisibleColumns({}); });
    };
    connect(column_menu, &QMenu::aboutToShow, this, fill_column_menu);

    // A new search starts at page 1, because the old page number may lie past the end of the new,
    // shorter result.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_page = 1;
        refresh();
    });
    connect(clear, &QPushButton::clicked, m_search, &QLineEdit::clear);
    connect(create, &QPushButton::clicked, this, &ProfilesScreen::create_profile);
    connect(suggest, &QPushButton::clicked, this, &ProfilesScreen::suggest_profile);
    // The header click has three outcomes. The selection column toggles the page's selection, a
    // data column sorts by its key, and the star column does nothing because column_key() gives it
    // an empty key.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == ProfileTableModel::select_column) {
            // The header box selects or clears the rows of the current page.
            QSet<QString> ids = m_model->selectedIds();
            // all becomes true only when every row on this page is already selected. In that case
            // the page's ids are removed; otherwise they are all added. For example, with 3 rows
            // of which 2 are ticked, all is false and all 3 become selected. Ids selected on other
            // pages are never touched.
            bool all = true;
            for (const Profile &p : m_model->rows())
                all = all && ids.contains(p.id);
            for (const Profile &p : m_model->rows())
                all ? (void)ids.remove(p.id) : (void)ids.insert(p.id);
            m_model->setSelectedIds(ids);
            return;
        }
        if (const QString key = ProfileTableModel::column_key(section); !key.isEmpty())
            setSort(key);
    });
    // A click on the selection box is left alone here, a click on the star toggles the favourite,
    // and a click on any other cell opens the profile.
    const auto choose = [this](const QModelIndex &index) {
        if (index.column() == ProfileTableModel::select_column)
            return;
        // index.row() counts within the current page only, because m_model->rows() holds just that
        // page's slice.
        const QString id = m_model->rows().at(index.row()).id;
        if (index.column() == ProfileTableModel::favourite_column) {
            QCoro::connect(m_store.toggleFavorite(id), this, [this](const StoreResult<void> &result) {
                if (!result.ok())
                    show_error(result.error().message);
            });
            return;
        }
        openProfile(id);
    };
    connect(m_table, &QTableView::clicked, this, choose);
    // Enter on a row does what a click on it does; Space ticks the first column as the view does itself.
    answer_item_keys(*m_table, ItemKeys{.enter = choose});
    connect(m_table, &QTableView::customContextMenuRequested, this, &ProfilesScreen::show_menu);
    // The bulk delete button shows only while at least one profile is selected, and its text
    // carries the count.
    connect(m_model, &ProfileTableModel::selectionChanged, this, [this] {
        const int count = static_cast<int>(m_model->selectedIds().size());
        m_delete_selected->setVisible(count > 0);
        m_delete_selected->setText(
            m_context.translator.t(QStringLiteral("profiles:list.deleteSelected"), {{QStringLiteral("count"), QString::number(count)}}));
    });
    connect(m_delete_selected, &QPushButton::clicked, this, [this] {
        // The ids are copied before the dialog opens. They come from a QSet, so their order is
        // unspecified.
        const QStringList ids(m_model->selectedIds().begin(), m_model->selectedIds().end());
        const QString count = QString::number(ids.size());
        deleteProfiles(ids, m_context.translator.t(QStringLiteral("profiles:delete.bulkConfirm"), {{QStringLiteral("count"), count}}));
    });
    connect(m_pager, &PageBar::pageSizeChosen, this, &ProfilesScreen::setPageSize);
    connect(m_pager, &PageBar::pageRequested, this, &ProfilesScreen::setPage);
    // Roaster and bean changes also refresh the list, because their names appear in the table's
    // cells through the formatters.
    connect(&m_store, &ProfileStore::changed, this, &ProfilesScreen::refresh);
    if (m_context.library) {
        connect(&m_context.library->roasters, &RoasterStore::changed, this, &ProfilesScreen::refresh);
        connect(&m_context.library->beans, &BeanStore::changed, this, &ProfilesScreen::refresh);
    }

    // Columns are hidden before the first fill, so the stored column choice is visible from the
    // start. The load coroutine's callback is empty, so its outcome is not used here.
    apply_columns();
    refresh();
    QCoro::connect(m_store.loadProfiles(), this, [] {});
    // The roaster column and the editor's setpoint categories need the roasters and their presets.
    if (m_context.library) {
        // Each list is loaded only when it is still empty, so a screen drawn again does not load
        // it a second time.
        if (m_context.library->roasters.roasters().isEmpty())
            QCoro::connect(m_context.library->roasters.loadRoasters(), this, [] {});
        if (m_context.library->presets.presets().isEmpty())
            QCoro::connect(m_context.library->presets.loadPresets(), this, [] {});
    }
    // Drawn again (a new language): the profile that was being edited opens as it was left.
    if (m_context.drafts && m_context.drafts->profile) {
        m_editor->restore(*m_context.drafts->profile);
        // The draft is cleared once restored, so a later redraw does not reopen a profile the user
        // has since left.
        m_context.drafts->profile.reset();
        m_stack->setCurrentWidget(m_editor);
    }
}

void ProfilesScreen::keepDraft()
{
    // A draft is kept only while the editor is the shown page. Otherwise drafts->profile is left
    // as it was.
    if (m_context.drafts && m_stack->currentWidget() == m_editor)
        m_context.drafts->profile = m_editor->draftToKeep();
}

// The result is empty both when there is no library and when the bean is unknown here.
QString ProfilesScreen::bean_text(const QString &bean_id) const
{
    // Beans stay on this computer: a profile synced from another one may name a bean unknown here.
    if (m_context.library)
        if (const auto bean = m_context.library->beans.find(bean_id))
            return bean->name;
    return {};
}

// A profile may store either a roaster's own id or its preset id, so both are matched, and the
// first roaster that matches wins. When nothing matches, the raw id is shown instead of an empty
// cell.
QString ProfilesScreen::roaster_text(const QString &roaster_id) const
{
    if (m_context.library) {
        for (const Roaster &roaster : m_context.library->roasters.roasters())
            if (roaster.id == roaster_id || roaster.presetId == roaster_id)
                return roaster.name;
    }
    return roaster_id;
}

// The defaults apply first. A stored column list replaces them only when one was saved at all; a
// saved empty list means no data columns, which is not the same as an unset one. The page size
// passes through valid_page_size() before use.
void ProfilesScreen::load_preferences()
{
    m_columns = default_profile_columns();
    if (!m_context.listPreferences)
        return;
    const ListPreference &list = m_context.listPreferences->preferences().profileList;
    if (list.visibleColumns)
        m_columns = *list.visibleColumns;
    m_page_size = PageBar::valid_page_size(list.pageSize);
}

void ProfilesScreen::save_preferences()
{
    // The list's choices live with the other lists' in the shell's preferences store.
    if (!m_context.listPreferences)
        return;
    // Both choices are written on every call, even when only one of them changed.
    m_context.listPreferences->setProfileColumns(m_columns);
    m_context.listPreferences->setProfilePageSize(m_page_size);
}

// The choice is saved before the table is updated, so it is already stored when the columns change
// on screen.
void ProfilesScreen::setVisibleColumns(const QStringList &keys)
{
    m_columns = keys;
    save_preferences();
    apply_columns();
}

void ProfilesScreen::apply_columns()
{
    // Only data columns are shown or hidden here; the selection and star columns stay visible
    // always.
    for (int c = ProfileTableModel::first_data_column; c < m_model->columnCount(); ++c)
        m_table->setColumnHidden(c, !m_columns.contains(ProfileTableModel::column_key(c)));
}

// Clicking the sorted column again flips the direction, while a new column always starts
// descending. For example, from the default createdAt sort, clicking "name" gives name descending
// and a second click gives name ascending. The view returns to page 1 in both cases.
void ProfilesScreen::setSort(const QString &column)
{
    if (column == m_sort_column) {
        m_ascending = !m_ascending;
    } else {
        m_sort_column = column;
        m_ascending = false;
    }
    m_page = 1;
    refresh();
}

void ProfilesScreen::setPage(int page)
{
    // The page number is not checked here; refresh() passes it through page_window() and stores
    // the page it answers.
    m_page = page;
    refresh();
}

void ProfilesScreen::setPageSize(int size)
{
    m_page_size = size;
    m_page = 1;
    save_preferences();
    refresh();
}

// This is the single path from the store to the table: filter, then sort, then slice out one page.
// A page past the end is pulled back through window.page. With a window whose first is 25 and
// count is 5, mid() hands the model the 26th to 30th profiles.
void ProfilesScreen::refresh()
{
    const Translator &tr = m_context.translator;
    QList<Profile> rows = filter_profiles(m_store.profiles(), m_search->text());
    sort_profiles(rows, m_sort_column, m_ascending);
    const PageWindow window = page_window(static_cast<int>(rows.size()), m_page_size, m_page);
    m_page = window.page;
    m_model->setRows(rows.mid(window.first, window.count));
    // column_of() maps the sort key back to its model column, so the header arrow follows sorts
    // started from code as well as from clicks.
    m_table->horizontalHeader()->setSortIndicator(ProfileTableModel::column_of(m_sort_column),
                                                  m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    const bool empty = rows.isEmpty();
    m_empty->setVisible(empty);
    // The message follows the trimmed search. A search of only spaces counts as no search and
    // shows the "empty" text, while filter_profiles() was given the untrimmed text.
    m_empty->setText(tr.t(m_search->text().trimmed().isEmpty() ? QStringLiteral("profiles:list.empty")
                                                               : QStringLiteral("profiles:list.noMatch")));
    m_pager->show_window(window, static_cast<int>(rows.size()), m_page_size);
    // A store error is shown on each refresh. When the store has none, the label keeps whatever it
    // showed before.
    if (m_store.error())
        show_error(*m_store.error());
}

void ProfilesScreen::show_error(const QString &text)
{
    // An empty text hides the label, which is how callers clear a previous error.
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void ProfilesScreen::show_menu(const QPoint &at)
{
    // The menu key (or Shift-F10) asks with no button held: the menu is the current row's.
    const bool from_keyboard = QGuiApplication::mouseButtons() == Qt::NoButton;
    // From the keyboard the menu belongs to the current row and opens at its centre. From the
    // mouse it belongs to the row under the pointer and opens where the click was. Clicking empty
    // space gives an invalid index and no menu.
    const QModelIndex index = from_keyboard ? m_table->currentIndex() : m_table->indexAt(at);
    if (!index.isValid())
        return;
    const QPoint shown_at = from_keyboard ? m_table->visualRect(index).center() : at;
    // The profile is copied, so the delete action holds its own id and name for the whole life of
    // the menu.
    const Profile profile = m_model->rows().at(index.row());
    const Translator &tr = m_context.translator;
    QMenu menu(this);
    connect(menu.addAction(tr.t(QStringLiteral("profiles:list.edit"))), &QAction::triggered, this,
            [this, id = profile.id] { openProfile(id); });
    connect(menu.addAction(tr.t(QStringLiteral("profiles:list.duplicate"))), &QAction::triggered, this,
            [this, id = profile.id] { duplicateProfile(id); });
    connect(menu.addAction(tr.t(QStringLiteral("profiles:list.delete"))), &QAction::triggered, this, [this, profile] {
        // The name goes in as text: a name that looks like markup is shown as typed.
        deleteProfiles({profile.id}, m_context.translator.t(QStringLiteral("profiles:delete.confirm"),
                                                            {{QStringLiteral("name"), profile.name.toHtmlEscaped()}}));
    });
    // exec() blocks until the menu closes; the chosen action's lambda runs during this call.
    menu.exec(m_table->viewport()->mapToGlobal(shown_at));
}

void ProfilesScreen::openProfile(const QString &id)
{
    // The stack switches to the editor in both branches, once the content read has finished.
    QCoro::connect(m_store.loadProfileContent(id), this, [this, id](const StoreResult<Profile> &result) {
        if (!result.ok()) {
            // The editor still opens so the details can be seen, but it will not save over the unread curve.
            show_error(result.error().message);
            if (const auto stored = m_store.find(id))
                m_editor->open(*stored, result.error().message);
        } else {
            show_error({});
            m_editor->open(result.value());
        }
        m_stack->setCurrentWidget(m_editor);
    });
}

void ProfilesScreen::duplicateProfile(const QString &id)
{
    // Only a failure is handled here; the new copy reaches the list through the store.
    QCoro::connect(m_store.duplicateProfile(id), this, [this](const StoreResult<Profile> &result) {
        if (!result.ok())
            show_error(result.error().message);
    });
}

void ProfilesScreen::deleteProfiles(const QStringList &ids, const QString &confirm_text)
{
    // The confirm text is shown as rich text, so callers must escape any user text they put in it,
    // as show_menu() does with the name.
    QMessageBox box(QMessageBox::Warning,
                    m_context.translator.t(ids.size() > 1 ? QStringLiteral("profiles:delete.bulkTitle")
                                                          : QStringLiteral("profiles:delete.title")),
                    confirm_text, QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::RichText);  // the bold name; user text in it is escaped
    box.setObjectName(QStringLiteral("deleteProfileDialog"));
    if (ids.size() > 1)
        box.button(QMessageBox::Yes)
            ->setText(m_context.translator.t(QStringLiteral("profiles:delete.bulkButton"),
                                             {{QStringLiteral("count"), QString::number(ids.size())}}));
    // Cancel, Escape and closing the box all leave every profile in place.
    if (box.exec() != QMessageBox::Yes)
        return;
    // The lambda captures nothing and takes its arguments by value, so the coroutine frame owns a
    // copy of the ids even after deleteProfiles() has returned. Deletions run one after another
    // and stop at the first failure. The QPointer check stops the loop if the screen was destroyed
    // during an await. The selection is cleared only when every id was deleted.
    const auto run = [](ProfilesScreen *self, QStringList targets) -> QCoro::Task<void> {
        QPointer guard(self);
        for (const QString &id : targets) {
            auto removed = co_await self->m_store.deleteProfile(id);
            if (!guard)
                co_return;
            if (!removed.ok()) {
                self->show_error(removed.error().message);
                co_return;
            }
        }
        self->m_model->setSelectedIds({});
    };
    QCoro::connect(run(this, ids), this, [] {});
}

void ProfilesScreen::suggest_profile()
{
    // The dialog deletes itself when closed, and open() returns at once. A profile made from a
    // suggestion is then opened in the editor through the created signal.
    auto *dialog = new SuggestProfileDialog(m_context, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SuggestProfileDialog::created, this, &ProfilesScreen::openProfile);
    dialog->open();
}

void ProfilesScreen::create_profile()
{
    // This follows the same pattern as suggest_profile(): a self-deleting dialog whose created
    // signal opens the new profile in the editor.
    auto *dialog = new ProfileCreateDialog(m_context, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ProfileCreateDialog::created, this, &ProfilesScreen::openProfile);
    dialog->open();
}

void ProfilesScreen::leave_editor()
{
    // Text still being typed is committed first, so hasUnsavedChanges() also counts the field that
    // has focus.
    m_editor->commitTyping();
    if (m_editor->hasUnsavedChanges()) {
        const Translator &tr = m_context.translator;
        QMessageBox box(QMessageBox::Question, tr.t(QStringLiteral("profiles:editor.unsavedTitle")),
                        tr.t(QStringLiteral("profiles:editor.unsavedQuestion"), {{QStringLiteral("name"), m_editor->draft().name}}),
                        QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("unsavedProfileDialog"));
        // The box shows plain text, so the draft's name appears exactly as typed and needs no
        // escaping here.
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Discard)->setText(tr.t(QStringLiteral("profiles:editor.discard")));
        box.button(QMessageBox::Cancel)->setText(tr.t(QStringLiteral("profiles:editor.keepEditing")));
        // Cancel is the default, so pressing Enter keeps the edits. Any answer except Discard,
        // including Escape, stays in the editor.
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Discard)
            return;
    }
    close_editor();
}

void ProfilesScreen::close_editor()
{
    // Index 0 is the list page. The refresh shows any changes that were saved while the editor was
    // open.
    m_stack->setCurrentIndex(0);
    refresh();
}

}  // namespace quelvane::ui
