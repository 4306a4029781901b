#pragma once

#include "services/remote_config.h"
#include "services/session_vault.h"
#include "services/toast_service.h"
#include "shell/quit_guard.h"
#include "widgets/screen_context.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

namespace quelvane::ui {

class AuthClient;
class AutoConnect;
class BatchStore;
class BatchSync;
class RemoteTableClient;
class SyncOwner;
class BeanStore;
class ListPreferencesStore;
class PresetStore;
class RegisterScannerStore;
class RoasterActions;
class RoasterStore;
struct LibraryContext;
class BackendClient;
class DeviceStore;
class GeneralSettingsStore;
class LocalStorage;
class MainWindow;
class Navigator;
class SignInGate;
class Translator;
class ReferenceImport;
class RoastingStore;
class SessionController;
class ReplayStore;
struct ScreenDrafts;
class BackgroundImport;
class ChartSettingsStore;
class BackgroundCurveStore;
class ReferenceCurveStore;
class SettingsRowSync;
class SettingsSync;
class PlaybackStore;
class ProfileStore;
class NotificationSound;
class HandoffBanner;
class RealtimeClient;
class LiveSessionTable;
class HandoffSender;
class HandoffReceiver;
class PresetSync;
class ProfileSync;
class RoasterSync;
struct SyncServices;

/// How the shell is put together; every member has a working default.
struct ShellOptions
{
    QString storage_dir;                  // empty: the per-user configuration location
    std::optional<RemoteConfig> remote;   // absent: read from the environment and the settings file
    std::unique_ptr<SessionVault> vault;  // null: the operating system's keychain
    BackendClient *backend = nullptr;
    QuitGuard::Confirm confirm_quit;      // null: the warning dialog
    QuitGuard::Exit exit;                 // null: leave the event loop with the status
    ToastService::Clock toast_clock;      // null: a monotonic clock
    QString system_locale;                // empty: the system's
};

/// The top of the interface layer: its services and stores, the window and what runs when it starts.
class Shell : public QObject
{
    Q_OBJECT

public:
    explicit Shell(ShellOptions options = {});
    ~Shell() override;

    /// The start-up of the interface, in its order. Call once, before showing the window.
    void start();
    /// A link the application was opened with (the password-reset link's return).
    void open_link(const QUrl &link);

    MainWindow &window() { return *m_window; }
    UiContext &context() { return *m_context; }
    QuitGuard &quit_guard() { return m_quit; }
    /// The save flow of the live roast (null without a back end).
    SessionController *session() { return m_session.get(); }
    /// What quitting asks: a roast that is not stored yet is named in the question.
    QString quit_question() const;
    HandoffReceiver &handoff_receiver() { return *m_handoff_receiver; }

private:
    /// Builds the screens and the menu in the current language.
    void render();
    void apply_current_theme();
    SyncServices sync_services(BackendClient &backend);
    bool confirm_quit();

    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<Translator> m_translator;
    std::unique_ptr<ToastService> m_toasts;
    std::unique_ptr<GeneralSettingsStore> m_settings;
    std::unique_ptr<DeviceStore> m_device;
    std::unique_ptr<SessionVault> m_vault;
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<SignInGate> m_gate;
    std::unique_ptr<RemoteTableClient> m_tables;
    std::unique_ptr<SyncOwner> m_sync_owner;  // null without a back end: nothing may sync then
    std::unique_ptr<Navigator> m_navigator;
    std::unique_ptr<RoasterStore> m_roasters;
    std::unique_ptr<PresetStore> m_presets;
    std::unique_ptr<BeanStore> m_beans;
    std::unique_ptr<RoasterActions> m_roaster_actions;
    std::unique_ptr<RegisterScannerStore> m_scanner;
    std::unique_ptr<AutoConnect> m_auto_connect;
    // The library's syncs (only with the back end, which holds what they sync).
    std::unique_ptr<RoasterSync> m_roaster_sync;
    std::unique_ptr<PresetSync> m_preset_sync;
    std::unique_ptr<LibraryContext> m_library;
    std::unique_ptr<RoastingStore> m_roasting;
    std::unique_ptr<SessionController> m_session;  // before the store it hooks into goes
    std::unique_ptr<ChartSettingsStore> m_chart_settings;
    std::unique_ptr<BackgroundCurveStore> m_background;
    std::unique_ptr<ReferenceCurveStore> m_reference;
    std::unique_ptr<ReferenceImport> m_reference_import;
    std::unique_ptr<SettingsRowSync> m_settings_row;
    std::unique_ptr<SettingsSync> m_settings_sync;
    std::unique_ptr<BatchStore> m_batches;
    std::unique_ptr<BatchSync> m_batch_sync;  // null without a back end
    std::unique_ptr<ListPreferencesStore> m_list_preferences;
    std::unique_ptr<NotificationSound> m_sound;
    std::unique_ptr<PlaybackStore> m_playback;
    std::unique_ptr<ProfileStore> m_profiles;
    std::unique_ptr<ProfileSync> m_profile_sync;
    std::unique_ptr<ReplayStore> m_replay;
    std::unique_ptr<BackgroundImport> m_background_import;
    // The remote service's tables and realtime channels, and the live roast handoff over them.
    std::unique_ptr<RealtimeClient> m_realtime;
    std::unique_ptr<LiveSessionTable> m_live_sessions;
    std::unique_ptr<HandoffSender> m_handoff_sender;
    std::unique_ptr<HandoffReceiver> m_handoff_receiver;
    std::unique_ptr<ScreenDrafts> m_drafts;
    std::unique_ptr<UiContext> m_context;
    QuitGuard m_quit;
    std::unique_ptr<MainWindow> m_window;
    QPointer<HandoffBanner> m_handoff_banner;  // a child of the window, drawn again with the screens
};

}  // namespace quelvane::ui
