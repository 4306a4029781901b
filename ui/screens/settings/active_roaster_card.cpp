/*
 * Draws the settings card for the active roaster and rebuilds its whole body whenever the device
 * store, the roaster store, the roaster actions' busy flag or preset sync's manufacturer data
 * changes. Each rebuild swaps in a new body widget and puts keyboard focus back on the widget with
 * the same object name. The body shows connection status, an identity tile and facts, the last
 * device error, and a probe line whose button runs the actions' probe. With no active roaster the
 * body stops after the status header and a hint.
 */
#include "screens/settings/active_roaster_card.h"

#include "data/connection_target.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/roaster_actions.h"
#include "stores/roaster_store.h"
#include "sync/preset_sync.h"
#include "widgets/library_context.h"
#include "widgets/tab_order.h"
#include "widgets/theme.h"
#include "widgets/widget_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

// A 10 by 10 label with a radius of 5 draws as a filled circle in the given colour.
QLabel *dot(const QString &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(10, 10);
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colour));
    return label;
}

}  // namespace

ActiveRoasterCard::ActiveRoasterCard(UiContext &context, QWidget *parent) : QFrame(parent), m_context(context)
{
    setObjectName(QStringLiteral("activeRoasterCard"));
    // No pointer to the layout is kept; layout() fetches it when each new body is added.
    new QVBoxLayout(this);
    connect(&m_context.device, &DeviceStore::changed, this, &ActiveRoasterCard::rebuild);
    connect(&m_context.library->roasters, &RoasterStore::changed, this, &ActiveRoasterCard::rebuild);
    connect(&m_context.library->actions, &RoasterActions::busyChanged, this, &ActiveRoasterCard::rebuild);
    // presetSync may be null; then manufacturer changes are not followed and no logos are loaded.
    if (m_context.library->presetSync)
        connect(m_context.library->presetSync, &PresetSync::manufacturersChanged, this, &ActiveRoasterCard::rebuild);
    rebuild();
}

void ActiveRoasterCard::rebuild()
{
    const Translator &tr = m_context.translator;
    // The colour set follows the application's "quelvaneLightTheme" property as it is at rebuild
    // time.
    const ThemeColors colors = theme_colors(qApp->property("quelvaneLightTheme").toBool());
    // Rebuilt from inside a click of its own button: the old body goes once that click is over. The
    // keyboard stays on the button it pressed, in the new body.
    QString focused;
    // On the first call there is no old body to remove.
    if (m_body != nullptr) {
        // Only the object name survives, since the focused widget itself goes away with the old
        // body.
        if (QWidget *focus = QApplication::focusWidget(); focus && m_body->isAncestorOf(focus))
            focused = focus->objectName();
        // Hidden at once so the old body is not shown next to the new one until its deferred
        // deletion.
        m_body->hide();
        m_body->deleteLater();
    }
    // The guard runs on both exits, the early return and the end, after the new body is built, so
    // findChild searches the new body. A disabled match gets no focus: after a click on Test
    // starts a probe, the new Test button is disabled and stays unfocused.
    const auto keep_focus = qScopeGuard([this, focused] {
        if (QWidget *again = focused.isEmpty() ? nullptr : m_body->findChild<QWidget *>(focused); again && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
        follow_layout_in_tab_order(this);
    });
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 12, 16, 12);

    const std::optional<Roaster> roaster = m_context.library->roasters.activeRoaster();
    const QString status = m_context.device.status();
    auto *head = new QHBoxLayout;
    auto *heading = plain_label(tr.t(QStringLiteral("roaster:card.activeRoaster")), m_body, "cardHeading");
    head->addWidget(heading);
    head->addStretch(1);
    // Status counts only with an active roaster: with none the header reads disconnected, whatever
    // the device store says.
    const bool connected = roaster && status == DeviceStore::connected;
    const bool connecting = roaster && status == DeviceStore::connecting;
    head->addWidget(dot(connected ? colors.connected : connecting ? colors.accent : colors.error, m_body));
    auto *status_text = plain_label(tr.t(connected    ? QStringLiteral("roaster:card.connected")
                                         : connecting ? QStringLiteral("roaster:card.connecting")
                                                      : QStringLiteral("roaster:card.disconnected")),
                                    m_body, "connectionStatus");
    head->addWidget(status_text);
    column->addLayout(head);

    if (!roaster) {
        column->addWidget(plain_label(tr.t(QStringLiteral("roaster:card.noActive")), m_body, "noActiveRoaster"));
        column->addWidget(plain_label(tr.t(QStringLiteral("roaster:card.toggleHint")), m_body, "mutedText"));
        layout()->addWidget(m_body);
        return;
    }

    auto *identity = new QHBoxLayout;
    // The manufacturer's initials on an accent tile are the fallback when no logo decodes.
    auto *tile = plain_label(initials(roaster->manufacturer), m_body, "makerTile");
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(44, 44);
    tile->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 8px; font-weight: bold;").arg(colors.accent));
    if (m_context.library->presetSync) {
        // Only a picture that decodes replaces the initials.
        QPixmap logo;
        // Empty or undecodable logo bytes make loadFromData fail, leaving the initials tile as it
        // was.
        if (logo.loadFromData(m_context.library->presetSync->logo(roaster->manufacturer)) && !logo.isNull()) {
            // Scaled into the 44 by 44 tile keeping aspect ratio, on a white background instead of
            // the accent colour.
            tile->setPixmap(logo.scaled(tile->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            tile->setStyleSheet(QStringLiteral("background: white; border-radius: 8px;"));
        }
    }
    identity->addWidget(tile);
    auto *names = new QVBoxLayout;
    auto *name = plain_label(roaster->name, m_body, "activeRoasterName");
    name->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    names->addWidget(name);
    names->addWidget(plain_label(roaster->manufacturer + QLatin1Char(' ') + roaster->model, m_body, "mutedText"));
    identity->addLayout(names, 1);
    column->addLayout(identity);

    // Translation keys are built from the raw field values, for example "roaster:connection."
    // followed by the connection type.
    QStringList facts{tr.t(QStringLiteral("roaster:connection.") + roaster->connectionType),
                      tr.t(QStringLiteral("roaster:controller.") + roaster->protocol)};
    // Capacity is listed only when positive.
    if (roaster->capacity > 0)
        facts << QString::number(roaster->capacity) + QLatin1Char(' ') + tr.t(QStringLiteral("roaster:card.kg"));
    facts << tr.t(QStringLiteral("roaster:heatSource.") + roaster->heatSource);
    const ConnectionTarget target = connection_target(*roaster);
    // The port is appended only when present, so an address with port 502 reads "address:502" and
    // one without reads just the address.
    if (roaster->ipAddress)
        facts << *roaster->ipAddress + (roaster->defaultPort ? QLatin1Char(':') + QString::number(*roaster->defaultPort) : QString());
    // An external connection target adds a labelled host with its optional port.
    if (target.mode == ConnectionTarget::Mode::External)
        facts << tr.t(QStringLiteral("roaster:card.external")) + QStringLiteral(": ") + target.host
                     + (target.port ? QLatin1Char(':') + QString::number(*target.port) : QString());
    column->addWidget(plain_label(facts.join(QStringLiteral(" · ")), m_body, "roasterFacts"));
    // The error line needs both an error status and a message.
    if (status == DeviceStore::error && m_context.device.errorMessage()) {
        auto *error = plain_label(tr.t(QStringLiteral("roaster:card.lastError"), {{QStringLiteral("message"), *m_context.device.errorMessage()}}),
                                  m_body, "errorText");
        error->setWordWrap(true);
        column->addWidget(error);
    }

    // The probe line: state, latency and detail of the last connection test.
    const QString probe = m_context.device.probeStatus();
    auto *probe_row = new QHBoxLayout;
    // ready maps to the connected colour, standby to accent, unknown and probing to muted, and any
    // other state to the error colour.
    const QString probe_colour = probe == QStringLiteral("ready")     ? colors.connected
                                 : probe == QStringLiteral("standby") ? colors.accent
                                 : probe == QStringLiteral("unknown") || probe == QStringLiteral("probing") ? colors.muted
                                                                      : colors.error;
    probe_row->addWidget(dot(probe_colour, m_body));
    QString probe_text = tr.t(QStringLiteral("roaster:probe.") + probe);
    // Latency is shown only for ready and standby, rounded to whole milliseconds, so 12.6 reads
    // "(13 ms)".
    if (m_context.device.probeLatency() && (probe == QStringLiteral("ready") || probe == QStringLiteral("standby")))
        probe_text += QStringLiteral(" (%1 ms)").arg(*m_context.device.probeLatency(), 0, 'f', 0);
    // Detail is appended after a dash only when it is present and non-empty.
    if (m_context.device.probeDetail() && !m_context.device.probeDetail()->isEmpty())
        probe_text += QStringLiteral(" — ") + *m_context.device.probeDetail();
    auto *probe_label = plain_label(probe_text, m_body, "probeLine");
    probe_label->setWordWrap(true);
    probe_row->addWidget(probe_label, 1);
    const bool probing = m_context.library->actions.isProbing();
    auto *test = new QPushButton(tr.t(probing ? QStringLiteral("roaster:probe.testing") : QStringLiteral("roaster:probe.test")), m_body);
    test->setObjectName(QStringLiteral("testConnection"));
    // Test is disabled while a probe runs or when the target host is blank after trimming.
    test->setEnabled(!probing && !target.host.trimmed().isEmpty());
    // The roaster is captured by value because the optional holding it is local to this rebuild.
    connect(test, &QPushButton::clicked, this, [this, r = *roaster] {
        // The probe result is discarded; the busy flag's change rebuilds the card with the new
        // probe state.
        QCoro::connect(m_context.library->actions.probe(r), this, [] {});
    });
    probe_row->addWidget(test);
    column->addLayout(probe_row);
    // The finished body joins the card's layout last, and the scope guard then restores focus and
    // tab order.
    layout()->addWidget(m_body);
}

}  // namespace quelvane::ui
