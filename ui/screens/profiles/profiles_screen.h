#pragma once

#include "data/profile.h"
#include "widgets/screen_context.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace quelvane::ui {

class PageBar;
class ProfileEditor;
class ProfileStore;
class ProfileTableModel;

/// The profile library: the list (search, favourites, sort, columns, paging, create, duplicate,
/// delete) and the editor of one profile.
class ProfilesScreen : public QWidget
{
    Q_OBJECT

public:
    ProfilesScreen(UiContext &context, QWidget *parent = nullptr);

    /// Leaves the profile being edited with the shell before the screens are drawn again (a new
    /// language); the new screen opens it as it was.
    void keepDraft();

    ProfileTableModel &model() { return *m_model; }
    ProfileEditor *editor() { return m_editor; }
    /// Reads the profile's curve, setpoints and events, then opens it in the editor.
    void openProfile(const QString &id);
    void duplicateProfile(const QString &id);
    void deleteProfiles(const QStringList &ids, const QString &confirm_text);
    void setSort(const QString &column);
    void setVisibleColumns(const QStringList &keys);
    const QStringList &visibleColumns() const { return m_columns; }
    int page() const { return m_page; }
    void setPage(int page);
    void setPageSize(int size);

private:
    void refresh();
    void apply_columns();
    void save_preferences();
    void load_preferences();
    void show_error(const QString &text);
    void show_menu(const QPoint &at);
    void create_profile();
    void suggest_profile();
    /// Back to the list, after asking when the open profile has unsaved changes.
    void leave_editor();
    void close_editor();
    /// "Sync": the profiles with the remote service; the outcome shows under the bar.
    void sync_profiles();
    QString roaster_text(const QString &roaster_id) const;
    /// The bean's name for the "Creator" column; empty for a bean not on this computer.
    QString bean_text(const QString &bean_id) const;

    UiContext &m_context;
    ProfileStore &m_store;
    QStackedWidget *m_stack = nullptr;
    ProfileEditor *m_editor = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_table = nullptr;
    ProfileTableModel *m_model = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_delete_selected = nullptr;
    PageBar *m_pager = nullptr;
    QPushButton *m_sync = nullptr;
    QLabel *m_sync_status = nullptr;
    QString m_sort_column = QStringLiteral("createdAt");
    bool m_ascending = false;
    QStringList m_columns;
    int m_page_size = 25;
    int m_page = 1;
};

}  // namespace quelvane::ui
