/*
 * A dialog that asks the backend to suggest a roast profile for a chosen bean, roaster, target
 * level and start weight, shows the answer, and stores it as a new profile. ask() collects the
 * fields, suggest() sends them through the backend's "ai_recommend_profile" call and parses the
 * reply, and create() stores the profile under the typed name and emits its id. Two pieces of
 * state, m_busy and m_suggestion, drive show_suggestion(), which enables the buttons and picks the
 * default one. Any change to the question drops the current suggestion, so Create can only store
 * an answer to what is on screen.
 */
#include "screens/profiles/suggest_profile_dialog.h"

#include "roasting/units.h"
#include "screens/profiles/profile_create_dialog.h"
#include "services/backend_client.h"
#include "services/translator.h"
#include "stores/bean_store.h"
#include "stores/general_settings_store.h"
#include "stores/profile_store.h"
#include "stores/roaster_store.h"
#include "widgets/bean_chooser.h"
#include "widgets/escape_guard.h"
#include "widgets/library_context.h"
#include "widgets/screen_fit.h"
#include "widgets/widget_helpers.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// The levels offered, as batches store them; "save:level.<value>" names them.
constexpr const char *target_levels[] = {"light", "medium-light", "medium", "medium-dark", "dark"};

}  // namespace

SuggestProfileDialog::SuggestProfileDialog(UiContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("suggestProfileDialog"));
    const Translator &tr = m_context.translator;
    // The helper prefixes every key with "profiles:suggest.", so most texts below name only their
    // last part.
    const auto t = [&tr](const char *key) { return tr.t(QStringLiteral("profiles:suggest.") + QLatin1String(key)); };
    setWindowTitle(t("title"));
    setMinimumWidth(520);
    auto *column = new QVBoxLayout(this);
    auto *content = new QVBoxLayout(add_scrolling_body(*column, this));
    content->setContentsMargins(0, 0, 0, 0);

    auto *asked = new QFormLayout;
    m_bean = new BeanChooser(m_context, this);
    m_bean->setObjectName(QStringLiteral("suggestBean"));
    asked->addRow(t("bean") + QStringLiteral(" *"), m_bean);
    m_roaster = new QComboBox(this);
    m_roaster->setObjectName(QStringLiteral("suggestRoaster"));
    fill_roaster_choices(*m_roaster, m_context, QString());
    asked->addRow(t("roaster"), m_roaster);
    m_level = new QComboBox(this);
    m_level->setObjectName(QStringLiteral("suggestLevel"));
    for (const char *level : target_levels)
        m_level->addItem(tr.t(QStringLiteral("save:level.") + QLatin1String(level)), QLatin1String(level));
    // "medium" is preselected by its stored value rather than its translated text, so the choice
    // works in every language.
    m_level->setCurrentIndex(m_level->findData(QStringLiteral("medium")));
    asked->addRow(t("level"), m_level);
    m_weight = new QLineEdit(this);
    m_weight->setObjectName(QStringLiteral("suggestWeight"));
    // The validator limits typing to 0 through 100000 with two decimals. ask() still treats zero
    // or an unparsable entry as no weight.
    m_weight->setValidator(new QDoubleValidator(0, 100000, 2, m_weight));
    asked->addRow(tr.t(QStringLiteral("profiles:create.startWeight"),
                       {{QStringLiteral("unit"), m_context.settings.settings().weightUnit}}),
                  m_weight);
    content->addLayout(asked);
    auto *ask_row = new QHBoxLayout;
    ask_row->addStretch(1);
    m_suggest = new QPushButton(t("ask"), this);
    m_suggest->setObjectName(QStringLiteral("suggestButton"));
    ask_row->addWidget(m_suggest);
    content->addLayout(ask_row);

    auto *answer = new QGroupBox(t("answer"), this);
    auto *answer_column = new QVBoxLayout(answer);
    m_summary = plain_label(t("none"), answer, "suggestSummary");
    m_summary->setWordWrap(true);
    answer_column->addWidget(m_summary);
    m_confidence = plain_label(QString(), answer, "suggestConfidence");
    answer_column->addWidget(m_confidence);
    m_reasoning = plain_label(QString(), answer, "suggestReasoning");
    m_reasoning->setObjectName(QStringLiteral("suggestReasoning"));
    m_reasoning->setWordWrap(true);
    answer_column->addWidget(m_reasoning);
    auto *name_form = new QFormLayout;
    m_name = new QLineEdit(answer);
    m_name->setObjectName(QStringLiteral("suggestName"));
    name_form->addRow(tr.t(QStringLiteral("profiles:create.name")), m_name);
    answer_column->addLayout(name_form);
    content->addWidget(answer);
    content->addStretch(1);

    m_error = plain_label(QString(), this, "errorText");
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr.t(QStringLiteral("common:cancel")), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_create = new QPushButton(t("create"), this);
    m_create->setObjectName(QStringLiteral("createSuggested"));
    // Create starts as the default button, but show_suggestion() at the end of the constructor
    // hands that role to the ask button while there is no suggestion yet.
    m_create->setDefault(true);
    buttons->addWidget(m_create);
    column->addLayout(buttons);

    // Each click starts a coroutine tied to the dialog. suggest() and create() return early while
    // m_busy is set, so repeated clicks do not overlap.
    connect(m_suggest, &QPushButton::clicked, this, [this] { QCoro::connect(suggest(), this, [] {}); });
    connect(m_create, &QPushButton::clicked, this, [this] { QCoro::connect(create(), this, [] {}); });
    // A changed question makes the shown answer stale.
    const auto stale = [this] {
        m_suggestion.reset();
        show_suggestion();
    };
    connect(m_bean, &QComboBox::currentIndexChanged, this, stale);
    connect(m_roaster, &QComboBox::currentIndexChanged, this, stale);
    connect(m_level, &QComboBox::currentIndexChanged, this, stale);
    // textEdited fires only on user edits, so only a weight the user changed makes the answer
    // stale.
    connect(m_weight, &QLineEdit::textEdited, this, stale);
    show_suggestion();
    keep_on_screen(*this);
    ask_before_escape_loses_edits(*this, tr);
}

std::optional<SuggestionAsk> SuggestProfileDialog::ask() const
{
    // m_context.library is used without a check, so this dialog needs a library in the context. No
    // chosen bean means no question, and suggest() then reports that a bean is required.
    const auto bean = m_context.library->beans.find(m_bean->beanId());
    if (!bean)
        return std::nullopt;
    SuggestionAsk ask;
    ask.bean = *bean;
    const QString roaster_id = m_roaster->currentData().toString();
    // The roaster is optional. If no roaster has the chosen id, ask.roaster keeps its default; if
    // several match, the last one wins.
    for (const Roaster &roaster : m_context.library->roasters.roasters())
        if (roaster.id == roaster_id)
            ask.roaster = roaster;
    ask.targetLevel = m_level->currentData().toString();
    bool ok = false;
    // The weight is parsed in the default locale, so a comma decimal is accepted where the locale
    // uses one. It is converted to kilograms from the chosen unit. A weight that is zero, negative
    // or unparsable leaves chargeWeightKg unset.
    const double weight = QLocale().toDouble(m_weight->text(), &ok);
    if (ok && weight > 0)
        ask.chargeWeightKg = weight_to_kg(weight, m_context.settings.settings().weightUnit);
    return ask;
}

void SuggestProfileDialog::show_error(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void SuggestProfileDialog::show_suggestion()
{
    const Translator &tr = m_context.translator;
    // Create needs a suggestion and no call in flight, and Ask needs only that nothing is in
    // flight. The name field is editable only once there is something to name.
    m_create->setEnabled(m_suggestion.has_value() && !m_busy);
    m_suggest->setEnabled(!m_busy);
    // Enter asks for a suggestion until there is one, then creates it.
    (m_suggestion ? m_create : m_suggest)->setDefault(true);
    m_name->setEnabled(m_suggestion.has_value());
    if (!m_suggestion) {
        m_summary->setText(tr.t(QStringLiteral("profiles:suggest.none")));
        m_confidence->clear();
        m_reasoning->clear();
        return;
    }
    const Profile &p = m_suggestion->profile;
    const auto unit = temperature_unit_from_string(m_context.settings.settings().temperatureUnit.toStdString());
    const auto temperature = [unit](double celsius) { return QString::fromStdString(format_temperature(celsius, unit, 0)); };
    m_summary->setText(tr.t(QStringLiteral("profiles:suggest.summary"),
                            {{QStringLiteral("charge"), temperature(p.chargeTemp)},
                             {QStringLiteral("crack"), temperature(p.firstCrackTemp)},
                             {QStringLiteral("drop"), temperature(p.dropTemp)},
                             {QStringLiteral("total"), profile_time_text(p.totalTime)},
                             {QStringLiteral("dry"), profile_time_text(p.dryingPhaseEnd)},
                             {QStringLiteral("maillard"), profile_time_text(p.mailardPhaseEnd)}}));
    // The confidence is shown as a whole percent: 0.873 becomes lround(87.3), which is 87.
    m_confidence->setText(tr.t(QStringLiteral("profiles:suggest.confidence"),
                               {{QStringLiteral("percent"), QString::number(std::lround(m_suggestion->confidence * 100))}}));
    m_reasoning->setText(m_suggestion->reasoning);
}

QCoro::Task<void> SuggestProfileDialog::suggest()
{
    if (m_busy)
        co_return;
    const Translator &tr = m_context.translator;
    const auto asked = ask();
    if (!asked) {
        show_error(tr.t(QStringLiteral("profiles:suggest.beanRequired")));
        co_return;
    }
    // Both checks come before m_busy is set, so a refused question never leaves the buttons
    // disabled.
    if (!m_context.backend) {
        show_error(tr.t(QStringLiteral("profiles:suggest.unavailable")));
        co_return;
    }
    QPointer self(this);
    m_busy = true;
    // The old suggestion is dropped before the call, so Create stays off until the new answer has
    // arrived and parsed.
    m_suggestion.reset();
    show_suggestion();
    Json arguments = Json::object();
    arguments["request"] = suggestion_request(*asked);
    const CallOutcome outcome = co_await m_context.backend->call(QStringLiteral("ai_recommend_profile"), std::move(arguments));
    // The dialog may be closed and deleted while the call is pending; the QPointer detects that
    // before any member is touched.
    if (!self)
        co_return;
    m_busy = false;
    if (!outcome.ok()) {
        show_error(QString::fromStdString(outcome.error().text));
        show_suggestion();
        co_return;
    }
    // The default name is built from the bean's name and the level's shown text, and it is also
    // passed to suggestion_from_response(). A reply that does not parse leaves m_suggestion empty,
    // with an error in its place.
    const QString name = tr.t(QStringLiteral("profiles:suggest.defaultName"),
                              {{QStringLiteral("bean"), asked->bean.name}, {QStringLiteral("level"), m_level->currentText()}});
    m_suggestion = suggestion_from_response(outcome.value(), *asked, name);
    if (!m_suggestion) {
        show_error(tr.t(QStringLiteral("profiles:suggest.unreadable")));
    } else {
        show_error({});
        m_name->setText(name);
    }
    show_suggestion();
}

QCoro::Task<void> SuggestProfileDialog::create()
{
    if (m_busy || !m_suggestion)
        co_return;
    Profile draft = m_suggestion->profile;
    // A typed name replaces the suggested one only when it is not blank after trimming.
    if (const QString typed = m_name->text().trimmed(); !typed.isEmpty())
        draft.name = typed;
    QPointer self(this);
    m_busy = true;
    show_suggestion();
    auto stored = co_await m_context.profiles->createProfile(draft);
    if (!self)
        co_return;
    m_busy = false;
    show_suggestion();
    if (!stored.ok()) {
        show_error(stored.error().message);
        co_return;
    }
    // created is emitted before accept(), so the listener gets the new id while the dialog still
    // exists. ProfilesScreen uses it to open the profile in the editor.
    Q_EMIT created(stored.value().id);
    accept();
}

}  // namespace quelvane::ui
