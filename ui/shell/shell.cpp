#include "shell/shell.h"

#include "library/auto_connect.h"
#include "library/library_context.h"
#include "library/roaster_actions.h"
#include "roasting/background_curve_store.h"
#include "roasting/background_import.h"
#include "roasting/chart_settings_store.h"
#include "roasting/replay_store.h"
#include "roasting/reference_curve_store.h"
#include "roasting/roasting_store.h"
#include "roasting/settings_save_scheduler.h"
#include "services/auth_client.h"
#include "services/local_storage.h"
#include "services/session_vault.h"
#include "services/translator.h"
#include "shell/app_events.h"
#include "shell/app_menu.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "shell/shell_view.h"
#include "shell/sign_in_gate.h"
#include "shell/theme.h"
#include "shell/toast_overlay.h"
#include "stores/bean_store.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/preset_store.h"
#include "stores/register_scanner_store.h"
#include "stores/roaster_store.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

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
      m_navigator(std::make_unique<Navigator>()),
      m_roasters(std::make_unique<RoasterStore>(options.backend, *m_translator)),
      m_presets(std::make_unique<PresetStore>(options.backend)),
      m_beans(std::make_unique<BeanStore>(options.backend)),
      m_roaster_actions(std::make_unique<RoasterActions>(options.backend, *m_device, *m_roasters)),
      m_scanner(std::make_unique<RegisterScannerStore>(options.backend)),
      m_auto_connect(options.backend ? std::make_unique<AutoConnect>(*options.backend, *m_device, *m_roasters) : nullptr),
      m_library(std::make_unique<LibraryContext>(
          LibraryContext{*m_roasters, *m_presets, *m_beans, *m_roaster_actions, *m_scanner, m_auto_connect.get()})),
      m_roasting(std::make_unique<RoastingStore>(*m_settings, *m_storage, options.backend)),
      m_chart_settings(std::make_unique<ChartSettingsStore>(*m_storage)),
      m_background(std::make_unique<BackgroundCurveStore>(*m_storage)),
      m_reference(std::make_unique<ReferenceCurveStore>()),
      m_replay(std::make_unique<ReplayStore>(options.backend, *m_roasting)),
      m_background_import(std::make_unique<BackgroundImport>(options.backend, *m_background, *m_toasts, *m_translator)),
      m_settings_save(std::make_unique<SettingsSaveScheduler>([this] { m_chart_settings->save(); })),
      m_context(std::make_unique<UiContext>(UiContext{*m_translator, *m_toasts, *m_navigator, *m_gate, *m_auth,
                                                      *m_settings, *m_device, *m_storage, options.backend,
                                                      m_library.get(), m_roasting.get(), m_chart_settings.get(),
                                                      m_background.get(), m_reference.get(), m_replay.get()})),
      m_quit(options.confirm_quit ? std::move(options.confirm_quit) : QuitGuard::Confirm([this] { return confirm_quit(); }),
             options.exit ? std::move(options.exit) : QuitGuard::Exit([](int status) { QCoreApplication::exit(status); })),
      m_window(std::make_unique<MainWindow>())
{
}

Shell::~Shell()
{
    m_settings_save->flush();
}

void Shell::start()
{
    // 1. The shell inside the toast service: every screen below can raise toasts.
    new ToastOverlay(*m_toasts, m_window.get());
    render();
    // A new language is stored and the screens are drawn again in it (after the click that chose it).
    connect(m_translator.get(), &Translator::languageChanged, this, [this](const QString &language) {
        m_storage->set(Translator::storage_key, Json(language.toStdString()));
        QMetaObject::invokeMethod(this, &Shell::render, Qt::QueuedConnection);
    });

    // 2. The theme, following later changes of the setting.
    apply_current_theme();
    connect(m_settings.get(), &GeneralSettingsStore::themeModeChanged, this, &Shell::apply_current_theme);

    // A dragged slider saves once, half a second after it stops; a change still waiting is saved on quit.
    connect(m_chart_settings.get(), &ChartSettingsStore::changed, m_settings_save.get(), &SettingsSaveScheduler::schedule);
    connect(m_background.get(), &BackgroundCurveStore::changed, m_settings_save.get(), &SettingsSaveScheduler::schedule);
    connect(qApp, &QCoreApplication::aboutToQuit, m_settings_save.get(), &SettingsSaveScheduler::flush);

    // 3. No wake lock: the desktop platforms this runs on have no tablet mode to keep awake.
    // 4. The roaster auto-connect watcher (only with the back end: without it there is nothing to reach).
    m_roaster_actions->setAutoConnect(m_auto_connect.get());
    if (m_auto_connect) {
        // A rename of the active roaster must not reconnect it in the middle of a roast.
        connect(m_roasting.get(), &RoastingStore::flagsChanged, m_auto_connect.get(),
                [this] { m_auto_connect->setRecording(m_roasting->state().is_roasting()); });
        m_auto_connect->start();
    }
    // 5.–6. The live-sample intake and the reconciliation with the stored settings row start here, in
    //       that order, once the workspace exists.

    // 7. The application menu: built by render() above, with the screens.

    // 8. The close request, navigation requests and Ctrl-B for the background curve. "Open file" and
    //    the background import are AppEvents signals that the roasting workspace answers.
    m_window->set_close_guard([this] { return m_quit.allow_close(); });
    connect(&AppEvents::instance(), &AppEvents::navigateRequested, m_navigator.get(), &Navigator::navigate);
    auto *background = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), m_window.get());
    background->setContext(Qt::ApplicationShortcut);
    connect(background, &QShortcut::activated, this, [] { Q_EMIT AppEvents::instance().backgroundImportRequested(); });
    connect(&AppEvents::instance(), &AppEvents::backgroundImportRequested, m_background_import.get(),
            [this] { QCoro::connect(m_background_import->run(), this, [] {}); });

    // A refused service address is said at once: the sign-in screens will not show, and the user
    // who configured the service should learn why without looking for it.
    if (const QString &refusal = m_auth->config().refusal; !refusal.isEmpty())
        m_toasts->toast(m_translator->t(refusal), QStringLiteral("warning"), 0);

    // 9. The sign-in gate.
    QCoro::connect(m_gate->start(), this, [] {});
}

void Shell::render()
{
    // The old screens may be in the middle of handling the event that led here: let them finish.
    if (QWidget *old = m_window->takeCentralWidget())
        old->deleteLater();
    m_window->setCentralWidget(new ShellView(*m_context, m_window.get()));
    auto *bar = new QMenuBar(m_window.get());
    build_app_menu(*bar, *m_window, *m_translator, m_quit);
    m_window->setMenuBar(bar);
    if (auto *overlay = m_window->findChild<ToastOverlay *>())
        overlay->raise();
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

bool Shell::confirm_quit()
{
    const auto answer = QMessageBox::warning(m_window.get(), m_translator->t(QStringLiteral("common:quit")),
                                             m_translator->t(QStringLiteral("common:quitConfirm")),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

}  // namespace quelvane::ui
