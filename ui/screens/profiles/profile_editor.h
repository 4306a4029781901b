#pragma once

#include "data/profile.h"
#include "data/screen_drafts.h"
#include "widgets/screen_context.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace quelvane::ui {

class ProfileDetailsTab;
class ProfileEventsTab;
class ProfileLoader;
class ProfileRoastLogsTab;
class ProfileSetpointsTab;
class TriggerRepository;
class TriggersPanel;

/// Edits one profile on a copy: nothing is stored until a save. Load hands the copy (saved or not)
/// to the playback.
class ProfileEditor : public QWidget
{
    Q_OBJECT

public:
    ProfileEditor(UiContext &context, QWidget *parent = nullptr);
    ~ProfileEditor() override;

    /// Opens a profile; `read_error` is the failure of reading its curve, which blocks saving.
    void open(const Profile &profile, const QString &read_error = {});
    const Profile &draft() const { return m_draft; }
    Profile &draft() { return m_draft; }
    TriggerRepository &triggers() { return *m_triggers; }
    TriggersPanel &triggersPanel() { return *m_triggers_panel; }

    /// The edited copy and where the editor stands, to be taken back by a screen drawn again.
    ScreenDrafts::ProfileDraft draftToKeep();
    /// Opens a kept draft as it was left: its edits, whether they are saved, its tab.
    void restore(const ScreenDrafts::ProfileDraft &kept);
    /// Takes every field's text into the edited copy, also the one being typed in.
    void commitTyping();
    /// Edited since it was opened or last saved (triggers are stored as they change).
    bool hasUnsavedChanges() const { return m_unsaved; }

    void save(bool close_after);
    void saveAs(const QString &name);
    /// Runs the load after the operator confirmed it.
    void loadIntoWorkspace();

Q_SIGNALS:
    void closeRequested();
    void openRequested(const QString &id);

private:
    void confirm_load();
    void ask_save_as();
    void show_error(const QString &text);
    void refresh_header();

    UiContext &m_context;
    Profile m_draft;
    std::optional<QString> m_read_error;
    bool m_saving = false;
    bool m_unsaved = false;
    std::unique_ptr<TriggerRepository> m_triggers;
    std::unique_ptr<ProfileLoader> m_loader;
    QLabel *m_title = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_unload = nullptr;
    QToolButton *m_save = nullptr;
    QTabWidget *m_tabs = nullptr;
    ProfileDetailsTab *m_details = nullptr;
    ProfileSetpointsTab *m_setpoints = nullptr;
    ProfileEventsTab *m_events = nullptr;
    ProfileRoastLogsTab *m_logs = nullptr;
    TriggersPanel *m_triggers_panel = nullptr;
    QTimer m_saved_label;
    QTimer m_applied_label;
};

}  // namespace quelvane::ui
