/*
 * Builds the end-of-roast dialog from a SaveDialogModel: a name field, a preview chart of the
 * recording, read-only session and roast figures, an optional phase breakdown, editable start and
 * end weights with a live loss readout, and bean, level and notes choices. Save runs details(),
 * which parses the weights and calls the save handler only when both read; Discard calls the
 * discard handler directly. The caller drives the save itself: setBusy locks both buttons while it
 * runs, and showError reports a failure, unlocks them and relabels Save as Retry. Escape and the
 * window's close are ignored, so the dialog stays up until the caller acts on one of the handlers.
 */
#include "screens/roasting/save_dialog.h"

#include "data/duration_text.h"
#include "services/translator.h"
#include "widgets/phase_palette.h"
#include "widgets/screen_fit.h"
#include "widgets/widget_helpers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {

namespace {

// Stored roast levels, in the order offered; the translation key is "save:level.<value>".
constexpr const char *roast_levels[] = {"light", "medium-light", "medium", "medium-dark", "dark"};

// The length is passed explicitly because a string_view need not end in a null character.
QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The model is moved in and kept whole: details() and update_weight_loss() read its unit and
// default weights later.
SaveDialog::SaveDialog(const Translator &translator, SaveDialogModel model, SaveHandler on_save,
                       DiscardHandler on_discard, QWidget *parent)
    : QDialog(parent), m_tr(translator), m_model(std::move(model)), m_on_save(std::move(on_save)),
      m_on_discard(std::move(on_discard))
{
    setObjectName(QStringLiteral("saveDialog"));
    setWindowTitle(m_tr.t(QStringLiteral("save:title")));
    // Window-modal blocks input only to the parent's window hierarchy, not to the whole
    // application.
    setWindowModality(Qt::WindowModal);
    // Removing the close button goes together with closeEvent() and the empty reject(): nothing
    // but the two buttons leads out.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setMinimumWidth(520);
    const RoastFigures &f = m_model.figures;
    const TemperatureUnit unit = m_model.temperature_unit;
    // Formats an optional Celsius value in the chosen unit with no decimals; every temperature in
    // the dialog goes through it.
    auto temperature = [unit](std::optional<double> celsius) {
        return qs(format_temperature(celsius, unit, 0));
    };

    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(m_tr.t(QStringLiteral("save:title")), this);
    heading->setObjectName(QStringLiteral("viewHeading"));
    layout->addWidget(heading);
    // Hidden until details() finds an unreadable weight or showError() reports a failed save;
    // plain text keeps a message from being read as markup.
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    // Everything between the heading and the buttons scrolls on a screen too small for it.
    QWidget *body = add_scrolling_body(*layout, this);
    auto *content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);

    auto *name_form = new QFormLayout;
    // Starts with the default name; details() also falls back to it when the field is left empty
    // or only spaces.
    m_name = new QLineEdit(m_model.default_name, this);
    m_name->setObjectName(QStringLiteral("saveName"));
    name_form->addRow(m_tr.t(QStringLiteral("save:name")), m_name);
    content->addLayout(name_form);

    // The preview draws the recording with the chart settings' scale, or the no-data text when
    // there are fewer than two points.
    auto *preview = new SavePreviewChart(m_model.points, m_model.preview, m_tr.t(QStringLiteral("save:noChartData")), this);
    preview->setObjectName(QStringLiteral("savePreview"));
    content->addWidget(preview);

    auto *columns = new QHBoxLayout;
    auto *session = new QGroupBox(m_tr.t(QStringLiteral("save:sessionInfo")), this);
    auto *session_form = new QFormLayout(session);
    // The stored roasting time wins whenever it is set, even as zero; only a missing one falls
    // back to the session's elapsed time.
    const std::optional<double> roasting_time = f.roasting_time ? f.roasting_time : m_model.elapsed_time;
    session_form->addRow(m_tr.t(QStringLiteral("save:roastingTime")), value_label(duration_text(roasting_time)));
    session_form->addRow(m_tr.t(QStringLiteral("save:roaster")),
                         value_label(m_model.roaster_model.isEmpty() ? QStringLiteral("-") : m_model.roaster_model));
    session_form->addRow(m_tr.t(QStringLiteral("save:operator")),
                         value_label(m_model.operator_name.isEmpty() ? QStringLiteral("-") : m_model.operator_name));
    // Shown in local time, or "-" when the start time was never set.
    session_form->addRow(m_tr.t(QStringLiteral("save:date")),
                         value_label(m_model.started.isValid()
                                         ? m_model.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                         : QStringLiteral("-")));
    columns->addWidget(session);

    auto *values = new QGroupBox(m_tr.t(QStringLiteral("save:values")), this);
    auto *values_form = new QFormLayout(values);
    values_form->addRow(m_tr.t(QStringLiteral("save:chargeTemp")), value_label(temperature(m_model.charge_temp)));
    values_form->addRow(m_tr.t(QStringLiteral("save:dropTemp")), value_label(temperature(f.drop_temp)));
    values_form->addRow(m_tr.t(QStringLiteral("save:developmentTime")), value_label(duration_text(f.development_time)));
    // One decimal and a percent sign, e.g. 23.46 becomes "23.5%"; a missing ratio shows "-".
    auto *ratio = value_label(f.development_ratio ? QString::number(*f.development_ratio, 'f', 1) + QLatin1Char('%')
                                                  : QStringLiteral("-"));
    ratio->setObjectName(QStringLiteral("developmentRatio"));
    values_form->addRow(m_tr.t(QStringLiteral("save:developmentRatio")), ratio);
    // The row depends on the crack time alone: a crack temperature without a time shows "-".
    values_form->addRow(m_tr.t(QStringLiteral("save:firstCrack")),
                        value_label(f.first_crack_time ? duration_text(f.first_crack_time) + QStringLiteral(" / ") +
                                                             temperature(f.first_crack_temp)
                                                       : QStringLiteral("-")));
    values_form->addRow(m_tr.t(QStringLiteral("save:secondCrack")), value_label(duration_text(f.second_crack_time)));
    columns->addWidget(values);
    content->addLayout(columns);

    // The whole phases box is left out when the figures carry no phases.
    if (!f.phases.empty()) {
        auto *phases = new QGroupBox(m_tr.t(QStringLiteral("save:phases")), this);
        auto *phases_column = new QVBoxLayout(phases);
        std::vector<PhaseShare> shares;
        // The bar gets each phase's percentage with its colour, in the figures' order.
        for (const PhaseRecord &phase : f.phases)
            shares.push_back({phase.percentage, phase_colour(m_model.phase_colours, phase.phase)});
        auto *bar = new PhaseShareBar(std::move(shares), phases);
        bar->setObjectName(QStringLiteral("savePhaseBar"));
        phases_column->addWidget(bar);
        auto *phases_form = new QFormLayout;
        phases_column->addLayout(phases_form);
        for (const PhaseRecord &phase : f.phases) {
            // Label key "save:phase.<name>"; the value is start → end, the duration, then the
            // share with one decimal.
            phases_form->addRow(m_tr.t(QStringLiteral("save:phase.") + QString::fromStdString(phase.phase)),
                                value_label(QStringLiteral("%1 → %2   %3   %4%")
                                                .arg(duration_text(phase.start_time), duration_text(phase.end_time),
                                                     duration_text(phase.duration),
                                                     QString::number(phase.percentage, 'f', 1))));
        }
        content->addWidget(phases);
    }

    const QString unit_label = weight_unit_label(m_model.weight_unit);
    auto *weights = new QGroupBox(m_tr.t(QStringLiteral("save:weight")), this);
    auto *weights_form = new QFormLayout(weights);
    // Builds one weight row and writes the text it pre-filled into default_text, which details()
    // compares against to keep the exact grams; every edit recomputes the loss readout.
    auto weight_row = [&](const char *key, const char *name, std::optional<double> grams, QString &default_text) {
        default_text = grams ? weight_field_text(*grams, m_model.weight_unit) : QString();
        auto *edit = new QLineEdit(default_text, weights);
        edit->setObjectName(QLatin1String(name));
        // The field sits in a row with its unit: screen readers get its own name, not the box's.
        edit->setAccessibleName(m_tr.t(QLatin1String(key)));
        edit->setAccessibleDescription(unit_label);
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(new QLabel(unit_label, weights));
        weights_form->addRow(m_tr.t(QLatin1String(key)), row);
        connect(edit, &QLineEdit::textChanged, this, &SaveDialog::update_weight_loss);
        return edit;
    };
    m_start_weight = weight_row("save:startWeight", "startWeight", m_model.start_weight, m_start_default_text);
    m_end_weight = weight_row("save:endWeight", "endWeight", m_model.end_weight, m_end_default_text);
    // The expected charge weight only hints in an empty end field, and only when it is positive;
    // it is never taken as a value.
    if (m_model.session_charge_weight && *m_model.session_charge_weight > 0)
        m_end_weight->setPlaceholderText(weight_field_text(*m_model.session_charge_weight, m_model.weight_unit));
    m_weight_loss = value_label(QStringLiteral("-"));
    m_weight_loss->setObjectName(QStringLiteral("weightLoss"));
    m_loss_rate = value_label(QStringLiteral("-"));
    m_loss_rate->setObjectName(QStringLiteral("lossRate"));
    weights_form->addRow(m_tr.t(QStringLiteral("save:weightLoss")), m_weight_loss);
    weights_form->addRow(m_tr.t(QStringLiteral("save:lossRate")), m_loss_rate);
    content->addWidget(weights);

    // Made in the order they show, which is the order Tab takes.
    auto *details_form = new QFormLayout;
    // The first entry is "none" with an empty id, which is what details() stores when no bean is
    // chosen.
    m_bean = new QComboBox(this);
    m_bean->setObjectName(QStringLiteral("saveBean"));
    m_bean->addItem(m_tr.t(QStringLiteral("roaster:beans.none")), QString());
    for (const BeanChoice &bean : m_model.beans)
        m_bean->addItem(bean.label, bean.id);
    // findData() gives -1 for an id not among the choices, so an unknown or empty bean id selects
    // "none".
    m_bean->setCurrentIndex(std::max(0, m_bean->findData(m_model.bean_id)));
    details_form->addRow(m_tr.t(QStringLiteral("save:bean")), m_bean);
    m_level = new QComboBox(this);
    m_level->setObjectName(QStringLiteral("roastLevel"));
    // "none" carries empty data, so details() leaves the roast level unset.
    m_level->addItem(m_tr.t(QStringLiteral("save:level.none")), QString());
    for (const char *level : roast_levels)
        m_level->addItem(m_tr.t(QStringLiteral("save:level.") + QLatin1String(level)), QLatin1String(level));
    details_form->addRow(m_tr.t(QStringLiteral("save:roastLevel")), m_level);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("saveNotes"));
    m_notes->setPlaceholderText(m_tr.t(QStringLiteral("save:notesPlaceholder")));
    m_notes->setTabChangesFocus(true);  // Tab goes on to Save; notes need no tab characters
    // Room for two lines of text plus 16 pixels for the frame and margins.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + 16);
    details_form->addRow(m_tr.t(QStringLiteral("save:notes")), m_notes);
    content->addLayout(details_form);

    auto *buttons = new QHBoxLayout;
    m_discard = new QPushButton(m_tr.t(QStringLiteral("save:discard")), this);
    m_discard->setObjectName(QStringLiteral("discardButton"));
    m_save = new QPushButton(m_tr.t(QStringLiteral("save:save")), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // As the default button, Save answers Enter in any single-line field.
    m_save->setDefault(true);
    buttons->addWidget(m_discard);
    buttons->addStretch();
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // An unreadable weight makes details() return nothing after showing the error, so the handler
    // is not called and the dialog stays as it is.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (const auto entered = details())
            m_on_save(*entered);
    });
    connect(m_discard, &QPushButton::clicked, this, [this] { m_on_discard(); });
    // Runs once by hand: the fields got their text before textChanged was connected, so no signal
    // has filled the readout yet.
    update_weight_loss();
    keep_on_screen(*this);
}

QLabel *SaveDialog::value_label(const QString &text)
{
    return plain_label(text, this);
}

// Refuses every close request, whether from the window manager or a call to close().
void SaveDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

// Clearing busy re-enables the buttons but leaves Save's label as it is; showError() then sets it
// to Retry.
void SaveDialog::setBusy(bool busy)
{
    m_save->setEnabled(!busy);
    m_discard->setEnabled(!busy);
    if (busy)
        m_save->setText(m_tr.t(QStringLiteral("save:saving")));
}

void SaveDialog::showError(const QString &message)
{
    // The failure text comes into the translated message through its "error" placeholder.
    m_error->setText(m_tr.t(QStringLiteral("save:saveFailed"), {{QStringLiteral("error"), message}}));
    m_error->show();
    setBusy(false);
    m_save->setText(m_tr.t(QStringLiteral("save:retry")));
}

// Reads both weights first; anything else is only read once both are valid.
std::optional<SaveDetails> SaveDialog::details()
{
    // A weight left as it was shown keeps its exact grams: the shown text is rounded to three decimals.
    auto read = [this](QLineEdit *edit, const QString &default_text, std::optional<double> default_grams) {
        // Compared after trimming, so spaces added around an unchanged default still count as
        // unchanged.
        if (default_grams && edit->text().trimmed() == default_text)
            return ParsedWeight{true, default_grams};
        return parse_weight_field(edit->text(), m_model.weight_unit);
    };
    const ParsedWeight start = read(m_start_weight, m_start_default_text, m_model.start_weight);
    const ParsedWeight end = read(m_end_weight, m_end_default_text, m_model.end_weight);
    if (!start.valid || !end.valid) {
        m_error->setText(m_tr.t(QStringLiteral("save:invalidWeight")));
        m_error->show();
        (start.valid ? m_end_weight : m_start_weight)->setFocus();
        return std::nullopt;
    }
    SaveDetails details;
    const QString name = m_name->text().trimmed();
    details.name = (name.isEmpty() ? m_model.default_name : name).toStdString();
    details.charge_weight = start.grams;
    details.drop_weight = end.grams;
    if (const QString level = m_level->currentData().toString(); !level.isEmpty())
        details.roast_level = level.toStdString();
    if (const QString notes = m_notes->toPlainText().trimmed(); !notes.isEmpty())
        details.notes = notes.toStdString();
    // An empty id here means the "none" entry.
    details.bean_id = m_bean->currentData().toString().toStdString();
    return details;
}

// Runs on each keystroke in either weight field, parsing straight from the text without the
// exact-default rule of details().
void SaveDialog::update_weight_loss()
{
    const auto start = parse_weight_field(m_start_weight->text(), m_model.weight_unit);
    const auto end = parse_weight_field(m_end_weight->text(), m_model.weight_unit);
    // An unreadable or empty start weight is passed as 0 grams; whether an amount or percent comes
    // back is left to compute_weight_loss().
    const WeightLoss loss = compute_weight_loss(start.grams.value_or(0), end.grams);
    // The loss is turned back into the selected unit with two decimals and its unit label, or "-"
    // when there is none.
    m_weight_loss->setText(loss.amount ? QString::number(weight_in_unit(*loss.amount, m_model.weight_unit), 'f', 2) +
                                             QLatin1Char(' ') +
                                             weight_unit_label(m_model.weight_unit)
                                       : QStringLiteral("-"));
    m_loss_rate->setText(loss.percent ? QString::number(*loss.percent, 'f', 1) + QStringLiteral(" %")
                                      : QStringLiteral("-"));
}

}  // namespace quelvane::ui
