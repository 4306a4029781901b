/*
 * Builds the manual control panel. ControlCommandBar turns the loaded profile's control map into
 * one SetpointControl for each visible non-button command, ordered by display_order, and enables
 * them only while the device is connected. Each SetpointControl shows the latest sampled value for
 * its command. The user can step it with buttons or arrow keys, which commits after a second with
 * no further step, or type it, which commits on Enter or on leaving the field. Commits go through
 * write_manual_setpoint, which runs the command on the backend, toasts a failure and, during a
 * roast, records a labelled control event.
 */
#include "screens/roasting/control_command_bar.h"

#include "screens/roasting/readout_text.h"
#include "screens/roasting/roaster_commands.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/playback_store.h"
#include "stores/roasting_store.h"
#include "widgets/tab_order.h"
#include "widgets/widget_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {

// The value is rounded to the nearest integer, and type codes 1, 2 and 3 pick the prefix; for
// example code 2 with 47.6 gives "A48". Any other code gets no label, so no event is recorded.
std::optional<QString> manual_control_label(int type_code, double value)
{
    const QString number = QString::number(std::lround(value));
    switch (type_code) {
    case 2: return QStringLiteral("A") + number;
    case 1: return QStringLiteral("D") + number;
    case 3: return QStringLiteral("Q") + number;
    default: return std::nullopt;
    }
}

namespace {

/// Up and Down step the value; Escape puts the PLC's value back.
class StepKeys : public QObject
{
public:
    StepKeys(SetpointControl &control, double step, QObject *parent) : QObject(parent), m_control(control), m_step(step) {}

protected:
    // Only key presses are handled. Up and Down are consumed and step by the command's step, and
    // all other keys go on to the field.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            m_control.step(key == Qt::Key_Up ? m_step : -m_step);
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Focus must go first, because follow_sample leaves the field alone while it has
            // focus.
            static_cast<QWidget *>(watched)->clearFocus();
            m_control.follow_sample();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    SetpointControl &m_control;
    double m_step;
};

}  // namespace

SetpointControl::SetpointControl(UiContext &context, CommandMap map, RoasterCommand command, QWidget *parent)
    : QWidget(parent), m_context(context), m_map(std::move(map)), m_command(std::move(command))
{
    // The command id makes each control's object name distinct.
    setObjectName(QStringLiteral("setpointControl_") + QString::fromStdString(m_command.id));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QString heading = command_display_label(m_context.translator, m_command);
    if (!m_command.unit.empty())
        heading += QStringLiteral(" (%1)").arg(QString::fromStdString(m_command.unit));
    column->addWidget(plain_label(heading, this, "controlHeading"));
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    const auto step_button = [&](double delta) {
        // Positive amounts get an explicit plus sign, and negative ones already carry the minus:
        // "+5", "-1".
        const QString amount = delta > 0 ? QStringLiteral("+%1").arg(delta) : QString::number(delta);
        auto *button = new QPushButton(amount, this);
        button->setFixedWidth(34);
        // "-5" alone does not say which control it moves.
        button->setAccessibleName(m_context.translator.t(QStringLiteral("controls:stepBy"),
                                                         {{QStringLiteral("control"), heading}, {QStringLiteral("amount"), amount}}));
        connect(button, &QPushButton::clicked, this, [this, delta] { step(delta); });
        m_steps << button;
        return button;
    };
    row->addWidget(step_button(-5));
    row->addWidget(step_button(-1));
    // The dash is only shown until follow_sample fills in the sampled value or the no-reading
    // text.
    m_field = new QLineEdit(QStringLiteral("-"), this);
    m_field->setObjectName(QStringLiteral("controlValue"));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFixedWidth(56);
    m_field->setAccessibleName(heading);
    // The key filter is owned by this control; a command step of zero or less steps by 1 instead.
    m_field->installEventFilter(new StepKeys(*this, m_command.step > 0 ? m_command.step : 1, this));
    row->addWidget(m_field);
    row->addWidget(step_button(1));
    row->addWidget(step_button(5));
    column->addLayout(row);

    // Every step restarts the timer, so a run of clicks commits once, a second after the last one.
    m_commit_timer.setSingleShot(true);
    m_commit_timer.setInterval(1000);
    connect(&m_commit_timer, &QTimer::timeout, this, [this] {
        // The pending value may already be gone when Enter committed during the wait.
        if (m_pending)
            commit(*m_pending);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        // Text that is not a whole number, such as "12.5" or an empty field, is dropped and the
        // sampled value is shown again.
        const int typed = m_field->text().trimmed().toInt(&ok);
        if (!ok) {
            follow_sample();
            return;
        }
        commit(typed);
    });
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        // Leaving the field commits what was typed; Enter has done so already.
        if (m_field->isModified() && !m_busy) {
            m_field->setModified(false);
            bool ok = false;
            const int typed = m_field->text().trimmed().toInt(&ok);
            ok ? commit(typed) : follow_sample();
        }
    });
    follow_sample();
}

// Looks up the command id in the newest sampled point, so it is empty without a roasting store,
// without points or when the point has no such block.
std::optional<double> SetpointControl::plc_value() const
{
    if (!m_context.roasting)
        return std::nullopt;
    const auto &latest = m_context.roasting->state().latest_point();
    return latest ? latest->block_value(m_command.id) : std::nullopt;
}

void SetpointControl::show_value(std::optional<double> value)
{
    // Whole values show no decimals and others show one: 42.0 shows "42", 42.37 shows "42.4".
    m_field->setText(value ? QString::number(*value, 'f', std::abs(*value - std::round(*value)) < 1e-9 ? 0 : 1)
                           : no_reading());
}

void SetpointControl::follow_sample()
{
    // The field is not overwritten while the user types in it or while a stepped value waits for
    // its commit.
    if (m_field->hasFocus() || m_commit_timer.isActive())
        return;
    show_value(plc_value());
}

void SetpointControl::set_enabled_for(bool connected)
{
    m_connected = connected;
    // The field and the step buttons are disabled while disconnected or while a write is running.
    m_field->setEnabled(connected && !m_busy);
    for (QPushButton *button : m_steps)
        button->setEnabled(connected && !m_busy);
}

void SetpointControl::step(double delta)
{
    // Steps build on the value still waiting, else the sampled value, else the command minimum.
    // Example: nothing pending, a sample of 40 and +5 give 45, clamped to the command's range.
    const double from = m_pending.value_or(plc_value().value_or(m_command.min));
    m_pending = m_command.clamp(from + delta);
    show_value(m_pending);
    m_commit_timer.start();
}

void SetpointControl::commit(double value)
{
    // Stopping the timer keeps a pending step from committing a second time, and clamping bounds
    // typed values as well.
    m_commit_timer.stop();
    const double clamped = m_command.clamp(value);
    m_pending.reset();
    show_value(clamped);
    // While disconnected or without a backend the clamped value is only shown, not written.
    if (!m_connected || !m_context.backend)
        return;
    // The busy flag holds the inputs disabled until the write's callback clears it.
    m_busy = true;
    set_enabled_for(m_connected);
    QCoro::connect(write_manual_setpoint(m_context, m_map, m_command, clamped, clamped), this,
                   [this](const Result<void, QString> &result) {
                       m_busy = false;
                       set_enabled_for(m_connected);
                       (void)result;  // a refusal was told by the write itself
                   });
}

void tell_write_failed(UiContext &context, const QString &command, const QString &error)
{
    // A failed write is both logged and shown in an error toast.
    qWarning("[controls] %s failed: %s", qUtf8Printable(command), qUtf8Printable(error));
    context.toasts.toast(context.translator.t(QStringLiteral("controls:writeFailed"),
                                              {{QStringLiteral("command"), command}, {QStringLiteral("error"), error}}),
                         QStringLiteral("error"));
}

QCoro::Task<Result<void, QString>> write_manual_setpoint(UiContext &context, CommandMap map, RoasterCommand command,
                                                         double value, double written)
{
    const QString name = command_display_label(context.translator, command);
    // `written` is what is sent to the roaster, while `value` is what the event label shows; the
    // callers here pass the same number for both.
    auto result = co_await execute_command(context.backend, std::move(map), command.id, written);
    if (!result.ok()) {
        // The operator asked for this value and must not believe the roaster has it.
        tell_write_failed(context, name, result.error());
        co_return result;
    }
    // The batch records what reached the PLC, at the roast time it got there.
    RoastingStore *roasting = context.roasting;
    // Control events are only recorded during an active roast, and only after the write succeeded.
    if (!roasting || !roasting->state().is_roasting())
        co_return result;
    // A command with no type code, or a code without a label, writes without recording anything.
    const auto code = control_type_code(command.id);
    const auto label = code ? manual_control_label(*code, value) : std::nullopt;
    if (label)
        roasting->addControlEvent(ControlEvent{roasting->state().elapsed_time(), *code, value, label->toStdString()});
    co_return result;
}

ControlCommandBar::ControlCommandBar(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("controlCommandBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *profile_row = new QHBoxLayout;
    m_profile = plain_label(QString(), this, "loadedProfile");
    m_profile->setWordWrap(true);
    profile_row->addWidget(m_profile, 1);
    m_unload = new QPushButton(m_context.translator.t(QStringLiteral("controls:unload")), this);
    m_unload->setObjectName(QStringLiteral("unloadProfileBar"));
    profile_row->addWidget(m_unload);
    column->addLayout(profile_row);
    m_controls = new QVBoxLayout;
    column->addLayout(m_controls);

    connect(m_unload, &QPushButton::clicked, this, [this] {
        if (m_context.playback)
            m_context.playback->unloadProfile();
    });
    connect(&m_context.device, &DeviceStore::changed, this, &ControlCommandBar::rebuild);
    connect(&m_context.device, &DeviceStore::statusChanged, this, &ControlCommandBar::rebuild);
    if (m_context.playback)
        connect(m_context.playback, &PlaybackStore::changed, this, &ControlCommandBar::refresh_profile);
    if (m_context.roasting)
        connect(m_context.roasting, &RoastingStore::pointsChanged, this, [this] {
            for (SetpointControl *item : m_items)
                item->follow_sample();
        });
    rebuild();
    refresh_profile();
}

void ControlCommandBar::refresh_profile()
{
    const auto profile = m_context.playback ? m_context.playback->loadedProfile() : std::nullopt;
    m_profile->setText(profile ? m_context.translator.t(QStringLiteral("controls:loadedProfile"),
                                                        {{QStringLiteral("name"), QString::fromStdString(profile->name)}})
                               : m_context.translator.t(QStringLiteral("controls:noProfile")));
    m_unload->setVisible(profile.has_value());
}

void ControlCommandBar::rebuild()
{
    // Without a playback store there is no map, so no controls.
    const std::optional<CommandMap> &map = m_context.playback ? m_context.playback->commandMaps().control_map : std::nullopt;
    const bool connected = m_context.device.status() == DeviceStore::connected;
    // The map counts as unchanged when its protocol and its command ids, in order, match the shown
    // map; changes to other command fields keep the existing controls.
    const bool same = (map.has_value() == m_shown_map.has_value())
                      && (!map || (map->protocol == m_shown_map->protocol && map->commands.size() == m_shown_map->commands.size()
                                   && std::equal(map->commands.begin(), map->commands.end(), m_shown_map->commands.begin(),
                                                 [](const RoasterCommand &a, const RoasterCommand &b) { return a.id == b.id; })));
    if (!same) {
        // Old controls are deleted through the event loop rather than at once.
        for (SetpointControl *item : m_items)
            item->deleteLater();
        m_items.clear();
        m_shown_map = map;
        if (map) {
            std::vector<RoasterCommand> sliders;
            // Buttons and hidden commands get no control; the stable sort keeps the map's order
            // among equal display_order values.
            std::copy_if(map->commands.begin(), map->commands.end(), std::back_inserter(sliders),
                         [](const RoasterCommand &c) { return !c.is_button() && c.visible; });
            std::stable_sort(sliders.begin(), sliders.end(), [](const RoasterCommand &a, const RoasterCommand &b) {
                return a.display_order < b.display_order;
            });
            for (const RoasterCommand &command : sliders) {
                auto *item = new SetpointControl(m_context, *map, command, this);
                m_controls->addWidget(item);
                m_items << item;
            }
        }
    }
    // The enabled state is applied on every call, because status changes come here without a new
    // map.
    for (SetpointControl *item : m_items)
        item->set_enabled_for(connected);
    // The tab order is only reset when the controls were replaced.
    if (!same)
        follow_layout_in_tab_order(this);
}

}  // namespace quelvane::ui
