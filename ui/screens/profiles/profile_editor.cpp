/*
 * Builds the profile editor screen: a header with back, title, unload, load and a split save
 * button, an error line, and a splitter holding four tabs beside the triggers panel. The details,
 * setpoints and events tabs hold a reference to `m_draft`, so their edits land directly in the
 * copy, and their `edited` signals set `m_unsaved`. `open` fills the copy and reloads every tab.
 * Save and save-as first call `commitTyping`, so text still being typed reaches the copy, then
 * hand the copy to the profile store asynchronously. Load asks for confirmation, then passes the
 * copy and the trigger repository's triggers to the loader. Two single-shot timers keep the
 * "saved" and "applied" texts on screen before `refresh_header` puts the usual labels back.
 */
#include "screens/profiles/profile_editor.h"

#include "screens/profiles/profile_details_tab.h"
#include "screens/profiles/profile_events_tab.h"
#include "screens/profiles/profile_roast_logs_tab.h"
#include "screens/profiles/profile_setpoints_tab.h"
#include "screens/profiles/triggers_panel.h"
#include "services/translator.h"
#include "stores/background_curve_store.h"
#include "stores/playback_store.h"
#include "stores/preset_store.h"
#include "stores/profile_loader.h"
#include "stores/profile_store.h"
#include "stores/roaster_store.h"
#include "stores/trigger_repository.h"
#include "widgets/escape_guard.h"
#include "widgets/library_context.h"
#include "widgets/navigator.h"
#include "widgets/widget_helpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

/// Alt-Down or F4 opens a split button's menu, as they open a combo box's list: the arrow beside the
/// button answers the pointer only.
class MenuKeys : public QObject
{
public:
    // Parented to the button, so the filter is deleted with it; it watches only that button.
    explicit MenuKeys(QToolButton &button) : QObject(&button), m_button(button) { button.installEventFilter(this); }

protected:
    // Only key presses on the watched button count. The modifier must match exactly, so
    // Alt+Shift+Down does not open the menu. Returning true consumes the key, so the button does
    // not handle it as well.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_button || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) ||
            (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)) {
            m_button.showMenu();
            return true;
        }
        return false;
    }

private:
    QToolButton &m_button;
};

}  // namespace

// The trigger repository is built in the initialiser list and dereferences `context.profiles`, so
// the context must already have a profile store.
ProfileEditor::ProfileEditor(UiContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_triggers(std::make_unique<TriggerRepository>(context.backend, *context.profiles))
{
    setObjectName(QStringLiteral("profileEditor"));
    // The loader exists only when there is a playback store, and `loadIntoWorkspace` returns early
    // without it. Its callback checks for a background store on each call before handing it an
    // overlay curve.
    if (m_context.playback)
        m_loader = std::make_unique<ProfileLoader>(m_context.backend, *m_context.playback, [this](OverlayCurve curve) {
            if (m_context.background)
                m_context.background->loadCurve(std::move(curve));
        });
    const Translator &tr = m_context.translator;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);

    auto *header = new QHBoxLayout;
    auto *back = new QPushButton(tr.t(QStringLiteral("profiles:editor.back")), this);
    back->setObjectName(QStringLiteral("editorBack"));
    header->addWidget(back);
    m_title = plain_label(QString(), this, "viewHeading");
    header->addWidget(m_title, 1);
    m_unload = new QPushButton(tr.t(QStringLiteral("profiles:editor.unload")), this);
    m_unload->setObjectName(QStringLiteral("unloadProfile"));
    header->addWidget(m_unload);
    m_load = new QPushButton(tr.t(QStringLiteral("profiles:editor.load")), this);
    m_load->setObjectName(QStringLiteral("loadProfile"));
    header->addWidget(m_load);
    m_save = new QToolButton(this);
    m_save->setObjectName(QStringLiteral("saveProfile"));
    m_save->setText(tr.t(QStringLiteral("profiles:editor.save")));
    m_save->setPopupMode(QToolButton::MenuButtonPopup);
    auto *save_menu = new QMenu(m_save);
    QAction *save_close = save_menu->addAction(tr.t(QStringLiteral("profiles:editor.saveClose")));
    QAction *save_as = save_menu->addAction(tr.t(QStringLiteral("profiles:editor.saveAs")));
    m_save->setMenu(save_menu);
    new MenuKeys(*m_save);
    header->addWidget(m_save);
    column->addLayout(header);

    m_error = plain_label(QString(), this, "errorText");
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    auto *split = new QSplitter(Qt::Horizontal, this);
    m_tabs = new QTabWidget(split);
    m_tabs->setObjectName(QStringLiteral("profileTabs"));
    // These three tabs are given `m_draft` itself, so they read and write one shared copy. The
    // logs tab gets only the profile id, in `open`.
    m_details = new ProfileDetailsTab(m_context, m_draft, m_tabs);
    m_setpoints = new ProfileSetpointsTab(m_context, m_draft, m_tabs);
    m_events = new ProfileEventsTab(m_context, m_draft, m_tabs);
    m_logs = new ProfileRoastLogsTab(m_context, m_tabs);
    m_tabs->addTab(m_details, tr.t(QStringLiteral("profiles:editor.details")));
    m_tabs->addTab(m_setpoints, tr.t(QStringLiteral("profiles:editor.setpoints")));
    m_tabs->addTab(m_events, tr.t(QStringLiteral("profiles:editor.events")));
    m_tabs->addTab(m_logs, tr.t(QStringLiteral("profiles:editor.roastLogs")));
    m_triggers_panel = new TriggersPanel(m_context, *m_triggers, split);
    split->addWidget(m_tabs);
    split->addWidget(m_triggers_panel);
    // The trigger table's conditions and actions need about as much room as the tabs.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);

    // While a timer runs, `refresh_header` leaves the "saved" or "applied" text in place. On
    // timeout it calls `refresh_header` again, which restores the default label after 2000 ms.
    m_saved_label.setSingleShot(true);
    m_saved_label.setInterval(2000);
    connect(&m_saved_label, &QTimer::timeout, this, &ProfileEditor::refresh_header);
    m_applied_label.setSingleShot(true);
    m_applied_label.setInterval(2000);
    connect(&m_applied_label, &QTimer::timeout, this, &ProfileEditor::refresh_header);

    connect(back, &QPushButton::clicked, this, &ProfileEditor::closeRequested);
    // A plain click saves and stays open. The menu entries save and close, or save under a new
    // name.
    connect(m_save, &QToolButton::clicked, this, [this] { save(false); });
    connect(save_close, &QAction::triggered, this, [this] { save(true); });
    connect(save_as, &QAction::triggered, this, &ProfileEditor::ask_save_as);
    connect(m_load, &QPushButton::clicked, this, &ProfileEditor::confirm_load);
    connect(m_unload, &QPushButton::clicked, this, [this] {
        if (m_context.playback)
            m_context.playback->unloadProfile();
    });
    // Follows the playback so the unload button appears and disappears as profiles are loaded and
    // unloaded elsewhere.
    if (m_context.playback)
        connect(m_context.playback, &PlaybackStore::changed, this, &ProfileEditor::refresh_header);
    if (m_context.library) {
        // Presets and roasters may arrive after the editor opened.
        const auto reread = [this] {
            m_setpoints->reload();
            m_triggers_panel->setRoaster(m_draft.roasterId);
        };
        connect(&m_context.library->presets, &PresetStore::changed, this, reread);
        connect(&m_context.library->roasters, &RoasterStore::changed, this, reread);
    }
    // Only the three editing tabs mark the copy unsaved; the triggers panel is not connected.
    const auto unsaved = [this] { m_unsaved = true; };
    connect(m_details, &ProfileDetailsTab::edited, this, unsaved);
    connect(m_setpoints, &ProfileSetpointsTab::edited, this, unsaved);
    connect(m_events, &ProfileEventsTab::edited, this, unsaved);
    // Connected after the `unsaved` lambda, so it runs second. Title, setpoints and triggers
    // follow a changed name or roaster.
    connect(m_details, &ProfileDetailsTab::edited, this, [this] {
        m_title->setText(m_draft.name);
        // A new roaster brings other setpoint categories and trigger options.
        m_setpoints->reload();
        m_triggers_panel->setRoaster(m_draft.roasterId);
    });
}

ProfileEditor::~ProfileEditor() = default;

// `m_draft` is assigned before the tabs reload because they read it. An empty `read_error` becomes
// no error, which keeps save enabled.
void ProfileEditor::open(const Profile &profile, const QString &read_error)
{
    m_draft = profile;
    m_unsaved = false;
    m_read_error = read_error.isEmpty() ? std::nullopt : std::optional(read_error);
    show_error(read_error);
    m_details->reload();
    m_setpoints->reload();
    m_events->reload();
    m_logs->load(profile.id);
    m_triggers_panel->setRoaster(profile.roasterId);
    // Triggers load asynchronously. A failure is only shown in the error line; the editor stays
    // usable.
    QCoro::connect(m_triggers->load(profile.id), this, [this](const StoreResult<void> &result) {
        if (!result.ok())
            show_error(result.error().message);
    });
    // Every opened profile starts on the Details tab; `restore` sets a different tab afterwards.
    m_tabs->setCurrentIndex(0);
    refresh_header();
}

// The signal blocker keeps `commitFields` from emitting `edited` while the draft is collected.
ScreenDrafts::ProfileDraft ProfileEditor::draftToKeep()
{
    // The tabs are not told: they go with the screen, and one rebuilt now would outlive nothing.
    const QSignalBlocker quiet(m_details);
    const bool typed = m_details->commitFields();
    // Counts as unsaved if it was already unsaved or if pending typed text changed the copy. A
    // missing read error becomes an empty string, which `open` turns back into none.
    return {m_draft, m_unsaved || typed, m_tabs->currentIndex(), m_read_error.value_or(QString())};
}

void ProfileEditor::restore(const ScreenDrafts::ProfileDraft &kept)
{
    // `open` resets `m_unsaved` to false and the tab to 0, so the kept values are applied after
    // it.
    open(kept.profile, kept.read_error);
    m_unsaved = kept.unsaved;
    m_tabs->setCurrentIndex(kept.tab);
}

// Recomputes every header control from the state: draft name, `m_saving`, `m_read_error`, the
// timers and the playback.
void ProfileEditor::refresh_header()
{
    const Translator &tr = m_context.translator;
    m_title->setText(m_draft.name);
    if (!m_saving && !m_saved_label.isActive())
        m_save->setText(tr.t(QStringLiteral("profiles:editor.save")));
    // Saving after a failed read would write an empty curve over the stored one.
    m_save->setEnabled(!m_read_error && !m_saving);
    if (!m_applied_label.isActive())
        m_load->setText(tr.t(QStringLiteral("profiles:editor.load")));
    // Load needs the playback; its presence matches the loader's, which is created only together
    // with it.
    m_load->setEnabled(m_context.playback != nullptr);
    // Shown only when the playback reports a loaded profile.
    m_unload->setVisible(m_context.playback && m_context.playback->loadedProfile());
}

// An empty text hides the line, so `show_error({})` clears a previous error.
void ProfileEditor::show_error(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void ProfileEditor::commitTyping()
{
    // Details fields are taken directly. For fields in other tabs, such as phase times that commit
    // on `editingFinished`, the focused line edit inside this editor is made to commit below.
    m_details->commitFields();
    // Save is a tool button and takes no focus: the field being typed in still holds its value.
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()); field && isAncestorOf(field))
        Q_EMIT field->editingFinished();
}

void ProfileEditor::save(bool close_after)
{
    // Ignores a second click while a save is running, and any save after a failed read.
    if (m_saving || m_read_error)
        return;
    commitTyping();
    const Translator &tr = m_context.translator;
    // Checked after `commitTyping`, so a name just typed counts. A name of only spaces is refused
    // and nothing is stored.
    if (m_draft.name.trimmed().isEmpty()) {
        show_error(tr.t(QStringLiteral("profiles:editor.nameRequired")));
        return;
    }
    m_saving = true;
    m_save->setText(tr.t(QStringLiteral("profiles:editor.saving")));
    m_save->setEnabled(false);
    // The result callback clears `m_saving` first, so `refresh_header` re-enables the button on
    // both paths.
    QCoro::connect(m_context.profiles->updateProfile(m_draft), this, [this, close_after](const StoreResult<Profile> &result) {
        m_saving = false;
        if (!result.ok()) {
            show_error(result.error().message);
            refresh_header();
            return;
        }
        // Only `updatedAt` is taken from the stored record; the rest of the draft stays as the
        // operator left it.
        m_draft.updatedAt = result.value().updatedAt;
        m_unsaved = false;
        show_error({});
        m_save->setText(m_context.translator.t(QStringLiteral("profiles:editor.saved")));
        m_saved_label.start();
        refresh_header();
        // Closes only after a successful save. A failure keeps the editor open with the error
        // shown.
        if (close_after)
            Q_EMIT closeRequested();
    });
}

void ProfileEditor::ask_save_as()
{
    commitTyping();
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("saveAsDialog"));
    dialog.setWindowTitle(m_context.translator.t(QStringLiteral("profiles:editor.saveAsTitle")));
    dialog.setLabelText(m_context.translator.t(QStringLiteral("profiles:create.name")));
    // The suggested name is the current name plus "_copy"; for example "Kenya" becomes
    // "Kenya_copy".
    dialog.setTextValue(m_draft.name + QStringLiteral("_copy"));
    dialog.setOkButtonText(m_context.translator.t(QStringLiteral("profiles:editor.confirm")));
    ask_before_escape_loses_edits(dialog, m_context.translator);
    // A blank name cannot be confirmed.
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>()) {
        QPushButton *confirm = buttons->button(QDialogButtonBox::Ok);
        connect(&dialog, &QInputDialog::textValueChanged, confirm,
                [confirm](const QString &text) { confirm->setEnabled(!text.trimmed().isEmpty()); });
    }
    // The blank check after `exec` also covers a dialog in which no button box was found, so the
    // OK button was never disabled.
    if (dialog.exec() != QDialog::Accepted || dialog.textValue().trimmed().isEmpty())
        return;
    saveAs(dialog.textValue());
}

// Also callable directly, so it repeats the read-error guard and the commit. The name is stored
// trimmed.
void ProfileEditor::saveAs(const QString &name)
{
    if (m_read_error)
        return;
    commitTyping();
    Profile copy = m_draft;
    copy.name = name.trimmed();
    // A new profile from the edited record: its triggers stay with the original.
    QCoro::connect(m_context.profiles->createProfile(copy), this, [this](const StoreResult<Profile> &result) {
        if (!result.ok()) {
            show_error(result.error().message);
            return;
        }
        Q_EMIT openRequested(result.value().id);
    });
}

void ProfileEditor::confirm_load()
{
    const Translator &tr = m_context.translator;
    QMessageBox box(QMessageBox::Question, tr.t(QStringLiteral("profiles:load.title")),
                    tr.t(QStringLiteral("profiles:load.confirm"), {{QStringLiteral("name"), m_draft.name}}),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("loadProfileDialog"));
    // Keeps a name such as "<b>" from being read as markup.
    box.setTextFormat(Qt::PlainText);  // the profile's name is user text
    box.button(QMessageBox::Ok)->setText(tr.t(QStringLiteral("profiles:editor.confirm")));
    if (box.exec() == QMessageBox::Ok)
        loadIntoWorkspace();
}

void ProfileEditor::loadIntoWorkspace()
{
    // Without a playback store there is no loader, and nothing happens.
    if (!m_loader)
        return;
    // Loads the draft as it stands, saved or not, with the repository's current triggers. When the
    // load finishes, the load button shows "applied" for two seconds and the app moves to the
    // roasting screen.
    QCoro::connect(m_loader->load(m_draft, m_triggers->triggers()), this, [this] {
        m_load->setText(m_context.translator.t(QStringLiteral("profiles:editor.applied")));
        m_applied_label.start();
        refresh_header();
        m_context.navigator.navigate(Navigator::roasting);
    });
}

}  // namespace quelvane::ui
