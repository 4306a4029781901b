/*
 * Tests the assembled shell end to end: view navigation, toasts, closing and quitting, the menus,
 * theme and language switching, the connection dot and the sign-in gate. The ShellTest fixture
 * builds each shell from ShellOptions whose hooks write back into fixture fields (confirmations,
 * exit_status, toast_now), so a test sets quit answers and the toast clock directly. Sign-in flows
 * talk to a FakeAuthServer whose replies all come from answer(), and a stored session can be
 * placed in a memory vault before the shell starts. Widgets are found by object name, and settle()
 * waits for the gate to stop loading before most checks on which screen is shown.
 */
#include "services/auth_client.h"
#include "services/local_storage.h"
#include "services/session_vault.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/sign_in_gate.h"
#include "support/await.h"
#include "support/fake_auth_server.h"
#include "support/temp_dir.h"
#include "widgets/app_events.h"
#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/inotify.h>
#include <unistd.h>

namespace quelvane::ui {
namespace {

using test::FakeAuthServer;
using Response = FakeAuthServer::Response;

// Builds the serialized session a vault holds, with fixed tokens a1 and r1 and user id u1. Only
// the expiry, email and optional name vary, so a test can choose a session close to expiry or one
// still valid for an hour.
QByteArray session_bytes(qint64 expires_at, const QString &email, std::optional<QString> name = std::nullopt)
{
    AuthSession session;
    session.access_token = QStringLiteral("a1");
    session.refresh_token = QStringLiteral("r1");
    session.expires_at = expires_at;
    session.user = AuthUser{QStringLiteral("u1"), email, std::move(name), std::nullopt};
    return QJsonDocument(session.to_json()).toJson();
}

// The names of the files opened in one directory while it is watched.
class OpenedFiles
{
public:
    // The descriptor is non-blocking because names() reads until read() stops returning data, and
    // a blocking read would hang once the queue is empty. Only IN_OPEN is watched, so each open in
    // the directory gives one event.
    explicit OpenedFiles(const QString &directory) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(m_fd, QFile::encodeName(directory).constData(), IN_OPEN);
    }
    // The descriptor is owned here and closed once, which is why copying is deleted.
    ~OpenedFiles() { ::close(m_fd); }
    OpenedFiles(const OpenedFiles &) = delete;
    OpenedFiles &operator=(const OpenedFiles &) = delete;

    // Drains every queued event and returns one entry per open, in arrival order; an event without
    // a name, meaning the watched directory itself, is listed as ".". Each record is a fixed
    // inotify_event header followed by len bytes of padded name, so the cursor moves by the header
    // size plus len: a 16-byte header with len 16 moves it 32 bytes.
    QStringList names() const
    {
        QStringList names;
        // Aligned so that the event headers cast out of it are correctly aligned; if more events
        // are queued than fit, the outer loop reads again.
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                names << (event->len > 0 ? QFile::decodeName(event->name) : QStringLiteral("."));
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd;
};

class ShellTest : public ::testing::Test
{
protected:
    // The fake server forwards every request to answer(), so fields such as hold_refresh change
    // its replies at any point in a test.
    ShellTest() : server([this](const FakeAuthServer::Request &request) { return answer(request); }) {}

    /// A started shell; `remote` false means no remote service is configured.
    Shell &make_shell(bool remote, std::optional<QByteArray> stored_session = std::nullopt)
    {
        // The stored session is written into the vault and awaited before the shell exists, so the
        // shell finds it when it starts.
        auto vault = std::make_unique<MemorySessionVault>();
        if (stored_session)
            test::wait(vault->store(*stored_session));
        ShellOptions options;
        options.storage_dir = QString::fromStdString(dir.path().string());
        // remote_override wins when set. Otherwise true points the shell at the fake server with a
        // client key, and false gives an empty config, which means no remote service.
        options.remote = remote_override ? *remote_override
                                         : remote ? RemoteConfig{server.base_url(), QStringLiteral("key")} : RemoteConfig{};
        options.vault = std::move(vault);
        // Each quit question bumps confirmations and returns whatever the test last put in
        // confirm_answer.
        options.confirm_quit = [this] {
            ++confirmations;
            return confirm_answer;
        };
        options.exit = [this](int status) { exit_status = status; };
        // The toast clock reports toast_now, so expiry is tested by setting a number instead of
        // waiting.
        options.toast_clock = [this] { return toast_now; };
        options.system_locale = QStringLiteral("en_US");
        shell = std::make_unique<Shell>(std::move(options));
        shell->start();
        shell->window().show();
        return *shell;
    }

    // Current page of the outer shell stack, such as loadingScreen, authScreens, setPasswordScreen
    // or mainLayout.
    QWidget *shown() const { return shell->window().findChild<QStackedWidget *>(QStringLiteral("shellView"))->currentWidget(); }
    // Object name of the page showing inside the main layout's views stack, for example
    // view_roasting.
    QString shown_view() const
    {
        return shell->window().findChild<QStackedWidget *>(QStringLiteral("views"))->currentWidget()->objectName();
    }
    template <class T>
    T *find(const char *name) const
    {
        return shell->window().findChild<T *>(QString::fromLatin1(name));
    }
    // Polls for up to 5 seconds; returns false if the gate is still loading then, which the tests
    // assert against.
    bool settle() const
    {
        return QTest::qWaitFor([&] { return !shell->context().gate.isLoading(); }, 5000);
    }

    // Plays the auth service. A password grant on /token succeeds only for right-password and
    // otherwise returns invalid_credentials. Any other /token call is a refresh, which fails with
    // 500 while hold_refresh is set. /user always returns user u1, /logout answers 204 and every
    // other path gets 404.
    Response answer(const FakeAuthServer::Request &request)
    {
        const QByteArray bearer = request.headers.value("authorization");
        if (request.path.endsWith(QStringLiteral("/token")) && request.url.query().contains(QStringLiteral("password"))) {
            if (request.body.value(QStringLiteral("password")).toString() != QStringLiteral("right-password"))
                return Response{400, {{QStringLiteral("code"), QStringLiteral("invalid_credentials")},
                                      {QStringLiteral("message"), QStringLiteral("Invalid login credentials")}}};
            return Response{200, FakeAuthServer::session(QStringLiteral("a2"), QStringLiteral("r2"), QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
        }
        if (request.path.endsWith(QStringLiteral("/token"))) {
            if (hold_refresh)
                return Response{500, {}};
            return Response{200, FakeAuthServer::session(QStringLiteral("a3"), QStringLiteral("r3"), QStringLiteral("ana@example.com"))};
        }
        if (request.path.endsWith(QStringLiteral("/user")))
            return Response{200, {{QStringLiteral("id"), QStringLiteral("u1")}, {QStringLiteral("email"), QStringLiteral("ana@example.com")}}};
        if (request.path.endsWith(QStringLiteral("/logout")))
            return Response{204, {}, true};
        (void)bearer;
        return Response{404, {}};
    }

    quelvane::test::TempDir dir;
    FakeAuthServer server;
    std::unique_ptr<Shell> shell;
    int confirmations = 0;
    bool confirm_answer = false;
    // Stays empty until the exit hook runs, so "never exited" can be told apart from an exit with
    // status 0.
    std::optional<int> exit_status;
    // The value the toast clock returns; toasts raised before a test moves it are stamped at 0.
    qint64 toast_now = 0;
    bool hold_refresh = false;
    // Lets a test hand in a RemoteConfig built its own way, such as one loaded from a custom
    // environment.
    std::optional<RemoteConfig> remote_override;
    // Seconds since the epoch when the fixture was made, used to set session expiries relative to
    // now.
    qint64 now = QDateTime::currentSecsSinceEpoch();
};

// A navigation request swaps the page in the views stack and checks the matching nav button. An
// empty id changes nothing, and an id with no view of its own (history) falls back to roasting.
// aboutToShow fires for the batch and history requests but not the empty one, so the spy counts 2.
TEST_F(ShellTest, NavigationRequestsSwitchViewsAndUnknownIdsShowRoasting)
{
    make_shell(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown()->objectName(), QStringLiteral("mainLayout"));
    EXPECT_EQ(shown_view(), QStringLiteral("view_roasting"));

    QSignalSpy before(&shell->context().navigator, &Navigator::aboutToShow);
    Q_EMIT AppEvents::instance().navigateRequested(QStringLiteral("batch"));
    EXPECT_EQ(shown_view(), QStringLiteral("view_batch"));
    EXPECT_TRUE(find<QToolButton>("nav_batch")->isChecked());
    Q_EMIT AppEvents::instance().navigateRequested(QString());  // no detail: ignored
    EXPECT_EQ(shown_view(), QStringLiteral("view_batch"));
    Q_EMIT AppEvents::instance().navigateRequested(QStringLiteral("history"));
    EXPECT_EQ(shown_view(), QStringLiteral("view_roasting"));
    EXPECT_EQ(before.size(), 2);

    // A real click on a nav button navigates as well, and the buttons' tool tips carry their
    // translated labels.
    QTest::mouseClick(find<QToolButton>("nav_profiles"), Qt::LeftButton);
    EXPECT_EQ(shown_view(), QStringLiteral("view_profiles"));
    EXPECT_EQ(find<QToolButton>("nav_settings")->toolTip(), QStringLiteral("Settings"));
}

// For every view, each visible widget must have an accessible interface whose name holds no icon
// glyph, and each visible button must have a non-blank name. A failure message names the view, the
// widget's class and its object name.
TEST_F(ShellTest, EveryButtonOnEveryScreenHasANameAndNoNameIsAnIconGlyph)
{
    make_shell(false);
    ASSERT_TRUE(settle());
    // The icon font's glyphs sit in the private use area: read out, they are noise.
    const auto glyph_in = [](const QString &text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff; });
    };
    for (const QString &view : Navigator::views()) {
        shell->context().navigator.navigate(view);
        // Lets the newly shown view lay out and become visible before its widgets are checked.
        QApplication::processEvents();
        for (QWidget *widget : shell->window().findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            const QString name = accessible->text(QAccessible::Name);
            const std::string where = view.toStdString() + ": " + widget->metaObject()->className() + " " +
                                      widget->objectName().toStdString();
            EXPECT_FALSE(glyph_in(name)) << where;
            if (qobject_cast<QAbstractButton *>(widget)) {
                EXPECT_FALSE(name.trimmed().isEmpty()) << where << " has no name";
            }
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QToolButton>("nav_batch"))->text(QAccessible::Name),
              QStringLiteral("Batch History"));
}

// All three toasts are raised at clock 0. The one given 1000 is gone by 3999 and the default
// success toast goes at exactly 4000, so a toast is due once the clock reaches its creation time
// plus its duration. The one given 0 outlives a jump to 1,000,000, so 0 means it stays. An unknown
// variant such as purple is stored as info.
TEST_F(ShellTest, ToastsExpireByTheClockUnlessTheyStay)
{
    make_shell(false);
    ToastService &toasts = shell->context().toasts;
    toasts.toast(QStringLiteral("Saved"), QStringLiteral("success"));
    const QString sticky = toasts.toast(QStringLiteral("Connection lost\nretrying"), QStringLiteral("error"), 0);
    toasts.toast(QStringLiteral("odd"), QStringLiteral("purple"), 1000);
    ASSERT_EQ(toasts.toasts().size(), 3u);
    EXPECT_EQ(toasts.toasts()[2].variant, QStringLiteral("info"));

    toast_now = 3999;
    toasts.expire_due();
    ASSERT_EQ(toasts.toasts().size(), 2u);
    toast_now = 4000;
    toasts.expire_due();
    ASSERT_EQ(toasts.toasts().size(), 1u);
    EXPECT_EQ(toasts.toasts()[0].id, sticky);

    toast_now = 1'000'000;
    toasts.expire_due();
    ASSERT_EQ(toasts.toasts().size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the expired toasts' widgets
    // Only the sticky error toast's widgets remain, so findChild reaches its mark and dismiss
    // button.
    auto *mark = find<QLabel>("toastMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->pixmap().isNull());
    // The mark is for the eye; the toast itself is read out as its kind, in words.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(mark)->state().invisible);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QFrame>("toast"))->text(QAccessible::Name), QStringLiteral("Error"));
    QTest::mouseClick(find<QToolButton>("toastDismiss"), Qt::LeftButton);
    EXPECT_TRUE(toasts.toasts().empty());
}

// Three toasts raised over separate event-loop turns, one long enough to wrap, must each be at
// least as tall as heightForWidth needs for its width. The same goes for each message label, and
// each frame must lie fully inside its parent.
TEST_F(ShellTest, EveryToastGetsTheHeightItsTextNeeds)
{
    make_shell(false);
    ToastService &toasts = shell->context().toasts;
    // Several at once, one of them long enough to wrap, as triggers raise them.
    toasts.toast(QStringLiteral("Trigger \"Burner down after TP\": writing burner_set 70 failed: no roaster is connected"),
                 QStringLiteral("warning"), 0);
    toasts.toast(QStringLiteral("Trigger \"Airflow up\" fired"), QStringLiteral("info"), 0);
    QCoreApplication::processEvents();
    toasts.toast(QStringLiteral("Saved"), QStringLiteral("success"), 0);
    QCoreApplication::processEvents();
    const auto frames = shell->window().findChildren<QFrame *>(QStringLiteral("toast"));
    ASSERT_EQ(frames.size(), 3);
    for (const QFrame *frame : frames) {
        const auto *message = frame->findChild<QLabel *>(QStringLiteral("toastMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_GE(frame->height(), frame->heightForWidth(frame->width())) << message->text().toStdString();
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << message->text().toStdString();
        EXPECT_TRUE(frame->parentWidget()->rect().contains(frame->geometry())) << message->text().toStdString();
    }
}

// Dismissing must hide a toast at once but delete it only later, because the click is still being
// handled on its own button. The other toast keeps its place and a new toast is added after it.
TEST_F(ShellTest, DismissingAToastOutlivesItsOwnClickAndLeavesTheOtherToastsAsTheyAre)
{
    make_shell(false);
    ToastService &toasts = shell->context().toasts;
    toasts.toast(QStringLiteral("first"), QStringLiteral("info"), 0);
    toasts.toast(QStringLiteral("second"), QStringLiteral("error"), 0);
    const auto frames = shell->window().findChildren<QFrame *>(QStringLiteral("toast"));
    ASSERT_EQ(frames.size(), 2);
    const QPointer<QFrame> first = frames[0];
    const QPointer<QFrame> second = frames[1];
    const QPointer<QToolButton> dismiss = first->findChild<QToolButton *>(QStringLiteral("toastDismiss"));

    // The QPointers turn null if their widget is deleted, which is how the test tells whether the
    // button survived its click.
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_TRUE(dismiss) << "the button was deleted while it was still handling its click";
    ASSERT_EQ(toasts.toasts().size(), 1u);
    EXPECT_TRUE(!first || !first->isVisible());  // gone from the screen at once

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Once the deferred deletes run, the dismissed frame is really gone.
    EXPECT_FALSE(first);
    toasts.toast(QStringLiteral("third"));
    EXPECT_TRUE(second);
    const auto now_shown = shell->window().findChildren<QFrame *>(QStringLiteral("toast"));
    ASSERT_EQ(now_shown.size(), 2);
    EXPECT_EQ(now_shown[0]->findChild<QLabel *>(QStringLiteral("toastMessage"))->text(), QStringLiteral("second"));
    EXPECT_EQ(now_shown[1]->findChild<QLabel *>(QStringLiteral("toastMessage"))->text(), QStringLiteral("third"));
}

// Each close asks confirm_quit until one is confirmed. After a confirmed close, a later close goes
// through without asking, so the count stays at 2.
TEST_F(ShellTest, ClosingAsksFirstAndAConfirmedCloseDoesNotAskAgain)
{
    make_shell(false);
    MainWindow &window = shell->window();
    window.show();

    confirm_answer = false;
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(confirmations, 1);

    confirm_answer = true;
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(confirmations, 2);
}

// The menu bar has four top-level menus in a fixed order. Quit calls the exit hook only after
// confirmation, and then with status 0. The Import submenu's action emits openFileRequested, and
// Ctrl+B emits backgroundImportRequested.
TEST_F(ShellTest, TheMenuCarriesItsLabelsAndQuitExitsOnlyOnceConfirmed)
{
    make_shell(false);
    QMenuBar *bar = shell->window().menuBar();
    QStringList titles;
    for (QAction *action : bar->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Quelvane Scope"), QStringLiteral("File"), QStringLiteral("Edit"),
                                   QStringLiteral("Window")}));

    auto *quit = bar->findChild<QAction *>(QStringLiteral("quit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text(), QStringLiteral("Quit"));
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    confirm_answer = false;
    quit->trigger();
    EXPECT_FALSE(exit_status);
    confirm_answer = true;
    quit->trigger();
    EXPECT_EQ(exit_status, 0);

    auto *import = bar->findChild<QMenu *>(QStringLiteral("import"));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->title(), QStringLiteral("Import"));
    QSignalSpy open_file(&AppEvents::instance(), &AppEvents::openFileRequested);
    bar->findChild<QAction *>(QStringLiteral("import_artisan"))->trigger();
    EXPECT_EQ(open_file.size(), 1);

    QSignalSpy background(&AppEvents::instance(), &AppEvents::backgroundImportRequested);
    shell->window().activateWindow();
    // The shortcut only reaches the window once it is active, so the test waits for activation
    // before sending the key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell->window()));
    QTest::keyClick(&shell->window(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(background.size(), 1);
}

// The app-wide quelvaneLightTheme property is true only for the light setting; the default system
// mode counts as dark.
TEST_F(ShellTest, ThemeIsLightOnlyForLightAndFollowsTheSetting)
{
    make_shell(false);
    EXPECT_FALSE(qApp->property("quelvaneLightTheme").toBool());  // "system" shows dark
    shell->context().settings.set(Json{{"themeMode", "light"}});
    EXPECT_TRUE(qApp->property("quelvaneLightTheme").toBool());
    shell->context().settings.set(Json{{"themeMode", "dark"}});
    EXPECT_FALSE(qApp->property("quelvaneLightTheme").toBool());
}

TEST_F(ShellTest, EveryNavigationIconStandsOutFromTheBarInBothThemes)
{
    make_shell(false);
    // The strongest lightness difference between the icon's drawn pixels and the bar behind it.
    const auto contrast = [](const QIcon &icon, const QColor &bar) {
        const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() > 200)
                    strongest = std::max(strongest, std::abs(pixel.lightness() - bar.lightness()));
            }
        }
        return strongest;
    };
    for (const char *theme : {"dark", "light"}) {
        shell->context().settings.set(Json{{"themeMode", theme}});
        // The bar colour is the panel colour of the theme just set, so each icon is measured
        // against the background it is drawn on.
        const QColor bar(theme_colors(is_light_theme(QString::fromLatin1(theme))).panel);
        for (const QString &view : Navigator::views()) {
            auto *button = shell->window().findChild<QToolButton *>(QStringLiteral("nav_") + view);
            EXPECT_GT(contrast(button->icon(), bar), 100) << theme << " " << qUtf8Printable(view);
        }
    }
}

// Switching language stores it under quelvane-language, keeps the current view and retranslates
// the tool tips and menu. The wait allows the redraw to land after set_language returns.
TEST_F(ShellTest, AnotherLanguageIsStoredAndRedrawsTheScreensInIt)
{
    make_shell(false);
    ASSERT_TRUE(settle());
    Q_EMIT AppEvents::instance().navigateRequested(QStringLiteral("batch"));
    shell->context().translator.set_language(QStringLiteral("ja"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QToolButton>("nav_settings")->toolTip() == QStringLiteral("設定"); }, 5000));
    EXPECT_EQ(shown_view(), QStringLiteral("view_batch"));
    EXPECT_EQ(shell->context().storage.get(QStringLiteral("quelvane-language")), Json("ja"));
    EXPECT_EQ(shell->window().menuBar()->findChild<QAction *>(QStringLiteral("quit"))->text(), QStringLiteral("終了"));
}

// The dot's tool tip follows the device store: it shows Connected after the connected status, and
// setting an error makes it show Disconnected again.
TEST_F(ShellTest, ConnectionDotFollowsTheDeviceStore)
{
    make_shell(false);
    auto *dot = find<QLabel>("connectionDot");
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Disconnected"));
    shell->context().device.setStatus(DeviceStore::connected);
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Connected"));
    shell->context().device.setError(QStringLiteral("refused"));
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Disconnected"));
}

// With no remote config, the gate settles straight into the main layout without contacting the
// server. The account section says login is required, and the user badge stays hidden.
TEST_F(ShellTest, WithoutARemoteServiceTheGateLetsTheUserWorkLocally)
{
    make_shell(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown()->objectName(), QStringLiteral("mainLayout"));
    EXPECT_TRUE(server.requests().empty());
    shell->context().navigator.openSettings(QStringLiteral("account"));
    EXPECT_EQ(shown_view(), QStringLiteral("view_settings"));
    EXPECT_EQ(find<QLabel>("loginRequired")->text(), QStringLiteral("Login required"));
    EXPECT_FALSE(find<QToolButton>("userBadge")->isVisibleTo(&shell->window()));
}

// An empty form is refused locally without any request. A wrong password reaches the server, and
// its invalid_credentials reply is shown as user-facing text. Continuing offline opens the main
// layout while the gate still reports not authenticated.
TEST_F(ShellTest, SignedOutShowsTheSignInScreensWithTheMappedErrorAndAnOfflineWay)
{
    make_shell(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown()->objectName(), QStringLiteral("authScreens"));

    auto *error = shown()->findChild<QLabel *>(QStringLiteral("errorText"));
    QTest::mouseClick(find<QPushButton>("loginSubmit"), Qt::LeftButton);
    EXPECT_EQ(error->text(), QStringLiteral("Please enter your email and password"));
    EXPECT_TRUE(server.requests().empty());

    find<QLineEdit>("loginEmail")->setText(QStringLiteral("bo@example.com"));
    find<QLineEdit>("loginPassword")->setText(QStringLiteral("wrong"));
    QTest::mouseClick(find<QPushButton>("loginSubmit"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->text() == QStringLiteral("Invalid email or password"); }, 5000));
    EXPECT_EQ(shown()->objectName(), QStringLiteral("authScreens"));

    QTest::mouseClick(find<QPushButton>("continueOffline"), Qt::LeftButton);
    EXPECT_EQ(shown()->objectName(), QStringLiteral("mainLayout"));
    EXPECT_FALSE(shell->context().gate.isAuthenticated());
}

// Log in in the account section switches the shell to the sign-in screens, and the QPointer shows
// the button survives its own click handler.
TEST_F(ShellTest, TheAccountSectionsLogInButtonOutlivesItsOwnClick)
{
    make_shell(true);
    ASSERT_TRUE(settle());
    QTest::mouseClick(find<QPushButton>("continueOffline"), Qt::LeftButton);
    shell->context().navigator.openSettings(QStringLiteral("account"));
    const QPointer<QPushButton> login = find<QPushButton>("accountLogin");
    ASSERT_TRUE(login && login->isVisibleTo(&shell->window()));

    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_TRUE(login) << "the button was deleted while it was still handling its click";
    EXPECT_EQ(shown()->objectName(), QStringLiteral("authScreens"));
}

TEST_F(ShellTest, AServiceAddressInPlainHttpToAnotherHostIsRefusedAndSaysWhy)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUELVANE_REMOTE_URL"), QStringLiteral("http://project.example.co"));
    environment.insert(QStringLiteral("QUELVANE_REMOTE_KEY"), QStringLiteral("key"));
    remote_override = RemoteConfig::load(environment, QString());
    make_shell(true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown()->objectName(), QStringLiteral("mainLayout"));  // works locally, nobody to sign in to
    EXPECT_TRUE(server.requests().empty());

    const QString why = shell->context().translator.t(QStringLiteral("settings:account.insecureAddress"));
    EXPECT_TRUE(why.contains(QStringLiteral("https://"))) << qUtf8Printable(why);
    const auto &toasts = shell->context().toasts.toasts();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].message, why);
    EXPECT_EQ(toasts[0].variant, QStringLiteral("warning"));

    shell->context().navigator.openSettings(QStringLiteral("account"));
    EXPECT_EQ(find<QLabel>("serviceNote")->text(), why);
    EXPECT_FALSE(find<QPushButton>("accountLogin")->isVisibleTo(&shell->window()));
}

// When the shell is given its remote config, here an empty one, it must open nothing in the app
// config directory even though a remote-service.json with other settings sits there. Auth then
// stays unconfigured.
TEST_F(ShellTest, AShellHandedItsOwnServiceOpensNothingInTheUsersConfiguration)
{
    const QString config_dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    ASSERT_TRUE(QDir().mkpath(config_dir));
    QFile settings(config_dir + QStringLiteral("/remote-service.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"url": "https://users-own.example.co", "clientKey": "users-key"})");
    settings.close();

    // The watch starts after the file has been written and closed, so only opens made by the shell
    // are recorded.
    const OpenedFiles opened(config_dir);
    make_shell(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(opened.names(), QStringList());
    EXPECT_FALSE(shell->context().auth.configured());
}

TEST_F(ShellTest, LoadingShowsOnlyTheLoadingTextUntilTheSessionIsKnown)
{
    // The session expires ten seconds from now, so it is refreshed before the gate decides. Until
    // then the outer stack shows only the Loading... label, and the refresh costs exactly one
    // /token request.
    make_shell(true, session_bytes(now + 10, QStringLiteral("ana@example.com")));  // expiring: refreshed first
    EXPECT_EQ(shown()->objectName(), QStringLiteral("loadingScreen"));
    EXPECT_EQ(static_cast<QLabel *>(shown())->text(), QStringLiteral("Loading..."));
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown()->objectName(), QStringLiteral("mainLayout"));
    EXPECT_EQ(server.requests_to(QStringLiteral("/token")).size(), 1u);
}

TEST_F(ShellTest, SignedInShowsTheBadgeWhichOpensTheAccountSectionAndLogOutSignsOut)
{
    // The session is still valid for an hour, so the gate uses it without refreshing.
    make_shell(true, session_bytes(now + 3600, QStringLiteral("ana@example.com")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown()->objectName(), QStringLiteral("mainLayout"));
    auto *badge = find<QToolButton>("userBadge");
    // With no name on the session, the badge letter comes from the email, and the display name
    // falls back to the part before the @.
    EXPECT_EQ(badge->text(), QStringLiteral("A"));

    QTest::mouseClick(badge, Qt::LeftButton);
    EXPECT_EQ(shown_view(), QStringLiteral("view_settings"));
    EXPECT_EQ(find<QLabel>("accountName")->text(), QStringLiteral("ana"));
    EXPECT_EQ(find<QLabel>("accountEmail")->text(), QStringLiteral("ana@example.com"));
    EXPECT_FALSE(find<QLabel>("loginRequired")->isVisibleTo(&shell->window()));
    EXPECT_TRUE(find<QLabel>("memoryOnlyNote")->isVisibleTo(&shell->window()));  // the memory vault keeps nothing across runs

    // Logging out goes through the server, so the test waits for the sign-in screens and then
    // checks that no session is left.
    QTest::mouseClick(find<QPushButton>("accountLogout"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown()->objectName() == QStringLiteral("authScreens"); }, 5000));
    EXPECT_FALSE(shell->context().auth.session());
}

// A recovery link carries its own tokens in the fragment and forces the set-password screen even
// over a signed-in session. Mismatched passwords are caught locally. A matching pair sends a PUT
// to /user authorized with the link's access token ra, after which the main layout returns.
TEST_F(ShellTest, ARecoveryLinkShowsOnlyTheNewPasswordScreenEvenWithASession)
{
    make_shell(true, session_bytes(now + 3600, QStringLiteral("ana@example.com")));
    ASSERT_TRUE(settle());
    shell->open_link(QUrl(QStringLiteral("quelvane-scope://auth/recovery#access_token=ra&expires_in=600&refresh_token=rr&type=recovery")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown()->objectName() == QStringLiteral("setPasswordScreen"); }, 5000));
    EXPECT_FALSE(find<QToolButton>("userBadge")->isVisibleTo(&shell->window()) && shown()->objectName() == QStringLiteral("mainLayout"));

    find<QLineEdit>("newPassword")->setText(QStringLiteral("fresh-secret"));
    find<QLineEdit>("confirmNewPassword")->setText(QStringLiteral("fresh-secreT"));
    QTest::mouseClick(find<QPushButton>("updatePassword"), Qt::LeftButton);
    EXPECT_EQ(shown()->objectName(), QStringLiteral("setPasswordScreen"));
    EXPECT_EQ(shown()->findChild<QLabel *>(QStringLiteral("errorText"))->text(), QStringLiteral("Passwords do not match"));

    find<QLineEdit>("confirmNewPassword")->setText(QStringLiteral("fresh-secret"));
    QTest::mouseClick(find<QPushButton>("updatePassword"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown()->objectName() == QStringLiteral("mainLayout"); }, 5000));
    const auto puts = server.requests_to(QStringLiteral("/user"));
    ASSERT_FALSE(puts.empty());
    EXPECT_EQ(puts.back().method, "PUT");
    EXPECT_EQ(puts.back().headers.value("authorization"), "Bearer ra");
}

}  // namespace
}  // namespace quelvane::ui
