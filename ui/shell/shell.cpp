#include "shell/shell.h"

#include "data/screen_drafts.h"
#include "handoff/handoff_ownership.h"
#include "handoff/handoff_receiver.h"
#include "handoff/handoff_sender.h"
#include "handoff/remote_live_session_table.h"
#include "screens/history/batch_detail.h"
#include "screens/profiles/profiles_screen.h"
#include "screens/roasting/background_import.h"
#include "screens/roasting/notification_sound.h"
#include "screens/roasting/reference_import.h"
#include "screens/roasting/session_controller.h"
#include "services/auth_client.h"
#include "services/local_storage.h"
#include "services/realtime_client.h"
#include "services/remote_table_client.h"
#include "services/remote_table_client.h"
#include "services/session_vault.h"
#include "services/translator.h"
#include "shell/app_menu.h"
#include "shell/main_window.h"
#include "shell/shell_view.h"
#include "stores/auto_connect.h"
#include "stores/background_curve_store.h"
#include "stores/batch_store.h"
#include "stores/bean_store.h"
#include "stores/chart_settings_store.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/list_preferences_store.h"
#include "stores/playback_store.h"
#include "stores/preset_store.h"
#include "stores/profile_store.h"
#include "stores/reference_curve_store.h"
#include "stores/register_scanner_store.h"
#include "stores/replay_store.h"
#include "stores/roaster_actions.h"
#include "stores/roaster_store.h"
#include "stores/roasting_store.h"
#include "stores/settings_row_sync.h"
#include "stores/sign_in_gate.h"
#include "sync/batch_sync.h"
#include "sync/preset_sync.h"
#include "sync/profile_sync.h"
#include "sync/roaster_sync.h"
#include "sync/settings_sync.h"
#include "sync/sync_owner.h"
#include "widgets/app_events.h"
#include "widgets/handoff_banner.h"
#include "widgets/keyboard_focus.h"
#include "widgets/library_context.h"
#include "widgets/navigator.h"
#include "widgets/tab_order.h"
#include "widgets/theme.h"
#include "widgets/toast_overlay.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

// Without a library there is no owner to check against: nothing syncs.
QCoro::Task<bool> refuse_sync(QString)
{
    co_return false;
}

}  // namespace

namespace {

std::function<std::optional<QString>()> signed_in_user(const AuthClient &auth)
{
    return [&auth]() -> std::optional<QString> {
        const auto &session = auth.session();
        if (!session || session->user.id.isEmpty())
            return std::nullopt;
        return session->user.id;
    };
}

/// The object names from `window` down to `widget`, the unnamed levels left out; empty for a widget
/// that has no name of its own or lies outside the window.
QStringList name_path(const QWidget *widget, const QWidget *window)
{
    if (widget == nullptr || widget->objectName().isEmpty() || !window->isAncestorOf(widget))
        return {};
    QStringList path;
    for (const QWidget *w = widget; w != nullptr && w != window; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            path.prepend(w->objectName());
    return path;
}

QWidget *find_by_name_path(QWidget *root, const QStringList &path)
{
    if (root == nullptr || path.isEmpty())
        return nullptr;
    for (QWidget *candidate : root->findChildren<QWidget *>(path.last()))
        if (name_path(candidate, root->window()) == path && candidate->isEnabled())
            return candidate;
    return nullptr;
}

std::optional<std::string> text_of(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
}

std::optional<double> number_of(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? std::optional<double>(it->get<double>()) : std::nullopt;
}

/// What goes with a handed-over roast: the loaded profile, the active roaster and the reference curve.
HandoffSenderOptions handoff_sender_options(const AuthClient &auth, const RoastingStore &roasting,
                                            const RoasterStore &roasters, const ReferenceCurveStore &reference,
                                            const std::unique_ptr<SessionController> &session)
{
    HandoffSenderOptions options;
    options.user_id = signed_in_user(auth);
    options.sources = [&roasting, &roasters, &reference, &session] {
        HandoffSources sources;
        // The receiver stores the roast as this device began it.
        if (session)
            sources.session = session->sessionRecord();
        if (const auto &profile = roasting.loadedProfile()) {
            sources.session["profileId"] = profile->id;
            sources.session["profileName"] = profile->name;
            sources.session["productId"] = optional_json(profile->product_id);
            sources.session["productName"] = optional_json(profile->product_name);
            sources.profile = Json{{"id", profile->id},
                                   {"name", profile->name},
                                   {"productId", optional_json(profile->product_id)},
                                   {"productName", optional_json(profile->product_name)},
                                   {"chargeTemp", optional_json(profile->charge_temp)},
                                   {"startWeight", optional_json(profile->start_weight)}};
        }
        if (const auto roaster = roasters.activeRoaster()) {
            sources.session["roasterId"] = roaster->id.toStdString();
            sources.session["roasterName"] = roaster->name.toStdString();
            sources.roaster = Json{{"id", roaster->id.toStdString()}, {"model", roaster->model.toStdString()}};
        }
        if (const auto &curve = reference.referenceCurve())
            sources.reference_curve = to_json(*curve);
        return sources;
    };
    return options;
}

/// A taken-over roast names the other device's profile (for the batch; nothing is played back here)
/// and shows its reference curve.
HandoffReceiverOptions handoff_receiver_options(const AuthClient &auth, RoastingStore &roasting,
                                                ReferenceCurveStore &reference)
{
    HandoffReceiverOptions options;
    options.user_id = signed_in_user(auth);
    options.select_profile = [&roasting](const Json &profile) {
        LoadedProfile loaded;
        loaded.id = text_of(profile, "id").value_or(std::string());
        loaded.name = text_of(profile, "name").value_or(std::string());
        loaded.product_id = text_of(profile, "productId");
        loaded.product_name = text_of(profile, "productName");
        loaded.charge_temp = number_of(profile, "chargeTemp");
        loaded.start_weight = number_of(profile, "startWeight");
        loaded.expected_weight_loss = number_of(profile, "expectedWeightLoss");
        if (!loaded.id.empty())
            roasting.setLoadedProfile(std::move(loaded));
    };
    options.load_reference = [&reference](const Json &curve) {
        if (auto overlay = overlay_curve_from_json(curve))
            reference.loadCurve(std::move(*overlay), true);
    };
    return options;
}

}  // namespace

Shell::Shell(ShellOptions options)
    : m_storage(std::make_unique<LocalStorage>(options.storage_dir.isEmpty() ? LocalStorage::default_directory()
                                                                            : options.storage_dir)),
      m_translator(std::make_unique<Translator>(Translator::choose_language(
          *m_storage, options.system_locale.isEmpty() ? QLocale::system().name() : options.system_locale))),
      m_toasts(std::make_unique<ToastService>(std::move(options.toast_clock))),
      m_settings(std::make_unique<GeneralSettingsStore>(*m_storage)),
      m_device(std::make_unique<DeviceStore>()),
      m_vault(options.vault ? std::move(options.vault) : std::make_unique<KeychainSessionVault>()),
      // The settings file is read only when no service is handed in (value_or would read it always).
      m_auth(std::make_unique<AuthClient>(options.remote ? std::move(*options.remote) : RemoteConfig::load(), *m_vault)),
      m_gate(std::make_unique<SignInGate>(*m_auth)),
      m_tables(std::make_unique<RemoteTableClient>(*m_auth)),
      m_sync_owner(options.backend ? std::make_unique<SyncOwner>(*options.backend) : nullptr),
      m_navigator(std::make_unique<Navigator>()),
      m_roasters(std::make_unique<RoasterStore>(options.backend, *m_translator)),
      m_presets(std::make_unique<PresetStore>(options.backend)),
      m_beans(std::make_unique<BeanStore>(options.backend)),
      m_roaster_actions(std::make_unique<RoasterActions>(options.backend, *m_device, *m_roasters)),
      m_scanner(std::make_unique<RegisterScannerStore>(options.backend)),
      m_auto_connect(options.backend ? std::make_unique<AutoConnect>(*options.backend, *m_device, *m_roasters) : nullptr),
      m_roaster_sync(options.backend ? std::make_unique<RoasterSync>(sync_services(*options.backend), *m_roasters) : nullptr),
      m_preset_sync(options.backend ? std::make_unique<PresetSync>(sync_services(*options.backend), *m_presets) : nullptr),
      m_library(std::make_unique<LibraryContext>(LibraryContext{*m_roasters, *m_presets, *m_beans, *m_roaster_actions,
                                                                *m_scanner, m_auto_connect.get(), m_roaster_sync.get(),
                                                                m_preset_sync.get()})),
      m_roasting(std::make_unique<RoastingStore>(*m_settings, *m_storage, options.backend)),
      m_chart_settings(std::make_unique<ChartSettingsStore>(*m_storage)),
      m_background(std::make_unique<BackgroundCurveStore>(*m_storage)),
      m_reference(std::make_unique<ReferenceCurveStore>()),
      m_settings_row(std::make_unique<SettingsRowSync>(*m_settings, *m_chart_settings, *m_roasting, options.backend)),
      m_settings_sync(std::make_unique<SettingsSync>(
          SettingsSync::Stores{*m_settings, *m_chart_settings, *m_roasting, *m_settings_row}, *m_auth, *m_tables,
          m_sync_owner ? SettingsSync::ClaimOwner([owner = m_sync_owner.get()](QString id) { return owner->claim(std::move(id)); })
                       : SettingsSync::ClaimOwner(&refuse_sync),
          *m_translator)),
      m_batches(std::make_unique<BatchStore>(options.backend)),
      m_batch_sync(options.backend ? std::make_unique<BatchSync>(BatchSync::Parts{
                                         .backend = options.backend,
                                         .auth = *m_auth,
                                         .remote = *m_tables,
                                         .settings = *m_settings,
                                         .translator = *m_translator,
                                         .claim = [owner = m_sync_owner.get()](QString user_id) {
                                             return owner->claim(std::move(user_id));
                                         }})
                                   : nullptr),
      m_list_preferences(std::make_unique<ListPreferencesStore>(*m_storage)),
      m_sound(std::make_unique<NotificationSound>()),
      m_playback(std::make_unique<PlaybackStore>(PlaybackStore::Dependencies{
          .roasting = *m_roasting,
          .device = *m_device,
          .backend = options.backend,
          .toasts = m_toasts.get(),
          .notify = [this](double seconds) { m_sound->play(seconds); }})),
      m_profiles(std::make_unique<ProfileStore>(options.backend)),
      m_profile_sync(options.backend ? std::make_unique<ProfileSync>(sync_services(*options.backend), *m_profiles) : nullptr),
      m_replay(std::make_unique<ReplayStore>(options.backend, *m_roasting)),
      m_background_import(std::make_unique<BackgroundImport>(options.backend, *m_background, *m_toasts, *m_translator)),
      m_realtime(std::make_unique<RealtimeClient>(m_auth->config(), *m_auth)),
      m_live_sessions(std::make_unique<RemoteLiveSessionTable>(*m_tables)),
      m_handoff_sender(std::make_unique<HandoffSender>(
          *m_roasting, *m_settings, *m_live_sessions, *m_realtime,
          handoff_sender_options(*m_auth, *m_roasting, *m_roasters, *m_reference, m_session))),
      m_handoff_receiver(std::make_unique<HandoffReceiver>(*m_roasting, *m_settings, *m_live_sessions, *m_realtime,
                                                           handoff_receiver_options(*m_auth, *m_roasting, *m_reference))),
      m_drafts(std::make_unique<ScreenDrafts>()),
      m_context(std::make_unique<UiContext>(UiContext{*m_translator, *m_toasts, *m_navigator, *m_gate, *m_auth,
                                                      *m_settings, *m_device, *m_storage, options.backend,
                                                      m_library.get(), m_roasting.get(), m_chart_settings.get(),
                                                      m_background.get(), m_reference.get(), m_batches.get(),
                                                      m_list_preferences.get(), m_playback.get(), m_profiles.get(),
                                                      m_replay.get(), m_settings_sync.get(), m_handoff_sender.get(),
                                                      m_batch_sync.get(), m_profile_sync.get(), m_drafts.get()})),
      m_quit(options.confirm_quit ? std::move(options.confirm_quit) : QuitGuard::Confirm([this] { return confirm_quit(); }),
             options.exit ? std::move(options.exit) : QuitGuard::Exit([](int status) { QCoreApplication::exit(status); })),
      m_window(std::make_unique<MainWindow>())
{
    if (options.backend) {
        SessionControllerOptions session;
        session.operator_name = [this]() -> std::optional<QString> {
            const auto &user = m_gate->user();
            if (!user)
                return std::nullopt;
            return user->name && !user->name->isEmpty() ? *user->name : user->email;
        };
        session.dialog_parent = [this]() -> QWidget * { return m_window.get(); };
        session.preview_scale = [this] { return save_preview_scale(m_chart_settings->settings()); };
        session.beans = [this] { return bean_choices(m_library->beans.beans()); };
        // A handed-over roast is stored by one device only.
        session.stores_here = [this] { return stores_stopped_roast(*m_roasting, *m_live_sessions); };
        m_session = std::make_unique<SessionController>(*options.backend, *m_roasting, *m_settings, *m_device,
                                                        *m_toasts, *m_translator, std::move(session));
        // A batch just saved or recovered shows in the history at once, without reading the list anew.
        connect(m_session.get(), &SessionController::batchSaved, this,
                [this](const QString &id) { QCoro::connect(m_batches->loadSession(id), this, [] {}); });
        // A roast handed over or taken over ends its live session once it is stored or thrown away.
        connect(m_session.get(), &SessionController::stopFinished, m_handoff_sender.get(), &HandoffSender::close);
        connect(m_session.get(), &SessionController::stopFinished, m_handoff_receiver.get(), &HandoffReceiver::close);
    }
    connect(m_handoff_sender.get(), &HandoffSender::receiverGone, this, [this] {
        m_toasts->toast(m_translator->t(QStringLiteral("handoff:receiverGone")), QStringLiteral("warning"), 0);
    });
    connect(m_handoff_receiver.get(), &HandoffReceiver::senderSilenceChanged, this, [this](bool silent) {
        if (silent)
            m_toasts->toast(m_translator->t(QStringLiteral("handoff:senderSilent")), QStringLiteral("warning"), 0);
        else
            m_toasts->toast(m_translator->t(QStringLiteral("handoff:senderBack")), QStringLiteral("info"));
    });
    if (m_batch_sync) {
        // A saved batch goes to the service at once; the ones whose push failed go again with it, and
        // after each sign-in. A batch deleted here follows without being waited for.
        if (m_session)
            connect(m_session.get(), &SessionController::batchSaved, m_batch_sync.get(), [this](const QString &id) {
                QCoro::connect(m_batch_sync->pushAfterSave(id), this, [](const BatchPushResult &) {});
            });
        connect(m_auth.get(), &AuthClient::authStateChanged, m_batch_sync.get(), [this](AuthChange change) {
            if (change == AuthChange::SignedIn)
                QCoro::connect(m_batch_sync->pushPending(), this, [](const BatchPushResult &) {});
        });
        connect(m_batches.get(), &BatchStore::sessionSoftDeleted, m_batch_sync.get(),
                [this](const QString &id, const QString &deleted_at) {
                    QCoro::connect(m_batch_sync->pushDeletion(id, deleted_at), this, [] {});
                });
        // A push changes the rows' sync time and pending mark; a full sync reads the whole list after.
        connect(m_batch_sync.get(), &BatchSync::pushFinished, m_batches.get(), [this](const QStringList &ids) {
            if (m_batch_sync->isSyncing())
                return;
            for (const QString &id : ids)
                if (m_batches->find(id))
                    QCoro::connect(m_batches->loadSession(id), this, [] {});
        });
    }
}

SyncServices Shell::sync_services(BackendClient &backend)
{
    return SyncServices{backend, *m_auth, *m_tables, *m_sync_owner, *m_settings, *m_translator};
}

Shell::~Shell()
{
    m_settings_row->flush();
}

void Shell::start()
{
    // The keyboard's place is marked on every screen, in both themes.
    show_keyboard_focus();
    // 1. The shell inside the toast service: every screen below can raise toasts.
    new ToastOverlay(*m_toasts, *m_translator, m_window.get());
    render();
    // A new language is stored and the screens are drawn again in it (after the click that chose it).
    connect(m_translator.get(), &Translator::languageChanged, this, [this](const QString &language) {
        m_storage->set(Translator::storage_key, Json(language.toStdString()));
        QMetaObject::invokeMethod(this, &Shell::render, Qt::QueuedConnection);
    });

    // 2. The theme, following later changes of the setting.
    apply_current_theme();
    connect(m_settings.get(), &GeneralSettingsStore::themeModeChanged, this, &Shell::apply_current_theme);

    // The beans, read once for every screen that names or offers them (the save dialog among them).
    if (m_session)
        QCoro::connect(m_beans->loadBeans(), this, [] {});

    // 3. No wake lock: the desktop platforms this runs on have no tablet mode to keep awake.
    // 4. The roaster auto-connect watcher (only with the back end: without it there is nothing to reach).
    //    Presets are looked up on the remote service first; local writes are pushed after they succeed.
    m_roaster_actions->setAutoConnect(m_auto_connect.get());
    if (m_roaster_sync) {
        m_roaster_sync->followStore();
        m_preset_sync->followStore();
        m_profile_sync->followStore();
        m_auto_connect->setPresetFetcher(
            [sync = QPointer(m_preset_sync.get())](QString id) -> QCoro::Task<PresetLookup> {
                if (!sync)
                    co_return PresetLookup{std::nullopt, true};
                co_return co_await sync->fetchPresetById(std::move(id));
            });
        // The makers' list is the signed-in account's to read: fetched once each time one signs in.
        connect(m_gate.get(), &SignInGate::changed, m_preset_sync.get(), [this] {
            if (m_gate->user() && m_preset_sync->manufacturers().isEmpty())
                QCoro::connect(m_preset_sync->loadManufacturers(), this, [] {});
        });
    }
    if (m_auto_connect) {
        // A rename of the active roaster must not reconnect it in the middle of a roast.
        connect(m_roasting.get(), &RoastingStore::flagsChanged, m_auto_connect.get(),
                [this] { m_auto_connect->setRecording(m_roasting->state().is_roasting()); });
        m_auto_connect->start();
    }
    // 5. The live-sample intake started with the roasting store, which the shell owns; its readouts
    //    follow the roaster's connection, so a figure that stopped being true never looks live.
    const auto follow_link = [this] {
        m_roasting->setLink(m_device->status() == DeviceStore::connected, m_device->activePollIntervalMs());
    };
    connect(m_device.get(), &DeviceStore::changed, m_roasting.get(), follow_link);
    follow_link();
    // 6. The stored settings row against the stores, the newer winning; from then on every change is
    //    saved (a dragged slider once, half a second after it stops; what is still waiting, on quit).
    m_settings_row->setBackground(m_background.get());
    QCoro::connect(m_settings_row->start(), this, [] {});
    connect(qApp, &QCoreApplication::aboutToQuit, m_settings_row.get(), &SettingsRowSync::flush);

    // 7. The application menu: built by render() above, with the screens.

    // 8. The close request, navigation requests and Ctrl-B for the background curve. "Open file" and
    //    the background import are AppEvents signals that the roasting workspace answers.
    m_window->set_close_guard([this] { return m_quit.allow_close(); });
    connect(&AppEvents::instance(), &AppEvents::navigateRequested, m_navigator.get(), &Navigator::navigate);
    auto *background = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), m_window.get());
    background->setContext(Qt::ApplicationShortcut);
    connect(background, &QShortcut::activated, this, [] { Q_EMIT AppEvents::instance().backgroundImportRequested(); });
    // The menu's "Artisan .alog" and a log opened from the file manager load the reference curve.
    if (m_context->backend) {
        m_reference_import = std::make_unique<ReferenceImport>(ReferenceImport::Parts{
            *m_context->backend, *m_reference, *m_settings, *m_toasts, *m_translator, *m_navigator});
        connect(&AppEvents::instance(), &AppEvents::openFileRequested, m_reference_import.get(),
                [this](const QString &path) { QCoro::connect(m_reference_import->importReference(path), this, [] {}); });
    }
    connect(&AppEvents::instance(), &AppEvents::backgroundImportRequested, m_background_import.get(),
            [this] { QCoro::connect(m_background_import->run(), this, [] {}); });

    // A refused service address is said at once: the sign-in screens will not show, and the user
    // who configured the service should learn why without looking for it.
    if (const QString &refusal = m_auth->config().refusal; !refusal.isEmpty())
        m_toasts->toast(m_translator->t(refusal), QStringLiteral("warning"), 0);

    // 9. The sign-in gate.
    QCoro::connect(m_gate->start(), this, [] {});

    // Roasts a crash or a kill left unfinished are offered once the window shows.
    if (m_session)
        QMetaObject::invokeMethod(
            this, [this] { QCoro::connect(m_session->offerRecovery(), this, [] {}); }, Qt::QueuedConnection);
}

void Shell::render()
{
    // The keyboard stays where it was (the language list it chose a language in), on the new screens.
    const QStringList focused = name_path(QApplication::focusWidget(), m_window.get());
    // The old screens may be in the middle of handling the event that led here: let them finish.
    if (QWidget *old = m_window->takeCentralWidget()) {
        // What they were editing goes to the new ones, which are built before the old ones go.
        for (ProfilesScreen *screen : old->findChildren<ProfilesScreen *>())
            screen->keepDraft();
        for (BatchDetail *detail : old->findChildren<BatchDetail *>())
            detail->keepDraft();
        old->deleteLater();
    }
    m_window->setCentralWidget(new ShellView(*m_context, m_window.get()));
    auto *bar = new QMenuBar(m_window.get());
    build_app_menu(*bar, *m_window, *m_translator, m_quit);
    m_window->setMenuBar(bar);
    // The handoff request shows over every screen, in the language of the screens.
    delete m_handoff_banner;
    m_handoff_banner = new HandoffBanner(*m_translator, *m_toasts, *m_handoff_receiver, m_window.get());
    if (auto *overlay = m_window->findChild<ToastOverlay *>())
        overlay->raise();
    // Tab follows the screens as they show, navigation first.
    follow_layout_in_tab_order(m_window.get());
    if (QWidget *again = find_by_name_path(m_window->centralWidget(), focused))
        again->setFocus(Qt::OtherFocusReason);
}

void Shell::open_link(const QUrl &link)
{
    QCoro::connect(m_auth->open_recovery_link(link), this, [this](const AuthResult<void> &result) {
        if (!result.ok()) {
            qWarning("[auth] recovery link refused: %s", qUtf8Printable(result.error().message));
            m_toasts->toast(m_translator->t(QStringLiteral("error:generic")), QStringLiteral("error"));
        }
    });
}

void Shell::apply_current_theme()
{
    apply_theme(is_light_theme(m_settings->settings().themeMode));
}

QString Shell::quit_question() const
{
    if (m_session && m_session->hasUnsavedRoast())
        return m_translator->t(QStringLiteral("save:quitUnsaved"));
    return m_translator->t(QStringLiteral("common:quitConfirm"));
}

bool Shell::confirm_quit()
{
    const auto answer = QMessageBox::warning(m_window.get(), m_translator->t(QStringLiteral("common:quit")),
                                             quit_question(),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

}  // namespace quelvane::ui
