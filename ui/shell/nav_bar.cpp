/*
 * Builds the narrow navigation column: the mark, one checkable button per view, a connection dot
 * and a user badge. A button click does not switch views itself; it raises
 * AppEvents::navigateRequested, and which button is checked follows the navigator's viewChanged
 * through show_view. Icons are redrawn on theme-mode changes, the dot follows the device store and
 * the badge follows the sign-in gate. The constructor calls each show method once after
 * connecting, so the bar starts out correct.
 */
#include "shell/nav_bar.h"

#include "services/translator.h"
#include "stores/account_format.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/sign_in_gate.h"
#include "widgets/accessibility.h"
#include "widgets/app_events.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// Any view not listed, roasting included, gets the roasting icon.
AppIcon icon_for(const QString &view)
{
    if (view == Navigator::batch)
        return AppIcon::batch;
    if (view == Navigator::profiles)
        return AppIcon::profiles;
    if (view == Navigator::beans)
        return AppIcon::beans;
    if (view == Navigator::settings)
        return AppIcon::settings;
    return AppIcon::roasting;
}

}  // namespace

NavBar::NavBar(UiContext &context, QWidget *parent) : QFrame(parent), m_context(context)
{
    setObjectName(QStringLiteral("navBar"));
    setFixedWidth(64);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(8);

    auto *mark = new QLabel(QStringLiteral("Q"), this);
    mark->setObjectName(QStringLiteral("appMark"));
    mark->setAlignment(Qt::AlignCenter);
    mark->setToolTip(m_context.translator.t(QStringLiteral("common:appName")));
    mark_decorative(mark);  // the letter of the logo; the window's title names the application
    column->addWidget(mark);
    column->addSpacing(12);

    for (const QString &view : Navigator::views()) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("nav_") + view);
        button->setCheckable(true);
        act_on_press(button, PressRole::Tab);
        button->setIconSize(QSize(24, 24));
        button->setToolTip(m_context.translator.t(QStringLiteral("nav:") + view));
        button->setAccessibleName(button->toolTip());
        button->setFixedSize(48, 48);
        // The same road as any screen's request, so every switch goes through one place.
        connect(button, &QToolButton::clicked, this, [view] { Q_EMIT AppEvents::instance().navigateRequested(view); });
        column->addWidget(button, 0, Qt::AlignHCenter);
        // The buttons are keyed by the same view id the navigator reports, which show_view
        // compares against.
        m_buttons.insert(view, button);
    }
    column->addStretch(1);

    m_dot = new QLabel(this);
    m_dot->setObjectName(QStringLiteral("connectionDot"));
    // The 12×12 size with a 6px radius in show_connection draws the dot as a circle.
    m_dot->setFixedSize(12, 12);
    column->addWidget(m_dot, 0, Qt::AlignHCenter);

    m_badge = new QToolButton(this);
    m_badge->setObjectName(QStringLiteral("userBadge"));
    m_badge->setFixedSize(32, 32);
    m_badge->setToolTip(m_context.translator.t(QStringLiteral("nav:account")));
    m_badge->setAccessibleName(m_badge->toolTip());
    // The badge goes to the account settings section rather than to a view of its own.
    connect(m_badge, &QToolButton::clicked, this,
            [this] { m_context.navigator.openSettings(QStringLiteral("account")); });
    column->addWidget(m_badge, 0, Qt::AlignHCenter);

    // The icons start in the stored theme mode, before any change signal arrives.
    show_icons(m_context.settings.settings().themeMode);
    connect(&m_context.settings, &GeneralSettingsStore::themeModeChanged, this, &NavBar::show_icons);
    connect(&m_context.navigator, &Navigator::viewChanged, this, &NavBar::show_view);
    connect(&m_context.device, &DeviceStore::changed, this, &NavBar::show_connection);
    connect(&m_context.gate, &SignInGate::changed, this, &NavBar::show_user);
    show_view(m_context.navigator.current());
    show_connection();
    show_user();
}

void NavBar::show_icons(const QString &themeMode)
{
    // Muted while idle, white on the accent of the selected entry.
    const ThemeColors colors = theme_colors(is_light_theme(themeMode));
    // Every button is redrawn, so QHash's unordered iteration does not matter.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setIcon(app_icon(icon_for(it.key()), QColor(colors.muted), Qt::white));
}

void NavBar::show_view(const QString &view)
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setChecked(it.key() == view);
}

void NavBar::show_connection()
{
    const bool connected = m_context.device.status() == DeviceStore::connected;
    // The light or dark choice here comes from the application property, not from the settings
    // store.
    const ThemeColors colors = theme_colors(qApp->property("quelvaneLightTheme").toBool());
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;")
                             .arg(connected ? colors.connected : colors.error));
    m_dot->setToolTip(m_context.translator.t(connected ? QStringLiteral("nav:connected") : QStringLiteral("nav:disconnected")));
    m_dot->setAccessibleName(m_dot->toolTip());
    m_dot->setProperty("connected", connected);
}

void NavBar::show_user()
{
    const auto &user = m_context.gate.user();
    // Signed out, the badge is hidden and its text emptied; signed in, it shows badge_letter of
    // the user.
    m_badge->setVisible(user.has_value());
    m_badge->setText(user ? badge_letter(*user) : QString());
}

}  // namespace quelvane::ui
