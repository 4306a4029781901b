/*
 * Shows one stored batch selected in the BatchStore: a header with back, save, background and
 * report actions, an editable form (name, ambient temperature, weights, notes, profile, product,
 * bean), read-only roast figures, the chart, and lower panels for events, data points and control
 * events. The store's changed signal drives showSession, which fills labels every time but refills
 * the editable fields only for a newly opened batch or when nothing is typed. Its detailChanged
 * signal drives refreshPanels, which rebuilds the chart area and the lower panels. The save
 * button's visibility is the unsaved-edits flag: refreshDirty sets it by comparing the entered
 * form with the stored session in the current units. Saving and report writing run as coroutines,
 * guarded against re-entry by m_saving and m_reporting and against widget deletion by QPointer.
 */
#include "screens/history/batch_detail.h"

#include "data/duration_text.h"
#include "data/screen_drafts.h"
#include "data/timestamps.h"
#include "roasting/overlay_curve.h"
#include "roasting/stored_curve.h"
#include "screens/history/batch_chart.h"
#include "screens/history/batch_columns.h"
#include "screens/history/batch_panels.h"
#include "screens/history/batch_report_export.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/background_curve_store.h"
#include "stores/bean_store.h"
#include "stores/batch_store.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "widgets/accessibility.h"
#include "widgets/bean_chooser.h"
#include "widgets/library_context.h"
#include "widgets/phase_palette.h"
#include "widgets/tab_order.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace quelvane::ui {
namespace {

using batch_panels::plain_label;

// Unlike list_date, this uses the default QLocale. An empty stamp shows "-", and text that is not
// a date shows as stored.
QString detail_date(const QString &stored)
{
    const QDateTime when = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!when.isValid())
        return stored.isEmpty() ? QStringLiteral("-") : stored;
    return QLocale().toString(when.toLocalTime(), QStringLiteral("MMM d, yyyy HH:mm"));
}

// Converts from Celsius to the display unit, then rounds to whole degrees, so 200.4 °C in Celsius
// shows as "200" followed by the unit label. A missing value shows "-".
QString temperature_text(std::optional<double> celsius, TemperatureUnit unit)
{
    if (!celsius)
        return QStringLiteral("-");
    return QString::number(std::lround(to_display_temperature(*celsius, unit))) +
           QString::fromUtf8(unit_label(unit).data());
}

// A narrow line edit, 140 px at most, used for the numeric fields next to their unit label.
QLineEdit *number_field(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setMaximumWidth(140);
    return field;
}

}  // namespace

// Builds the whole static layout once and wires the signals. It then calls showSession and
// refreshPanels, so a batch that is already selected appears without waiting for a store signal.
BatchDetail::BatchDetail(UiContext &context, BatchStore &store, QWidget *parent)
    : QWidget(parent), m_context(context), m_store(store)
{
    setObjectName(QStringLiteral("batchDetail"));
    const Translator &t = m_context.translator;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);

    // Header: back, title, then the saved note and the actions.
    auto *header = new QHBoxLayout;
    auto *back = new QPushButton(t.t(QStringLiteral("history:detail.back")), this);
    back->setObjectName(QStringLiteral("back"));
    // Goes back by clearing the store's selection; this widget does not hide itself.
    connect(back, &QPushButton::clicked, this, [this] { m_store.selectSession(std::nullopt); });
    m_title = plain_label(QString(), this);
    m_title->setObjectName(QStringLiteral("detailTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    m_saved = new QLabel(t.t(QStringLiteral("history:detail.saved")), this);
    m_saved->setObjectName(QStringLiteral("savedNote"));
    m_saved->setStyleSheet(QStringLiteral("color: #22c55e; font-weight: 600;"));
    m_saved->hide();
    m_save = new QPushButton(t.t(QStringLiteral("history:detail.saveChanges")), this);
    m_save->setObjectName(QStringLiteral("saveChanges"));
    m_save->hide();
    // The save coroutine's result is discarded; QCoro::connect ties the empty callback to this
    // widget as its context.
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(save(), this, [](bool) {}); });
    m_background = new QPushButton(t.t(QStringLiteral("history:detail.background")), this);
    m_background->setObjectName(QStringLiteral("background"));
    m_background->setCheckable(true);
    act_on_press(m_background, PressRole::Toggle);
    // Stays disabled until refreshBackground finds a loaded curve or an active background for this
    // batch.
    m_background->setEnabled(false);
    connect(m_background, &QPushButton::clicked, this, &BatchDetail::toggleBackground);
    // The background store may be absent; every use in this file checks for null first.
    if (m_context.background)
        connect(m_context.background, &BackgroundCurveStore::changed, this, &BatchDetail::refreshBackground);
    header->addWidget(back);
    header->addWidget(m_title, 1);
    header->addWidget(m_saved);
    header->addWidget(m_save);
    m_report = new QPushButton(t.t(QStringLiteral("report:button")), this);
    m_report->setObjectName(QStringLiteral("report"));
    connect(m_report, &QPushButton::clicked, this, [this] { QCoro::connect(writeReport(), this, [](bool) {}); });
    header->addWidget(m_background);
    header->addWidget(m_report);
    outer->addLayout(header);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("detailError"));
    m_error->setTextFormat(Qt::PlainText);  // carries the database's own message
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #ef4444;"));
    m_error->hide();
    outer->addWidget(m_error);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the fields inside, which it scrolls into view
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 8, 8);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Session info beside the chart.
    auto *top = new QHBoxLayout;
    auto *info = batch_panels::panel(t.t(QStringLiteral("history:detail.sessionInfo")), body);
    auto *info_form = new QFormLayout;
    m_name = new QLineEdit(info);
    m_name->setObjectName(QStringLiteral("name"));
    m_operator = plain_label(QString(), info);
    m_date = plain_label(QString(), info);
    m_roaster = plain_label(QString(), info);
    m_profile = new QComboBox(info);
    m_profile->setObjectName(QStringLiteral("profile"));
    m_product = new QComboBox(info);
    m_product->setObjectName(QStringLiteral("product"));
    m_bean = new BeanChooser(m_context, info);
    m_rating = plain_label(QString(), info);
    m_rating_label = new QLabel(t.t(QStringLiteral("history:detail.rating")), info);
    info_form->addRow(t.t(QStringLiteral("history:detail.name")), m_name);
    info_form->addRow(t.t(QStringLiteral("history:detail.operator")), m_operator);
    info_form->addRow(t.t(QStringLiteral("history:detail.date")), m_date);
    info_form->addRow(t.t(QStringLiteral("history:detail.roaster")), m_roaster);
    info_form->addRow(t.t(QStringLiteral("history:detail.profile")), m_profile);
    info_form->addRow(t.t(QStringLiteral("history:detail.product")), m_product);
    info_form->addRow(t.t(QStringLiteral("history:detail.bean")), m_bean);
    info_form->addRow(m_rating_label, m_rating);
    // batch_panels::panel is used here as though it always gives a QVBoxLayout, so the form is
    // nested under its title.
    static_cast<QVBoxLayout *>(info->layout())->addLayout(info_form);
    info->setMaximumWidth(360);
    top->addWidget(info);

    auto *chart_panel = batch_panels::panel(t.t(QStringLiteral("history:detail.chart")), body);
    // Holds the chart together with its placeholders ("loadingBox", "noChart"), which
    // refreshPanels removes and re-adds while the chart widget itself stays.
    m_chart_box = new QWidget(chart_panel);
    auto *chart_layout = new QVBoxLayout(m_chart_box);
    chart_layout->setContentsMargins(0, 0, 0, 0);
    m_chart = new BatchChart(t, m_chart_box);
    chart_layout->addWidget(m_chart);
    chart_panel->layout()->addWidget(m_chart_box);
    top->addWidget(chart_panel, 1);
    column->addLayout(top);

    // Roasting figures, weights and notes.
    auto *middle = new QHBoxLayout;
    auto *roasting = batch_panels::panel(t.t(QStringLiteral("history:detail.roasting")), body);
    auto *roasting_form = new QFormLayout;
    m_roasting_time = plain_label(QString(), roasting);
    m_ambient = number_field(roasting);
    m_ambient->setObjectName(QStringLiteral("ambient"));
    m_ambient_unit = new QLabel(roasting);
    // A row with its unit: the form's label is no buddy of the field, so the field carries the name.
    m_ambient->setAccessibleName(t.t(QStringLiteral("history:detail.ambientTemp")));
    auto *ambient_row = new QHBoxLayout;
    ambient_row->addWidget(m_ambient);
    ambient_row->addWidget(m_ambient_unit);
    ambient_row->addStretch(1);
    m_charge_temp = plain_label(QString(), roasting);
    m_charge_temp->setObjectName(QStringLiteral("chargeTemp"));
    m_drop_temp = plain_label(QString(), roasting);
    m_first_crack = plain_label(QString(), roasting);
    m_second_crack = plain_label(QString(), roasting);
    m_dev_time = plain_label(QString(), roasting);
    m_dev_ratio = plain_label(QString(), roasting);
    roasting_form->addRow(t.t(QStringLiteral("history:detail.roastingTime")), m_roasting_time);
    roasting_form->addRow(t.t(QStringLiteral("history:detail.ambientTemp")), ambient_row);
    roasting_form->addRow(t.t(QStringLiteral("history:detail.chargeTemp")), m_charge_temp);
    roasting_form->addRow(t.t(QStringLiteral("history:detail.dropTemp")), m_drop_temp);
    roasting_form->addRow(t.t(QStringLiteral("history:detail.firstCrack")), m_first_crack);
    roasting_form->addRow(t.t(QStringLiteral("history:detail.secondCrack")), m_second_crack);
    roasting_form->addRow(t.t(QStringLiteral("history:detail.devTime")), m_dev_time);
    roasting_form->addRow(t.t(QStringLiteral("history:detail.devRatio")), m_dev_ratio);
    static_cast<QVBoxLayout *>(roasting->layout())->addLayout(roasting_form);
    middle->addWidget(roasting, 1);

    auto *weight = batch_panels::panel(t.t(QStringLiteral("history:detail.weight")), body);
    auto *weight_form = new QFormLayout;
    m_start_weight = number_field(weight);
    m_start_weight->setObjectName(QStringLiteral("startWeight"));
    m_end_weight = number_field(weight);
    m_end_weight->setObjectName(QStringLiteral("endWeight"));
    m_start_unit = new QLabel(weight);
    m_end_unit = new QLabel(weight);
    m_start_weight->setAccessibleName(t.t(QStringLiteral("history:detail.startWeight")));
    m_end_weight->setAccessibleName(t.t(QStringLiteral("history:detail.endWeight")));
    auto *start_row = new QHBoxLayout;
    start_row->addWidget(m_start_weight);
    start_row->addWidget(m_start_unit);
    start_row->addStretch(1);
    auto *end_row = new QHBoxLayout;
    end_row->addWidget(m_end_weight);
    end_row->addWidget(m_end_unit);
    end_row->addStretch(1);
    m_weight_loss = plain_label(QString(), weight);
    m_weight_loss->setObjectName(QStringLiteral("weightLoss"));
    m_loss_rate = plain_label(QString(), weight);
    m_loss_rate->setObjectName(QStringLiteral("lossRate"));
    weight_form->addRow(t.t(QStringLiteral("history:detail.startWeight")), start_row);
    weight_form->addRow(t.t(QStringLiteral("history:detail.endWeight")), end_row);
    weight_form->addRow(t.t(QStringLiteral("history:detail.weightLoss")), m_weight_loss);
    weight_form->addRow(t.t(QStringLiteral("history:detail.lossRate")), m_loss_rate);
    static_cast<QVBoxLayout *>(weight->layout())->addLayout(weight_form);
    middle->addWidget(weight, 1);

    auto *notes = batch_panels::panel(t.t(QStringLiteral("history:detail.notes")), body);
    m_notes = new QPlainTextEdit(notes);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setPlaceholderText(t.t(QStringLiteral("history:detail.notes")));
    m_notes->setAccessibleName(t.t(QStringLiteral("history:detail.notes")));
    m_notes->setTabChangesFocus(true);  // Tab moves on; notes need no tab characters
    // Three text lines tall plus 16 px of frame and padding.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 16);
    notes->layout()->addWidget(m_notes);
    middle->addWidget(notes, 1);
    column->addLayout(middle);

    // Container for the events, data and control panels; refreshPanels empties and refills it on
    // every detail change.
    m_lower = new QWidget(body);
    m_lower_layout = new QVBoxLayout(m_lower);
    m_lower_layout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_lower);
    column->addStretch(1);

    // Every editable field re-checks the unsaved state. The two weight fields also recompute the
    // loss labels.
    for (QLineEdit *field : {m_name, m_ambient, m_start_weight, m_end_weight})
        connect(field, &QLineEdit::textChanged, this, &BatchDetail::refreshDirty);
    connect(m_start_weight, &QLineEdit::textChanged, this, &BatchDetail::refreshWeights);
    connect(m_end_weight, &QLineEdit::textChanged, this, &BatchDetail::refreshWeights);
    connect(m_notes, &QPlainTextEdit::textChanged, this, &BatchDetail::refreshDirty);
    // fillChoices blocks these combo boxes' signals while refilling them, so only choices made by
    // the user reach refreshDirty.
    connect(m_profile, &QComboBox::currentIndexChanged, this, &BatchDetail::refreshDirty);
    connect(m_product, &QComboBox::currentIndexChanged, this, &BatchDetail::refreshDirty);
    connect(m_bean, &QComboBox::currentIndexChanged, this, &BatchDetail::refreshDirty);

    // The "saved" note disappears 2 s after each successful save.
    m_saved_timer.setSingleShot(true);
    m_saved_timer.setInterval(2000);
    connect(&m_saved_timer, &QTimer::timeout, m_saved, &QLabel::hide);

    // Store signals: detailChanged for the curve and panels, changed for the session fields.
    connect(&m_store, &BatchStore::detailChanged, this, &BatchDetail::refreshPanels);
    connect(&m_store, &BatchStore::changed, this, &BatchDetail::showSession);
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, &BatchDetail::applySettings);
    if (m_context.chart)
        connect(m_context.chart, &ChartSettingsStore::changed, this, [this] { m_chart->setLook(look()); });
    showSession();
    refreshPanels();
}

// Both unit getters read the current general settings on every call. m_form_weight_unit and
// m_form_temperature_unit remember the units the fields were actually filled in.
WeightUnit BatchDetail::weightUnit() const
{
    return weight_unit_from_setting(m_context.settings.settings().weightUnit);
}

TemperatureUnit BatchDetail::temperatureUnit() const
{
    return temperature_unit_from_string(m_context.settings.settings().temperatureUnit.toStdString());
}

// Built fresh on every call. Without a chart settings store it keeps ChartLook's default settings,
// while the unit, theme and phase colours always follow the general settings.
ChartLook BatchDetail::look() const
{
    ChartLook look;
    if (m_context.chart)
        look.settings = m_context.chart->settings();
    look.unit = temperatureUnit();
    look.dark = !is_light_theme(m_context.settings.settings().themeMode);
    look.phase_colours = phase_palette(m_context.settings.settings());
    return look;
}

// Clearing m_shown_id makes showSession treat the batch as newly opened. It refills the product
// choice from the new list, and it also refills the typed fields from the stored values and clears
// any save error.
void BatchDetail::setProducts(QList<NamedChoice> products)
{
    m_products = std::move(products);
    m_shown_id.clear();
    showSession();
}

// Signals stay blocked throughout, so a refill never marks the form dirty. Item 0, "-", carries
// empty data and means no link. When the stored id is missing, empty or not found, the selection
// falls back to index 0.
void BatchDetail::fillChoices(QComboBox *box, const QList<NamedChoice> &choices, const std::optional<QString> &stored_id,
                              const std::optional<QString> &stored_name)
{
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(QStringLiteral("-"), QString());
    bool listed = false;
    for (const NamedChoice &choice : choices) {
        box->addItem(choice.label(), choice.id);
        // `listed` stays false when `stored_id` is unset, since an empty optional equals no id.
        listed = listed || choice.id == stored_id;
    }
    // A linked entry the list no longer holds (offline, or deleted since) stays choosable under its stored name.
    if (stored_id && !stored_id->isEmpty() && !listed)
        box->addItem(stored_name.value_or(*stored_id), *stored_id);
    box->setCurrentIndex(std::max(0, box->findData(stored_id.value_or(QString()))));
}

// With no selection it only forgets the shown id, so the next selected batch counts as new even if
// it is the same one. Otherwise every read-only label is rewritten on each call, while the
// editable fields follow the conditions below.
void BatchDetail::showSession()
{
    const auto &selected = m_store.selectedSession();
    if (!selected) {
        m_shown_id.clear();
        return;
    }
    const RoastSession &s = *selected;
    const TemperatureUnit unit = temperatureUnit();
    // The title uses the name when there is one, otherwise the start date.
    m_title->setText(s.name && !s.name->isEmpty() ? *s.name : detail_date(s.startTime));
    m_operator->setText(s.operatorName.value_or(QStringLiteral("-")));
    m_date->setText(detail_date(s.startTime));
    // Falls back from the roaster name to the model to the id, and shows "-" when the result is
    // empty.
    const QString roaster = s.roasterName.value_or(s.roasterModel.value_or(s.roasterId));
    m_roaster->setText(roaster.isEmpty() ? QStringLiteral("-") : roaster);
    // The whole rating row, label included, is hidden for an unrated batch.
    m_rating->setVisible(s.rating.has_value());
    m_rating_label->setVisible(s.rating.has_value());
    if (s.rating)
        m_rating->setText(batch_panels::rating_stars(*s.rating));
    m_roasting_time->setText(duration_text(s.roastingTime));
    m_charge_temp->setText(temperature_text(s.chargeTemp, unit));
    m_drop_temp->setText(temperature_text(s.dropTemp, unit));
    // Shows "time / temperature" when either value is known, with each missing half formatted by
    // its own helper.
    m_first_crack->setText(s.firstCrackTime || s.firstCrackTemp
                               ? duration_text(s.firstCrackTime) + QStringLiteral(" / ") + temperature_text(s.firstCrackTemp, unit)
                               : QStringLiteral("-"));
    m_second_crack->setText(duration_text(s.secondCrackTime));
    m_dev_time->setText(duration_text(s.developmentTime));
    // One decimal in the C locale, for example 21.46 gives "21.5%".
    m_dev_ratio->setText(s.developmentRatio ? QLocale::c().toString(*s.developmentRatio, 'f', 1) + QLatin1Char('%')
                                            : QStringLiteral("-"));
    m_ambient_unit->setText(QString::fromUtf8(unit_label(unit).data()));
    m_start_unit->setText(weight_unit_label(weightUnit()));
    m_end_unit->setText(weight_unit_label(weightUnit()));
    // The unit labels are separate widgets, so each field carries its unit as its accessible
    // description.
    m_ambient->setAccessibleDescription(m_ambient_unit->text());
    m_start_weight->setAccessibleDescription(m_start_unit->text());
    m_end_weight->setAccessibleDescription(m_end_unit->text());

    // The editable fields follow the stored values only when another batch opens or nothing has been
    // typed: a save, a reload or a settings change must not overwrite what is being typed. (The
    // button's own flag, not its visibility: the view may be off screen, behind another page.)
    if (m_shown_id != s.id || m_save->isHidden()) {
        // A save error is cleared only when a different batch opens, so a failed save's message
        // survives a reload of the same batch.
        if (m_shown_id != s.id)
            m_save_error.clear();
        m_shown_id = s.id;
        // fillFields records the units used here, which applySettings later converts from.
        fillFields(form_of(s, weightUnit(), unit));
        fillChoices(m_profile, m_store.profileChoices(), s.profileId, s.profileName);
        fillChoices(m_product, m_products, s.productId, s.productName);
        m_bean->setBeanId(s.beanId, s.beanName.value_or(QString()));
        // Remembers whether the product choice came from a fully read row; the else branch below
        // refills it once the row arrives.
        m_product_filled = m_store.detailRowRead();
        // Drawn again (a new language) while this batch had edits: they come back as they were typed.
        if (m_context.drafts && m_context.drafts->batch && m_context.drafts->batch->batch_id == s.id) {
            // The draft is consumed here and reset, so later refills of this batch do not bring it
            // back.
            applyDraft(m_context.drafts->batch->form);
            m_context.drafts->batch.reset();
        }
    } else if (!m_product_filled && m_store.detailRowRead()) {
        // Typed while the batch was still being read: its product link (which the list lacks) has
        // just come in, and the choice must show it, or a save would unlink the product.
        fillChoices(m_product, m_products, s.productId, s.productName);
        m_product_filled = true;
    }
    // Always run, since stored values, units or errors may have changed even when the fields were
    // kept.
    refreshError();
    refreshWeights();
    refreshDirty();
}

// Stores a draft only when a batch is shown, it has unsaved edits (the save button is visible) and
// no save is in flight, so a save's own pending state is never kept as a draft.
void BatchDetail::keepDraft()
{
    if (m_context.drafts && !m_shown_id.isEmpty() && !m_save->isHidden() && !m_saving)
        m_context.drafts->batch = ScreenDrafts::BatchDraft{m_shown_id, enteredForm()};
}

// Fields come from fillFields. A combo box is changed only when the draft's id is one of its
// items; a draft with no id finds the "-" item, so it selects "-".
void BatchDetail::applyDraft(const BatchForm &form)
{
    fillFields(form);
    const auto choose = [](QComboBox *box, const std::optional<QString> &id) {
        if (const int index = box->findData(id.value_or(QString())); index >= 0)
            box->setCurrentIndex(index);
    };
    choose(m_profile, form.profileId);
    choose(m_product, form.productId);
    m_bean->setBeanId(form.beanId);
}

// Blocks the five text widgets' signals so that filling them does not run refreshDirty or
// refreshWeights mid-way. showSession runs both afterwards.
void BatchDetail::fillFields(const BatchForm &form)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_ambient, m_start_weight, m_end_weight, m_notes})
        w->blockSignals(true);
    m_name->setText(form.name);
    m_ambient->setText(form.ambientTemp);
    m_start_weight->setText(form.startWeight);
    m_end_weight->setText(form.endWeight);
    m_notes->setPlainText(form.notes);
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_ambient, m_start_weight, m_end_weight, m_notes})
        w->blockSignals(false);
    m_form_weight_unit = weightUnit();
    m_form_temperature_unit = temperatureUnit();
}

// When a unit setting changes while a batch is shown, the entered text is converted from the units
// it was typed in to the new ones, so typed values keep their meaning. showSession then relabels
// everything, and it refills from the stored values if nothing was typed.
void BatchDetail::applySettings()
{
    const auto &selected = m_store.selectedSession();
    if (selected && m_shown_id == selected->id &&
        (weightUnit() != m_form_weight_unit || temperatureUnit() != m_form_temperature_unit)) {
        const BatchForm form = form_in_units(enteredForm(), *selected, m_form_weight_unit, m_form_temperature_unit,
                                             weightUnit(), temperatureUnit());
        // Only the three fields with a unit change; the name and notes keep their text and cursor.
        for (const auto &[field, text] : {std::pair{m_start_weight, form.startWeight},
                                          std::pair{m_end_weight, form.endWeight}, std::pair{m_ambient, form.ambientTemp}}) {
            const QSignalBlocker quiet(field);
            field->setText(text);
        }
        m_form_weight_unit = weightUnit();
        m_form_temperature_unit = temperatureUnit();
    }
    showSession();
    refreshPanels();
}

// Rebuilds the chart area and the lower panels from the store's current detail. It calls
// showSession first because the product link arrives with the detail read. While loading it shows
// placeholders; an empty curve gets a "no chart data" note; the tab order is refreshed after every
// panel has been added.
void BatchDetail::refreshPanels()
{
    const Translator &t = m_context.translator;
    // Takes every item out of the lower layout. Widgets are released with deleteLater rather than
    // deleted at once, and the layout items themselves are deleted.
    while (QLayoutItem *item = m_lower_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto &selected = m_store.selectedSession();
    if (!selected)
        return;
    // The product fields come with the curve read: show them once it is in.
    showSession();
    const bool loading = m_store.isDetailLoading();
    BatchCurve curve;
    curve.points = m_store.sessionDataPoints();
    curve.controlEvents = m_store.sessionControlEvents();
    curve.events = m_store.sessionEvents();
    curve.phases = m_store.sessionPhases();
    const TemperatureUnit unit = temperatureUnit();

    // Old placeholders are found by object name. deleteLater means they disappear on the next
    // event loop pass, after the replacements added below.
    for (QObject *child : m_chart_box->children())
        if (child->objectName() == QLatin1String("loadingBox") || child->objectName() == QLatin1String("noChart"))
            child->deleteLater();
    // The background button depends on loading state and on the points, so it is refreshed before
    // the early return for the loading state.
    refreshBackground();
    // Loading: one 300 px box in place of the chart and three 120 px boxes for the lower panels,
    // with no tab-order update.
    if (loading) {
        m_chart->hide();
        m_chart_box->layout()->addWidget(batch_panels::loading_box(300, m_chart_box));
        for (int i = 0; i < 3; ++i)
            m_lower_layout->addWidget(batch_panels::loading_box(120, m_lower));
        return;
    }
    if (curve.points.empty()) {
        m_chart->hide();
        auto *empty = new QLabel(t.t(QStringLiteral("history:detail.noChartData")), m_chart_box);
        empty->setObjectName(QStringLiteral("noChart"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(300);
        empty->setStyleSheet(QStringLiteral("border: 2px dashed rgba(128,128,128,0.5); border-radius: 8px;"));
        m_chart_box->layout()->addWidget(empty);
    } else {
        m_chart->show();
        // Without a roasting store the chart uses default RoastingSettings for its smoothing.
        const RoastingSettings settings = m_context.roasting ? m_context.roasting->roasting_settings() : RoastingSettings{};
        m_chart->showBatch(curve, look(), settings);
    }

    // A null result means there are neither events nor phases, so no row is added.
    if (QWidget *row = batch_panels::events_and_phases(curve, unit, t, phase_palette(m_context.settings.settings()), m_lower))
        m_lower_layout->addWidget(row);
    if (!curve.points.empty()) {
        auto *data = batch_panels::panel(t.t(QStringLiteral("history:detail.detailData")), m_lower);
        data->layout()->addWidget(batch_panels::data_table(curve.points, t, data));
        m_lower_layout->addWidget(data);
    }
    if (!curve.controlEvents.empty()) {
        auto *controls = batch_panels::panel(t.t(QStringLiteral("history:detail.controlEvents")), m_lower);
        controls->layout()->addWidget(batch_panels::control_table(curve, unit, t, controls));
        m_lower_layout->addWidget(controls);
    }
    // Runs last so that Tab follows the panels just added.
    follow_layout_in_tab_order(this);
}

// A save error takes precedence over a load error, and a load error shows only while a batch is
// selected.
void BatchDetail::refreshError()
{
    QString text = m_save_error;
    if (text.isEmpty() && m_store.selectedSession() && m_store.detailError())
        text = m_context.translator.t(QStringLiteral("history:detail.loadFailed"),
                                      {{QStringLiteral("error"), *m_store.detailError()}});
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Checked when the background store holds this batch's curve, compared by id. Enabled only with a
// background store and the detail read, and then either to remove a curve already shown or to load
// one that has points.
void BatchDetail::refreshBackground()
{
    const auto &selected = m_store.selectedSession();
    const bool shown = selected && m_context.background && m_context.background->curve() &&
                       m_context.background->curve()->id == selected->id.toStdString();
    m_background->setChecked(shown);
    m_background->setEnabled(m_context.background != nullptr && !m_store.isDetailLoading() &&
                             (shown || !m_store.sessionDataPoints().empty()));
}

// Acts as a toggle: it removes the background when it is this batch, and otherwise builds an
// overlay source from the stored detail and loads it.
void BatchDetail::toggleBackground()
{
    const auto &selected = m_store.selectedSession();
    if (!selected || !m_context.background)
        return;
    const RoastSession &s = *selected;
    BackgroundCurveStore &background = *m_context.background;
    if (background.curve() && background.curve()->id == s.id.toStdString()) {
        background.removeCurve();
        return;
    }
    StoredBatchOverlaySource source;
    source.id = s.id.toStdString();
    // An unnamed batch is called "Batch " plus the first 8 characters of its id.
    source.name = (s.name && !s.name->isEmpty() ? *s.name : QStringLiteral("Batch ") + s.id.left(8)).toStdString();
    source.dataPoints = stored_points(m_store.sessionDataPoints());
    source.controlEvents = stored_control_events(m_store.sessionControlEvents());
    // If a type occurs more than once, the last event of that type in the list wins, since each
    // match overwrites the earlier time.
    for (const BatchEvent &event : m_store.sessionEvents()) {
        if (event.eventType == QLatin1String("charge"))
            source.chargeEventTime = event.time;
        else if (event.eventType == QLatin1String("fc_start"))
            source.firstCrackEventTime = event.time;
        else if (event.eventType == QLatin1String("drop"))
            source.dropEventTime = event.time;
    }
    source.firstCrackTemp = s.firstCrackTemp;
    source.dropTemp = s.dropTemp;
    source.roastingTime = s.roastingTime;
    source.chargeWeight = s.chargeWeight;
    source.importedAt = now_text({}).toStdString();
    // Nothing is loaded when the conversion yields no curve; the button's checked state then
    // follows the next store change.
    if (auto curve = overlay_from_stored_batch(source))
        background.loadCurve(std::move(*curve));
}

// Reads the form as typed. The "-" item's empty data leaves profileId and productId unset, which
// is how "no link" is expressed.
BatchForm BatchDetail::enteredForm() const
{
    BatchForm form;
    form.name = m_name->text();
    form.startWeight = m_start_weight->text();
    form.endWeight = m_end_weight->text();
    form.ambientTemp = m_ambient->text();
    form.notes = m_notes->toPlainText();
    const QString profile = m_profile->currentData().toString();
    const QString product = m_product->currentData().toString();
    if (!profile.isEmpty())
        form.profileId = profile;
    if (!product.isEmpty())
        form.productId = product;
    form.beanId = m_bean->beanId();
    return form;
}

// Compares the typed form with the stored session in the current units. The button also stays
// visible during a save, so keepDraft and showSession still see pending edits.
void BatchDetail::refreshDirty()
{
    const auto &selected = m_store.selectedSession();
    const bool dirty = selected && enteredForm() != form_of(*selected, weightUnit(), temperatureUnit());
    m_save->setVisible(dirty || m_saving);
}

// Both weights must parse and be positive. For example, 250 and 212 give a loss of "38.00" with
// the unit label and a rate of 38 / 250 × 100 = "15.2%". An end weight above the start weight
// shows a negative loss.
void BatchDetail::refreshWeights()
{
    const WeightUnit unit = weightUnit();
    const auto start = parse_number(m_start_weight->text());
    const auto end = parse_number(m_end_weight->text());
    if (start && end && *start > 0 && *end > 0) {
        m_weight_loss->setText(QLocale::c().toString(*start - *end, 'f', 2) + QLatin1Char(' ') + weight_unit_label(unit));
        m_loss_rate->setText(QLocale::c().toString((*start - *end) / *start * 100, 'f', 1) + QLatin1Char('%'));
    } else {
        m_weight_loss->setText(QStringLiteral("-"));
        m_loss_rate->setText(QStringLiteral("-"));
    }
}

// Does nothing without a selection or while a report is already being written. The session is
// copied because the selection can change during the await. When m_choose_report_file is set, it
// replaces the file dialog; an empty path means cancelled.
QCoro::Task<bool> BatchDetail::writeReport()
{
    const auto &selected = m_store.selectedSession();
    if (!selected || m_reporting)
        co_return false;
    const RoastSession session = *selected;
    const Translator &t = m_context.translator;
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(report_file_name(session));
    const QString path = m_choose_report_file ? m_choose_report_file(suggested) : [&] {
        QFileDialog dialog(this, t.t(QString::fromUtf8("report:chooseFile")), suggested, t.t(QString::fromUtf8("report:pdfFilter")));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromUtf8("pdf"));  // the overwrite question then asks about the real name
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                       : QString();
    }();
    if (path.isEmpty())
        co_return false;
    // After the await the widget may be gone; `self` is checked before any member is touched.
    QPointer self(this);
    m_reporting = true;
    m_report->setEnabled(false);
    // writeOne yields an error text on failure and nothing on success; either way the outcome is
    // reported as a toast.
    const BatchReportExporter exporter(m_context.backend, t, report_options_of(m_context));
    const auto failure = co_await exporter.writeOne(session.id, path);
    if (!self)
        co_return false;
    m_reporting = false;
    m_report->setEnabled(true);
    if (failure) {
        m_context.toasts.toast(t.t(QString::fromUtf8("report:failed"), {{QString::fromUtf8("error"), *failure}}),
                               QString::fromUtf8("error"));
        co_return false;
    }
    m_context.toasts.toast(t.t(QString::fromUtf8("report:saved"), {{QString::fromUtf8("file"), QDir::toNativeSeparators(path)}}),
                           QString::fromUtf8("success"));
    co_return true;
}

// Refuses while a save is running or before the batch's own row is read. It sends the converted
// form with the bean library as choices, and keeps the typed values on failure. On success it
// drops the shown id, so the fields refill from the stored values and the button hides, then shows
// the note and emits saved.
QCoro::Task<bool> BatchDetail::save()
{
    const auto &selected = m_store.selectedSession();
    if (!selected || m_saving)
        co_return false;
    const Translator &t = m_context.translator;
    // Until the batch's own row is read its product link is unknown here; saving would clear it.
    if (!m_store.detailRowRead()) {
        m_save_error = t.t(QStringLiteral("history:detail.notRead"));
        refreshError();
        co_return false;
    }
    QPointer self(this);
    // The bean list starts empty and is filled from the library below, with an empty third member
    // for each bean.
    BatchChoices choices{m_products, m_store.profileChoices(), {}};
    for (const Bean &bean : m_context.library->beans.beans())
        choices.beans.push_back({bean.id, bean.name, {}});
    BatchUpdate update = batch_update(*selected, enteredForm(), weightUnit(), temperatureUnit(), choices, now_text({}));
    m_saving = true;
    // The button shows "..." and is disabled while the save runs; refreshDirty keeps it visible
    // because m_saving is set.
    m_save->setText(QString::fromUtf8("..."));
    m_save->setEnabled(false);
    auto stored = co_await m_store.saveSession(std::move(update));
    if (!self)
        co_return false;
    m_saving = false;
    m_save->setText(t.t(QString::fromUtf8("history:detail.saveChanges")));
    m_save->setEnabled(true);
    if (!stored.ok()) {
        // The entered values stay, so the roaster can try again.
        const BatchSaveError &error = stored.error();
        // A batch deleted elsewhere gets its own message; any other failure shows the store's
        // message text.
        m_save_error = error.kind == BatchSaveError::Kind::Gone
                           ? t.t(QStringLiteral("history:detail.deletedMeanwhile"))
                           : t.t(QStringLiteral("history:detail.saveFailed"), {{QStringLiteral("error"), error.message}});
        refreshError();
        refreshDirty();
        co_return false;
    }
    m_save_error.clear();
    // Cleared so that showSession refills the fields even though the save button is still visible
    // at this point.
    m_shown_id.clear();
    showSession();
    m_saved->show();
    m_saved_timer.start();
    Q_EMIT saved();
    co_return true;
}

}  // namespace quelvane::ui
