/*
 * Edits an open profile's details in place on a Profile draft held by reference, emitting edited
 * after each change. reload copies the draft into the widgets. Line edits write back only when
 * editing finishes or when commitFields is called. Each commit compares the field's text with the
 * draft value formatted the same way, so an untouched field changes nothing and emits nothing. The
 * draft keeps weights in kg, and the fields show them in the settings' unit. The reference roast
 * is picked from this profile's stored roasts, which are loaded from the library database
 * asynchronously.
 */
#include "screens/profiles/profile_details_tab.h"

#include "data/library_database.h"
#include "data/row_fields.h"
#include "screens/profiles/profile_create_dialog.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "widgets/bean_chooser.h"
#include "widgets/widget_helpers.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

// Keeps the first 19 characters of the start time, which is the date and time to the second
// without any fraction or zone. It then turns 'T' into '_' and each ':' into '.' and prefixes
// "Roast_".
QString roast_label(const QString &start_time)
{
    QString stamp = start_time.left(19);
    stamp.replace(QLatin1Char('T'), QLatin1Char('_')).replace(QLatin1Char(':'), QLatin1Char('.'));
    return QStringLiteral("Roast_") + stamp;
}

namespace {

/// Calls `commit` when the field is left or Enter is pressed.
void on_commit(QLineEdit *field, QObject *context, std::function<void()> commit)
{
    // The connection ends when `context` is destroyed.
    QObject::connect(field, &QLineEdit::editingFinished, context, std::move(commit));
}

std::optional<double> number_in(const QLineEdit *field)
{
    bool ok = false;
    // Trimmed, then parsed in the default locale. Empty or unparseable text gives nullopt, which
    // the commits store as no value.
    const double value = QLocale().toDouble(field->text().trimmed(), &ok);
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

ProfileDetailsTab::ProfileDetailsTab(UiContext &context, Profile &draft, QWidget *parent)
    : QWidget(parent), m_context(context), m_draft(draft)
{
    const Translator &tr = m_context.translator;
    const QString unit = m_context.settings.settings().weightUnit;
    auto *form = new QFormLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("detailsName"));
    form->addRow(tr.t(QStringLiteral("profiles:details.name")), m_name);
    m_product = new QComboBox(this);
    m_product->setObjectName(QStringLiteral("detailsProduct"));
    form->addRow(tr.t(QStringLiteral("profiles:create.product")), m_product);
    if (m_context.library) {
        m_bean = new BeanChooser(m_context, this);
        m_bean->setObjectName(QStringLiteral("detailsBean"));
        form->addRow(tr.t(QStringLiteral("profiles:create.bean")), m_bean);
    }
    m_description = new QPlainTextEdit(this);
    m_description->setFixedHeight(64);
    m_description->setTabChangesFocus(true);  // Tab moves on; a description needs no tab characters
    form->addRow(tr.t(QStringLiteral("profiles:create.description")), m_description);
    m_start_weight = new QLineEdit(this);
    m_start_weight->setValidator(new QDoubleValidator(0, 100000, 2, m_start_weight));
    form->addRow(tr.t(QStringLiteral("profiles:create.startWeight"), {{QStringLiteral("unit"), unit}}), m_start_weight);
    m_loss = new QLineEdit(this);
    m_loss->setValidator(new QDoubleValidator(0, 100, 1, m_loss));
    form->addRow(tr.t(QStringLiteral("profiles:create.expectedWeightLoss")), m_loss);
    m_end_weight = new QLineEdit(this);
    m_end_weight->setValidator(new QDoubleValidator(0, 100000, 2, m_end_weight));
    form->addRow(tr.t(QStringLiteral("profiles:create.endWeight"), {{QStringLiteral("unit"), unit}}), m_end_weight);
    m_roaster = new QComboBox(this);
    m_roaster->setObjectName(QStringLiteral("detailsRoaster"));
    form->addRow(tr.t(QStringLiteral("profiles:create.roaster")), m_roaster);

    m_reference = plain_label(QString(), this, "referenceRoast");
    form->addRow(tr.t(QStringLiteral("profiles:details.referenceRoast")), m_reference);
    m_batches = new QListWidget(this);
    m_batches->setObjectName(QStringLiteral("referenceChoices"));
    m_batches->setMaximumHeight(110);
    // The roasts to pick the reference from; the form's label sits on the row above.
    m_batches->setAccessibleName(tr.t(QStringLiteral("profiles:details.referenceRoast")));
    form->addRow(QString(), m_batches);
    auto *reference_buttons = new QHBoxLayout;
    m_use_reference = new QPushButton(tr.t(QStringLiteral("profiles:details.useAsReference")), this);
    m_use_reference->setEnabled(false);
    auto *revert = new QPushButton(tr.t(QStringLiteral("profiles:details.revert")), this);
    reference_buttons->addWidget(m_use_reference);
    reference_buttons->addWidget(revert);
    reference_buttons->addStretch(1);
    form->addRow(QString(), reference_buttons);

    auto *drum = new QHBoxLayout;
    m_drum_unit = plain_label(QString(), this, "drumUnit");
    m_to_rpm = new QPushButton(tr.t(QStringLiteral("profiles:details.toRpm")), this);
    m_to_hz = new QPushButton(tr.t(QStringLiteral("profiles:details.toHz")), this);
    drum->addWidget(m_drum_unit);
    drum->addWidget(m_to_rpm);
    drum->addWidget(m_to_hz);
    drum->addStretch(1);
    form->addRow(tr.t(QStringLiteral("profiles:details.drumUnit")), drum);

    on_commit(m_name, this, [this] { commit_name(); });
    // The description writes to the draft on every keystroke, unlike the line edits. reload blocks
    // this signal while it fills the box, so loading does not count as an edit.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        m_draft.description = m_description->toPlainText();
        Q_EMIT edited();
    });
    on_commit(m_start_weight, this, [this] { commit_start_weight(); });
    on_commit(m_loss, this, [this] { commit_loss(); });
    on_commit(m_end_weight, this, [this] { commit_end_weight(); });
    if (m_bean)
        connect(m_bean, &BeanChooser::beanChosen, this, [this](const QString &id) {
            // An empty id from the chooser clears the bean.
            m_draft.beanId = id.isEmpty() ? std::nullopt : std::optional(id);
            Q_EMIT edited();
        });
    connect(m_product, &QComboBox::activated, this, [this] {
        const QString id = m_product->currentData().toString();
        if (id.isEmpty()) {
            m_draft.productId.reset();
            m_draft.productName.reset();
        } else if (id != m_draft.productId.value_or(QString())) {
            for (const Product &product : m_products) {
                if (product.id == id) {
                    m_draft.productId = product.id;
                    m_draft.productName = product.name;
                }
            }
        }
        Q_EMIT edited();
    });
    if (m_context.profileSync) {
        // Products may arrive after reload; fill_products rebuilds the list and keeps the draft's
        // selection.
        QCoro::connect(m_context.profileSync->products(), this, [this](const QList<Product> &products) {
            m_products = products;
            fill_products();
        });
    }
    connect(m_roaster, &QComboBox::activated, this, [this] {
        const QString id = m_roaster->currentData().toString();
        m_draft.roasterId = id.isEmpty() ? std::nullopt : std::optional(id);
        Q_EMIT edited();
    });
    // Enabled only while a roast row is selected; clearing the list gives row -1 and disables it.
    connect(m_batches, &QListWidget::currentRowChanged, this, [this](int row) { m_use_reference->setEnabled(row >= 0); });
    connect(m_use_reference, &QPushButton::clicked, this, [this] {
        if (const QListWidgetItem *item = m_batches->currentItem()) {
            m_draft.referenceRoastId = item->data(Qt::UserRole).toString();
            show_reference();
            Q_EMIT edited();
        }
    });
    connect(revert, &QPushButton::clicked, this, [this] {
        // Clearing the reference makes show_reference fall back to the "no reference" text.
        m_draft.referenceRoastId.reset();
        show_reference();
        Q_EMIT edited();
    });
    // Only the unit changes: stored drum-speed setpoints are not converted by a guessed factor.
    connect(m_to_rpm, &QPushButton::clicked, this, [this] {
        m_draft.useRpm = true;
        // reload, rather than only a new label, so the two unit buttons swap their enabled states.
        reload();
        Q_EMIT edited();
    });
    connect(m_to_hz, &QPushButton::clicked, this, [this] {
        m_draft.useRpm = false;
        reload();
        Q_EMIT edited();
    });
}

void ProfileDetailsTab::reload()
{
    // setText does not emit editingFinished, so filling the fields commits nothing.
    m_name->setText(m_draft.name);
    {
        // The blocker is scoped to this block so it releases once the text is set.
        const QSignalBlocker quiet(m_description);
        m_description->setPlainText(m_draft.description);
    }
    show_weights();
    fill_products();
    if (m_bean)
        m_bean->setBeanId(m_draft.beanId.value_or(QString()));
    // The roaster chooser is rebuilt from the draft each time. activated comes only from the user,
    // so this selection does not write the draft.
    fill_roaster_choices(*m_roaster, m_context, m_draft.roasterId.value_or(QString()));
    m_drum_unit->setText(m_draft.useRpm ? QStringLiteral("RPM") : QStringLiteral("Hz"));
    m_to_rpm->setEnabled(!m_draft.useRpm);
    m_to_hz->setEnabled(m_draft.useRpm);
    show_reference();
    // The batch load comes last. Until its rows arrive, show_reference above shows the bare id of
    // a set reference.
    load_batches();
}

void ProfileDetailsTab::fill_products()
{
    // Blocked so clearing and refilling emit nothing to other listeners.
    const QSignalBlocker quiet(m_product);
    m_product->clear();
    m_product->addItem(m_context.translator.t(QStringLiteral("profiles:create.selectProduct")), QString());
    const QString current = m_draft.productId.value_or(QString());
    const bool listed = std::any_of(m_products.cbegin(), m_products.cend(), [&](const Product &p) { return p.id == current; });
    // A product missing from the fetched list, for example before products arrive, is still listed
    // under its stored name, or under its id if it has no name.
    if (!current.isEmpty() && !listed)
        m_product->addItem(m_draft.productName.value_or(current), current);
    for (const Product &product : m_products)
        m_product->addItem(product.label(), product.id);
    // An empty current id matches the first item's empty data. max turns a -1 from findData into
    // that first item.
    m_product->setCurrentIndex(std::max(0, m_product->findData(current)));
}

bool ProfileDetailsTab::commitFields()
{
    // The commit sits left of `||` in each step, so every commit runs even after an earlier one
    // reported a change.
    bool changed = commit_name();
    changed = commit_start_weight() || changed;
    changed = commit_loss() || changed;
    return commit_end_weight() || changed;
}

bool ProfileDetailsTab::commit_name()
{
    if (m_name->text() == m_draft.name)
        return false;
    m_draft.name = m_name->text();
    Q_EMIT edited();
    return true;
}

bool ProfileDetailsTab::commit_start_weight()
{
    // A field still showing the draft's text commits nothing. If 1.5 kg shows as "1.50" and the
    // user types "1.5", that counts as a change and stores 1.5 again.
    if (m_start_weight->text() == weight_text(m_draft.startWeight))
        return false;
    const auto value = number_in(m_start_weight);
    m_draft.startWeight = value ? std::optional(weight_to_kg(*value, m_context.settings.settings().weightUnit))
                                : std::nullopt;
    // The end weight is re-derived only when both values are known; clearing the start weight
    // keeps the previous end weight.
    if (m_draft.startWeight && m_draft.expectedWeightLoss)
        m_draft.endWeight = derived_end_weight(*m_draft.startWeight, *m_draft.expectedWeightLoss);
    // Reformats all three fields, so "1.5" becomes "1.50" and the end field shows the derived
    // weight.
    show_weights();
    Q_EMIT edited();
    return true;
}

bool ProfileDetailsTab::commit_loss()
{
    if (m_loss->text() == loss_text(m_draft.expectedWeightLoss))
        return false;
    // The loss is a percent and needs no unit conversion.
    m_draft.expectedWeightLoss = number_in(m_loss);
    if (m_draft.startWeight && m_draft.expectedWeightLoss)
        m_draft.endWeight = derived_end_weight(*m_draft.startWeight, *m_draft.expectedWeightLoss);
    show_weights();
    Q_EMIT edited();
    return true;
}

bool ProfileDetailsTab::commit_end_weight()
{
    if (m_end_weight->text() == weight_text(m_draft.endWeight))
        return false;
    const auto value = number_in(m_end_weight);
    // A typed end weight replaces the derived one until the start weight or loss is next
    // committed. show_weights is not called, so the field keeps the text as typed.
    m_draft.endWeight = value ? std::optional(weight_to_kg(*value, m_context.settings.settings().weightUnit)) : std::nullopt;
    Q_EMIT edited();
    return true;
}

QString ProfileDetailsTab::weight_text(const std::optional<double> &kg) const
{
    // Two decimals in the display unit, matching what show_weights writes and what the commits
    // compare against.
    return kg ? QString::number(weight_from_kg(*kg, m_context.settings.settings().weightUnit), 'f', 2) : QString();
}

QString ProfileDetailsTab::loss_text(const std::optional<double> &percent)
{
    return percent ? QString::number(*percent, 'f', 1) : QString();
}

void ProfileDetailsTab::show_weights()
{
    m_start_weight->setText(weight_text(m_draft.startWeight));
    m_loss->setText(loss_text(m_draft.expectedWeightLoss));
    m_end_weight->setText(weight_text(m_draft.endWeight));
}

void ProfileDetailsTab::show_reference()
{
    QString text = m_context.translator.t(QStringLiteral("profiles:details.noReference"));
    // Shows the stored id when the roast is not among the loaded batches, else that batch's label.
    if (m_draft.referenceRoastId) {
        text = *m_draft.referenceRoastId;
        for (int i = 0; i < m_batches->count(); ++i)
            if (m_batches->item(i)->data(Qt::UserRole).toString() == *m_draft.referenceRoastId)
                text = m_batches->item(i)->text();
    }
    m_reference->setText(text);
}

void ProfileDetailsTab::load_batches()
{
    m_batches->clear();
    LibraryDatabase db(m_context.backend);
    // Without a database the list stays empty.
    if (!db.available())
        return;
    // The id is captured so that a result arriving after the tab has moved to another profile is
    // dropped.
    const QString profile_id = m_draft.id;
    QCoro::connect(db.query(QStringLiteral("SELECT id, start_time FROM roast_sessions WHERE profile_id = ?1 "
                                           "AND deleted_at IS NULL ORDER BY start_time DESC"),
                            id_params(profile_id)),
                   this, [this, profile_id](const StoreResult<Json> &rows) {
                       if (!rows.ok() || profile_id != m_draft.id)
                           return;
                       for (const Json &row : rows.value()) {
                           // Rows without a start time are labelled "Roast_"; rows without an id
                           // carry empty data.
                           auto *item = new QListWidgetItem(roast_label(row_text(row, "start_time").value_or(QString())));
                           item->setData(Qt::UserRole, row_text(row, "id").value_or(QString()));
                           m_batches->addItem(item);
                       }
                       // Rerun now that the batch labels exist, replacing the bare id.
                       show_reference();
                   });
}

}  // namespace quelvane::ui
