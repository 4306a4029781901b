/*
 * Collects a new profile's fields in a form and shows the end weight derived from the start weight
 * and expected loss as the user types. On Create it builds a Profile draft, hands it to the
 * profile store and waits for the result. Products arrive asynchronously from profile sync and are
 * appended to the chooser. The bean chooser exists only when there is a library. A failed create
 * shows the store's message and keeps the dialog open; a success emits created with the stored id
 * and accepts. fill_roaster_choices is also used by the details tab.
 */
#include "screens/profiles/profile_create_dialog.h"

#include "data/profile.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "stores/profile_store.h"
#include "stores/roaster_store.h"
#include "widgets/bean_chooser.h"
#include "widgets/escape_guard.h"
#include "widgets/library_context.h"
#include "widgets/screen_fit.h"
#include "widgets/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

// The first item has empty data and stands for no roaster. `current` selects a roaster whose id or
// presetId equals it, and the last match wins. When nothing matches, or `current` is empty, the
// first item stays selected, because it was added to an empty box.
void fill_roaster_choices(QComboBox &box, UiContext &context, const QString &current)
{
    box.clear();
    box.addItem(context.translator.t(QStringLiteral("profiles:create.selectRoaster")), QString());
    // Without a library the box offers only the "select" item.
    if (!context.library)
        return;
    for (const Roaster &roaster : context.library->roasters.roasters()) {
        box.addItem(roaster.name.isEmpty() ? roaster.model : roaster.name, roaster.id);
        if (!current.isEmpty() && (roaster.id == current || roaster.presetId == current))
            box.setCurrentIndex(box.count() - 1);
    }
}

ProfileCreateDialog::ProfileCreateDialog(UiContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("createProfileDialog"));
    const Translator &tr = m_context.translator;
    const QString unit = m_context.settings.settings().weightUnit;
    setWindowTitle(tr.t(QStringLiteral("profiles:create.title")));
    auto *column = new QVBoxLayout(this);
    m_error = plain_label(QString(), this, "errorText");
    m_error->hide();
    column->addWidget(m_error);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setPlaceholderText(tr.t(QStringLiteral("profiles:create.namePlaceholder")));
    form->addRow(tr.t(QStringLiteral("profiles:create.name")), m_name);
    m_product = new QComboBox(this);
    m_product->setObjectName(QStringLiteral("createProduct"));
    m_product->addItem(tr.t(QStringLiteral("profiles:create.selectProduct")), QString());
    form->addRow(tr.t(QStringLiteral("profiles:create.product")), m_product);
    if (m_context.library) {
        m_bean = new BeanChooser(m_context, this);
        m_bean->setObjectName(QStringLiteral("createBean"));
        form->addRow(tr.t(QStringLiteral("profiles:create.bean")), m_bean);
    }
    m_start_weight = new QLineEdit(this);
    // Weights accept 0 to 100000 with two decimals. The loss below accepts 0 to 100 with one
    // decimal, as a percent.
    m_start_weight->setValidator(new QDoubleValidator(0, 100000, 2, m_start_weight));
    form->addRow(tr.t(QStringLiteral("profiles:create.startWeight"), {{QStringLiteral("unit"), unit}}), m_start_weight);
    m_loss = new QLineEdit(this);
    m_loss->setValidator(new QDoubleValidator(0, 100, 1, m_loss));
    m_loss->setPlaceholderText(tr.t(QStringLiteral("profiles:create.expectedWeightLossPlaceholder")));
    form->addRow(tr.t(QStringLiteral("profiles:create.expectedWeightLoss")), m_loss);
    m_end_weight = plain_label(QStringLiteral("—"), this, "derivedEndWeight");
    form->addRow(tr.t(QStringLiteral("profiles:create.endWeight"), {{QStringLiteral("unit"), unit}}), m_end_weight);
    m_roaster = new QComboBox(this);
    fill_roaster_choices(*m_roaster, m_context, QString());
    form->addRow(tr.t(QStringLiteral("profiles:create.roaster")), m_roaster);
    m_use_rpm = new QCheckBox(tr.t(QStringLiteral("profiles:create.useRpm")), this);
    form->addRow(QString(), m_use_rpm);
    m_description = new QPlainTextEdit(this);
    m_description->setPlaceholderText(tr.t(QStringLiteral("profiles:create.descriptionPlaceholder")));
    m_description->setFixedHeight(72);
    m_description->setTabChangesFocus(true);  // Tab goes on to Create; a description needs no tab characters
    form->addRow(tr.t(QStringLiteral("profiles:create.description")), m_description);
    column->addLayout(form);

    auto *buttons = new QDialogButtonBox(this);
    m_create = buttons->addButton(tr.t(QStringLiteral("profiles:create.submit")), QDialogButtonBox::AcceptRole);
    m_create->setObjectName(QStringLiteral("createProfile"));
    // Create stays disabled until the name holds non-blank text.
    m_create->setEnabled(false);
    buttons->addButton(tr.t(QStringLiteral("common:cancel")), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);

    connect(m_name, &QLineEdit::textChanged, this, [this] { m_create->setEnabled(!m_name->text().trimmed().isEmpty()); });
    connect(m_start_weight, &QLineEdit::textChanged, this, &ProfileCreateDialog::update_end_weight);
    connect(m_loss, &QLineEdit::textChanged, this, &ProfileCreateDialog::update_end_weight);
    connect(buttons, &QDialogButtonBox::accepted, this, &ProfileCreateDialog::submit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The roastery's products come from the remote catalogue; offline the choice stays "none".
    if (m_context.profileSync)
        QCoro::connect(m_context.profileSync->products(), this, [this](const QList<Product> &products) {
            // Kept so submit can map the chosen id back to the product's name.
            m_products = products;
            for (const Product &product : m_products)
                m_product->addItem(product.label(), product.id);
        });
    keep_on_screen(*this);
    ask_before_escape_loses_edits(*this, tr);
}

void ProfileCreateDialog::update_end_weight()
{
    bool start_ok = false;
    bool loss_ok = false;
    // Parses in the default locale, so a decimal comma works where the locale uses one. If either
    // text is empty or does not parse, a dash is shown. The figure is derived from the values as
    // entered in the display unit, while submit converts the start weight to kg before deriving.
    const double start = QLocale().toDouble(m_start_weight->text(), &start_ok);
    const double loss = QLocale().toDouble(m_loss->text(), &loss_ok);
    m_end_weight->setText(start_ok && loss_ok ? QString::number(derived_end_weight(start, loss), 'f', 2)
                                                    + QLatin1Char(' ') + m_context.settings.settings().weightUnit
                                              : QStringLiteral("—"));
}

void ProfileCreateDialog::submit()
{
    const QString unit = m_context.settings.settings().weightUnit;
    Profile draft;
    // Trimmed; a blank name falls back to the translated "untitled" name.
    draft.name = m_name->text().trimmed();
    if (draft.name.isEmpty())
        draft.name = m_context.translator.t(QStringLiteral("profiles:create.untitled"));
    draft.description = m_description->toPlainText();
    bool ok = false;
    if (const double start = QLocale().toDouble(m_start_weight->text(), &ok); ok)
        draft.startWeight = weight_to_kg(start, unit);
    if (const double loss = QLocale().toDouble(m_loss->text(), &ok); ok)
        draft.expectedWeightLoss = loss;
    // The end weight is derived only when both inputs parsed; otherwise this method leaves it
    // unset.
    if (draft.startWeight && draft.expectedWeightLoss)
        draft.endWeight = derived_end_weight(*draft.startWeight, *draft.expectedWeightLoss);
    if (const QString roaster = m_roaster->currentData().toString(); !roaster.isEmpty())
        draft.roasterId = roaster;
    const QString product = m_product->currentData().toString();
    // The chosen id is looked up among the fetched products. If they never arrived, no product is
    // set.
    for (const Product &choice : m_products)
        if (choice.id == product) {
            draft.productId = choice.id;
            draft.productName = choice.name;
        }
    if (m_bean && !m_bean->beanId().isEmpty())
        draft.beanId = m_bean->beanId();
    draft.useRpm = m_use_rpm->isChecked();
    draft.content = ProfileContent::loaded;

    // While the store works, the button is disabled and relabelled so a second click cannot send a
    // second create. The result handler restores both, on success and on failure.
    m_create->setEnabled(false);
    m_create->setText(m_context.translator.t(QStringLiteral("profiles:create.creating")));
    QCoro::connect(m_context.profiles->createProfile(draft), this, [this](const StoreResult<Profile> &result) {
        m_create->setText(m_context.translator.t(QStringLiteral("profiles:create.submit")));
        m_create->setEnabled(true);
        // On failure the message is shown above the form and the dialog stays open for another
        // try.
        if (!result.ok()) {
            m_error->setText(result.error().message);
            m_error->show();
            return;
        }
        Q_EMIT created(result.value().id);
        // The id is emitted before the dialog closes.
        accept();
    });
}

}  // namespace quelvane::ui
