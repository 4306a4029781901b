/*
 * Edits one ProfileTrigger that the dialog holds by value. The name field and the three check
 * boxes write straight into m_trigger. rebuild() recreates every condition and action row from
 * m_trigger and m_errors. Each row's widgets write their edits back into m_trigger by index. Any
 * change that alters which widgets a row needs (a kind changed, a row added or removed) queues a
 * rebuild rather than running it inside the clicked widget's own signal. Save runs check(), which
 * calls validate_trigger and shows the problems beside their fields. Only a clean trigger with no
 * save in flight is emitted as saveRequested; the caller stores it and drives setSaving.
 */
#include "screens/profiles/trigger_dialog.h"

#include "services/translator.h"
#include "widgets/escape_guard.h"
#include "widgets/screen_fit.h"
#include "widgets/tab_order.h"
#include "widgets/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace quelvane::ui {

namespace {

// A fresh random UUID as text without braces, used as the id of each new condition and action.
std::string new_id()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// The comparison keys offered in the operation box, in the order shown. The first, "gte", is what
// the box falls back to through std::max(0, ...) when a stored operation is not in the list.
const QStringList &operations()
{
    static const QStringList all{QStringLiteral("gte"), QStringLiteral("lte"), QStringLiteral("eq"), QStringLiteral("gt"),
                                 QStringLiteral("lt")};
    return all;
}

// Maps a comparison key to the symbol shown in the box, e.g. "lte" to "<=". An unknown key is
// shown as itself, because value() is given the key as its default.
QString operation_symbol(const QString &operation)
{
    static const QHash<QString, QString> symbols{{QStringLiteral("gte"), QStringLiteral(">=")},
                                                 {QStringLiteral("lte"), QStringLiteral("<=")},
                                                 {QStringLiteral("eq"), QStringLiteral("=")},
                                                 {QStringLiteral("gt"), QStringLiteral(">")},
                                                 {QStringLiteral("lt"), QStringLiteral("<")}};
    return symbols.value(operation, operation);
}

}  // namespace

// Collects every problem rather than stopping at the first, so one Save shows all of them. The
// values are text keys without the "triggers:" prefix, which callers add before translating.
QHash<QString, QString> validate_trigger(const ProfileTrigger &trigger)
{
    // One or two digits of minutes, a colon and exactly two digits of seconds. The seconds are
    // captured so the check below can reject "1:75" while "12:05" passes. Minutes have no bound
    // beyond their two digits.
    static const QRegularExpression time_form(QStringLiteral("^\\d{1,2}:(\\d{2})$"));
    QHash<QString, QString> errors;
    // A name of only spaces counts as empty.
    if (QString::fromStdString(trigger.name).trimmed().isEmpty())
        errors.insert(QStringLiteral("name"), QStringLiteral("validation.nameRequired"));
    if (trigger.conditions.empty())
        errors.insert(QStringLiteral("conditions"), QStringLiteral("validation.conditionRequired"));
    if (trigger.actions.empty())
        errors.insert(QStringLiteral("actions"), QStringLiteral("validation.actionRequired"));
    // Each condition's error is keyed by its position, "condition.0" or "condition.1", the same
    // keys rebuild() uses for the label under each row.
    for (std::size_t i = 0; i < trigger.conditions.size(); ++i) {
        const TriggerCondition &c = trigger.conditions[i];
        const QString value = QString::fromStdString(c.value).trimmed();
        const QString field = QStringLiteral("condition.%1").arg(i);
        // The value is matched after trimming, so " 01:30 " passes.
        if (c.condition == "time") {
            const auto match = time_form.match(value);
            if (!match.hasMatch() || match.captured(1).toInt() >= 60)
                errors.insert(field, QStringLiteral("validation.timeFormat"));
        } else if (c.condition != "profile_event") {
            bool ok = false;
            (void)value.toDouble(&ok);
            if (!ok)
                errors.insert(field, QStringLiteral("validation.numberRequired"));
        }
    }
    return errors;
}

// existing is the count of triggers already on the profile, so with 3 present the draft is named
// "Trigger #4". With no action options the draft has no actions, and validate_trigger reports
// "actions" until one is added.
ProfileTrigger new_trigger(int existing, const TriggerOptions &options)
{
    ProfileTrigger trigger;
    trigger.name = "Trigger #" + std::to_string(existing + 1);
    trigger.conditions.push_back({new_id(), "time", "gte", "00:00"});
    if (!options.actions.isEmpty())
        trigger.actions.push_back({new_id(), options.actions.front().key.toStdString(), 0, false, 0});
    return trigger;
}

// The dialog keeps its own copy of the trigger and hands it back only through saveRequested;
// is_new only picks the title.
TriggerDialog::TriggerDialog(UiContext &context, TriggerOptions options, ProfileTrigger trigger, bool is_new, QWidget *parent)
    : QDialog(parent), m_context(context), m_options(std::move(options)), m_trigger(std::move(trigger))
{
    setObjectName(QStringLiteral("triggerDialog"));
    const Translator &tr = m_context.translator;
    setWindowTitle(tr.t(is_new ? QStringLiteral("triggers:dialog.addTitle") : QStringLiteral("triggers:dialog.editTitle")));
    setMinimumWidth(520);
    auto *column = new QVBoxLayout(this);
    // The fields scroll on a screen too small for them; the buttons stay below, in reach.
    auto *content = new QVBoxLayout(add_scrolling_body(*column, this));
    content->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(QString::fromStdString(m_trigger.name), this);
    m_name->setObjectName(QStringLiteral("triggerName"));
    m_name->setPlaceholderText(QString::fromStdString(m_trigger.name));
    form->addRow(tr.t(QStringLiteral("triggers:dialog.name")), m_name);
    // The name error sits on its own form row under the field and stays hidden until check() finds
    // one.
    m_name_error = plain_label(QString(), this, "errorText");
    m_name_error->hide();
    form->addRow(QString(), m_name_error);
    m_enabled = new QCheckBox(tr.t(QStringLiteral("triggers:dialog.enabled")), this);
    m_enabled->setChecked(m_trigger.enabled);
    m_before_tp = new QCheckBox(tr.t(QStringLiteral("triggers:dialog.beforeTp")), this);
    m_before_tp->setChecked(m_trigger.before_tp);
    m_persist = new QCheckBox(tr.t(QStringLiteral("triggers:dialog.persistAfterStop")), this);
    m_persist->setChecked(m_trigger.persist_after_stop);
    form->addRow(QString(), m_enabled);
    form->addRow(QString(), m_before_tp);
    form->addRow(QString(), m_persist);
    content->addLayout(form);

    // Conditions and actions go into a separate widget whose layout rebuild() empties and refills.
    // The form above is built once.
    m_rows_widget = new QWidget(this);
    m_rows = new QVBoxLayout(m_rows_widget);
    m_rows->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_rows_widget);
    content->addStretch(1);

    auto *buttons = new QDialogButtonBox(this);
    // Save has the accept role, but accepted is not connected to accept(). The dialog stays open
    // until the caller accepts it after storing.
    m_save = buttons->addButton(tr.t(QStringLiteral("triggers:dialog.save")), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("saveTrigger"));
    buttons->addButton(tr.t(QStringLiteral("common:cancel")), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);
    keep_on_screen(*this);
    // textEdited fires only on the user's typing, not on setText, so only real edits change the
    // name.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_trigger.name = text.toStdString(); });
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_trigger.enabled = on; });
    connect(m_before_tp, &QCheckBox::toggled, this, [this](bool on) { m_trigger.before_tp = on; });
    connect(m_persist, &QCheckBox::toggled, this, [this](bool on) { m_trigger.persist_after_stop = on; });
    // While a save is in flight the click is ignored before validating. Otherwise the form is
    // validated, and only a trigger with no problems is emitted.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_saving && check())
            Q_EMIT saveRequested(m_trigger);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Builds the first set of condition and action rows from the trigger as given.
    rebuild();
    ask_before_escape_loses_edits(*this, tr);
}

// Keeps the errors in m_errors so rebuild() can place each one beneath its row. rebuild() runs
// here at once and replaces every row widget.
bool TriggerDialog::check()
{
    m_errors = validate_trigger(m_trigger);
    // The name error is set here because the name field lives outside the rebuilt rows.
    m_name_error->setText(m_errors.contains(QStringLiteral("name"))
                              ? m_context.translator.t(QStringLiteral("triggers:") + m_errors.value(QStringLiteral("name")))
                              : QString());
    m_name_error->setVisible(!m_name_error->text().isEmpty());
    rebuild();
    return m_errors.isEmpty();
}

// This is the only place m_saving changes. The caller must call setSaving(false) after a failed
// store, or Save stays disabled.
void TriggerDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setText(m_context.translator.t(saving ? QStringLiteral("profiles:editor.saving") : QStringLiteral("triggers:dialog.save")));
    m_save->setEnabled(!saving);
}

// Throws away every row widget and recreates them from m_trigger and m_errors, so no widget state
// outlives a structural change.
void TriggerDialog::rebuild()
{
    const Translator &tr = m_context.translator;
    // takeAt(0) repeated until it returns null empties the layout. The widgets are deleted later,
    // so one whose signal is still being delivered stays alive until control returns to the event
    // loop.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // An error label is added for every field whether or not it has a problem, but is shown only
    // when m_errors holds that field.
    const auto error_label = [&](const QString &field) {
        QLabel *label = plain_label(m_errors.contains(field) ? tr.t(QStringLiteral("triggers:") + m_errors.value(field)) : QString(),
                                    m_rows_widget, "errorText");
        label->setVisible(m_errors.contains(field));
        return label;
    };
    // The first condition is headed "when" and any further one "and".
    for (int i = 0; i < static_cast<int>(m_trigger.conditions.size()); ++i) {
        m_rows->addWidget(plain_label(tr.t(i == 0 ? QStringLiteral("triggers:dialog.when") : QStringLiteral("triggers:dialog.and")),
                                      m_rows_widget, "sectionHeading"));
        m_rows->addWidget(condition_row(i));
        m_rows->addWidget(error_label(QStringLiteral("condition.%1").arg(i)));
    }
    m_rows->addWidget(error_label(QStringLiteral("conditions")));
    // The add button appears only while there are fewer than two conditions, so the editor never
    // adds a third.
    if (m_trigger.conditions.size() < 2) {
        auto *add = new QPushButton(tr.t(QStringLiteral("triggers:dialog.addCondition")), m_rows_widget);
        add->setObjectName(QStringLiteral("addCondition"));
        connect(add, &QPushButton::clicked, this, [this] {
            // A new condition starts as "time >= 00:00", like the one from new_trigger. The
            // rebuild is queued so the clicked button is not destroyed inside its own clicked
            // signal.
            m_trigger.conditions.push_back({new_id(), "time", "gte", "00:00"});
            QMetaObject::invokeMethod(this, &TriggerDialog::rebuild, Qt::QueuedConnection);
        });
        m_rows->addWidget(add);
    }
    m_rows->addWidget(plain_label(tr.t(QStringLiteral("triggers:dialog.then")), m_rows_widget, "sectionHeading"));
    for (int i = 0; i < static_cast<int>(m_trigger.actions.size()); ++i)
        m_rows->addWidget(action_row(i));
    m_rows->addWidget(error_label(QStringLiteral("actions")));
    // Actions have no limit. Each new one takes the first offered option, or "notification" when
    // none is offered, with value 0.
    auto *add_action = new QPushButton(tr.t(QStringLiteral("triggers:dialog.addAction")), m_rows_widget);
    add_action->setObjectName(QStringLiteral("addAction"));
    connect(add_action, &QPushButton::clicked, this, [this] {
        m_trigger.actions.push_back(
            {new_id(), m_options.actions.isEmpty() ? "notification" : m_options.actions.front().key.toStdString(), 0, false, 0});
        QMetaObject::invokeMethod(this, &TriggerDialog::rebuild, Qt::QueuedConnection);
    });
    m_rows->addWidget(add_action);
    // The rows were recreated, so the tab order is set again to follow the layout.
    follow_layout_in_tab_order(this);
}

// Builds one condition's widgets bound to conditions[index]. Each handler looks the condition up
// by index again when it fires, rather than keeping the reference taken here.
QWidget *TriggerDialog::condition_row(int index)
{
    auto *row = new QWidget(m_rows_widget);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    TriggerCondition &condition = m_trigger.conditions[static_cast<std::size_t>(index)];
    // No label stands beside a row's fields: each says which condition it belongs to.
    const auto name = [this, index](const char *key) {
        return m_context.translator.t(QStringLiteral("triggers:dialog.") + QLatin1String(key),
                                      {{QStringLiteral("n"), QString::number(index + 1)}});
    };
    auto *kind = new QComboBox(row);
    kind->setAccessibleName(name("condition"));
    for (const TriggerConditionOption &option : m_options.conditions)
        kind->addItem(option.label, option.key);
    // A stored kind that is not among the options is added as an extra item named by its key. An
    // existing trigger keeps its condition, and the findData below finds it.
    if (kind->findData(QString::fromStdString(condition.condition)) < 0)
        kind->addItem(QString::fromStdString(condition.condition), QString::fromStdString(condition.condition));
    kind->setCurrentIndex(kind->findData(QString::fromStdString(condition.condition)));
    line->addWidget(kind, 1);
    // Changing the kind resets the value. An event condition gets "eq" and the first event; "time"
    // gets "00:00"; any other kind gets an empty value, which validate_trigger rejects until a
    // number is typed. For non-event kinds the operation is kept. The row is then rebuilt to show
    // the right fields.
    connect(kind, &QComboBox::activated, this, [this, index, kind] {
        TriggerCondition &c = m_trigger.conditions[static_cast<std::size_t>(index)];
        c.condition = kind->currentData().toString().toStdString();
        if (c.condition == "profile_event") {
            c.operation = "eq";
            c.value = m_options.events.isEmpty() ? std::string() : m_options.events.front().toStdString();
        } else {
            c.value = c.condition == "time" ? "00:00" : "";
        }
        QMetaObject::invokeMethod(this, &TriggerDialog::rebuild, Qt::QueuedConnection);
    });
    // An event condition shows a box of events in place of the operation and the value.
    if (condition.condition == "profile_event") {
        auto *event = new QComboBox(row);
        event->setAccessibleName(name("conditionEvent"));
        for (const QString &type : m_options.events)
            event->addItem(trigger_label(m_context.translator, QStringLiteral("event"), type), type);
        // When the stored value is not among the events, the box shows the first event. m_trigger
        // keeps the stored value until the user picks one.
        event->setCurrentIndex(std::max(0, event->findData(QString::fromStdString(condition.value))));
        connect(event, &QComboBox::activated, this, [this, index, event] {
            m_trigger.conditions[static_cast<std::size_t>(index)].value = event->currentData().toString().toStdString();
        });
        line->addWidget(event, 1);
    } else {
        auto *operation = new QComboBox(row);
        operation->setAccessibleName(name("comparison"));
        for (const QString &op : operations())
            operation->addItem(operation_symbol(op), op);
        operation->setCurrentIndex(std::max(0, operation->findData(QString::fromStdString(condition.operation))));
        connect(operation, &QComboBox::activated, this, [this, index, operation] {
            m_trigger.conditions[static_cast<std::size_t>(index)].operation = operation->currentData().toString().toStdString();
        });
        line->addWidget(operation);
        auto *value = new QLineEdit(QString::fromStdString(condition.value), row);
        value->setObjectName(QStringLiteral("conditionValue"));
        value->setAccessibleName(name("conditionValue"));
        // The "MM:SS" hint appears only on time conditions, matching the form validate_trigger
        // requires.
        value->setPlaceholderText(condition.condition == "time" ? QStringLiteral("MM:SS") : QString());
        connect(value, &QLineEdit::textEdited, this, [this, index](const QString &text) {
            m_trigger.conditions[static_cast<std::size_t>(index)].value = text.toStdString();
        });
        line->addWidget(value);
        // The unit of the matching option, if it has one, is shown after the value and read out as
        // its accessible description.
        for (const TriggerConditionOption &option : m_options.conditions)
            if (option.key == QString::fromStdString(condition.condition) && !option.unit.isEmpty()) {
                line->addWidget(plain_label(option.unit, row));
                value->setAccessibleDescription(option.unit);
            }
    }
    // The first condition has no remove button; only later ones can be removed.
    if (index > 0) {
        auto *remove = new QPushButton(QStringLiteral("×"), row);
        remove->setFixedWidth(28);
        remove->setAccessibleName(name("removeCondition"));
        connect(remove, &QPushButton::clicked, this, [this, index] {
            // Erasing shifts the later conditions down by one. The queued rebuild recreates the
            // rows so their captured indices match again.
            m_trigger.conditions.erase(m_trigger.conditions.begin() + index);
            QMetaObject::invokeMethod(this, &TriggerDialog::rebuild, Qt::QueuedConnection);
        });
        line->addWidget(remove);
    }
    return row;
}

// Works like condition_row, but the value widget depends on the matching option. A switch action
// gets none, other actions get a spin box bounded by the option, and buzzer actions also get a
// timer.
QWidget *TriggerDialog::action_row(int index)
{
    const Translator &tr = m_context.translator;
    auto *row = new QWidget(m_rows_widget);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    TriggerAction &action = m_trigger.actions[static_cast<std::size_t>(index)];
    const auto name = [&tr, index](const char *key) {
        return tr.t(QStringLiteral("triggers:dialog.") + QLatin1String(key), {{QStringLiteral("n"), QString::number(index + 1)}});
    };
    auto *kind = new QComboBox(row);
    kind->setAccessibleName(name("action"));
    for (const TriggerActionOption &option : m_options.actions)
        kind->addItem(option.label, option.key);
    if (kind->findData(QString::fromStdString(action.action)) < 0)
        kind->addItem(QString::fromStdString(action.action), QString::fromStdString(action.action));
    kind->setCurrentIndex(kind->findData(QString::fromStdString(action.action)));
    line->addWidget(kind, 1);
    // A new action kind clears the value and the timer, since they belonged to the old kind.
    connect(kind, &QComboBox::activated, this, [this, index, kind] {
        TriggerAction &a = m_trigger.actions[static_cast<std::size_t>(index)];
        a.action = kind->currentData().toString().toStdString();
        a.value = 0;
        a.timer_enabled = false;
        a.timer_duration = 0;
        QMetaObject::invokeMethod(this, &TriggerDialog::rebuild, Qt::QueuedConnection);
    });
    // When several options share the key, the last one wins. An action whose key is not offered
    // has no option and gets the default bounds below.
    std::optional<TriggerActionOption> option;
    for (const TriggerActionOption &o : m_options.actions)
        if (o.key == QString::fromStdString(action.action))
            option = o;
    // A switch action does what pressing the button does: it has no value of its own.
    if (!option || !option->isSwitch) {
        auto *value = new QSpinBox(row);
        value->setObjectName(QStringLiteral("actionValue"));
        value->setAccessibleName(name("actionValue"));
        const bool notification = action.action == "notification";
        // Notifications start at 1; other actions start at the option's min, or at 0 with no
        // option. The maximum is the option's max when it has one, else 100000.
        value->setMinimum(notification ? 1 : static_cast<int>(option ? option->min : 0));
        value->setMaximum(option && option->max ? static_cast<int>(*option->max) : 100000);
        // The step is the option's step rounded to whole units, and at least 1: 0.5 gives 1 and
        // 2.4 gives 2.
        value->setSingleStep(option ? std::max(1, static_cast<int>(std::lround(option->step))) : 1);
        // A notification below 1 is raised to 2 in m_trigger itself before the box shows it, so
        // the stored value and the box agree. A fresh notification from new_trigger, which has
        // value 0, becomes 2 this way.
        if (notification && action.value < 1)
            action.value = 2;
        // The value is rounded for the box: 2.6 shows as 3, while m_trigger keeps 2.6 until
        // edited. The handler is connected after setValue, so this first value is not written
        // back.
        value->setValue(static_cast<int>(std::lround(action.value)));
        connect(value, &QSpinBox::valueChanged, this,
                [this, index](int v) { m_trigger.actions[static_cast<std::size_t>(index)].value = v; });
        line->addWidget(value);
        if (option && !option->unit.isEmpty()) {
            line->addWidget(plain_label(option->unit, row));
            value->setAccessibleDescription(option->unit);
        }
    }
    // Only buzzer actions get a timer check box and a seconds box from 0 to 3600. The seconds box
    // is hidden while the timer is off, but its duration is kept.
    if (action.action == "buzzer") {
        auto *timer = new QCheckBox(tr.t(QStringLiteral("triggers:dialog.timer")), row);
        timer->setAccessibleName(name("actionTimer"));
        timer->setChecked(action.timer_enabled);
        auto *seconds = new QSpinBox(row);
        seconds->setAccessibleName(name("timerSeconds"));
        seconds->setRange(0, 3600);
        seconds->setValue(static_cast<int>(action.timer_duration));
        seconds->setVisible(action.timer_enabled);
        connect(timer, &QCheckBox::toggled, this, [this, index, seconds](bool on) {
            m_trigger.actions[static_cast<std::size_t>(index)].timer_enabled = on;
            seconds->setVisible(on);
        });
        connect(seconds, &QSpinBox::valueChanged, this,
                [this, index](int v) { m_trigger.actions[static_cast<std::size_t>(index)].timer_duration = v; });
        line->addWidget(timer);
        line->addWidget(seconds);
    }
    // Every action can be removed, even the only one; with none left, validate_trigger reports
    // "actions".
    auto *remove = new QPushButton(QStringLiteral("×"), row);
    remove->setFixedWidth(28);
    remove->setAccessibleName(name("removeAction"));
    connect(remove, &QPushButton::clicked, this, [this, index] {
        m_trigger.actions.erase(m_trigger.actions.begin() + index);
        QMetaObject::invokeMethod(this, &TriggerDialog::rebuild, Qt::QueuedConnection);
    });
    line->addWidget(remove);
    return row;
}

}  // namespace quelvane::ui
