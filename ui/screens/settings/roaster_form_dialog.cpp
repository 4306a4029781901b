/*
 * Adds or edits a roaster. All state lives in m_form, a RoasterForm: read_fields copies the
 * widgets into it before each action, and applying a preset or cleaning hosts writes the changed
 * values back. show_fields recomputes visibility, labels and enabled buttons from m_form and
 * m_busy, and it runs after every change of state. Reload, save and delete run asynchronously
 * through QCoro, and m_busy keeps a second one from starting while one is pending. Save and delete
 * accept the dialog on success; a failure leaves it open with a message.
 */
#include "screens/settings/roaster_form_dialog.h"

#include "screens/settings/preset_editor_dialog.h"
#include "services/translator.h"
#include "stores/preset_store.h"
#include "stores/roaster_actions.h"
#include "stores/roaster_store.h"
#include "sync/preset_sync.h"
#include "widgets/escape_guard.h"
#include "widgets/library_context.h"
#include "widgets/screen_fit.h"
#include "widgets/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

// The validator accepts only integers in [low, high], for example 1 to 65535 for ports and 50 to
// 60000 for sampling intervals. The field owns its validator.
QLineEdit *number_field(const QString &placeholder, int low, int high, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setValidator(new QIntValidator(low, high, field));
    return field;
}

// The heading is added as a disabled item so it cannot be chosen. It is only disabled when the
// combo's model is a QStandardItemModel.
void add_heading(QComboBox *combo, const QString &text)
{
    combo->addItem(text);
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    if (model != nullptr)
        model->item(combo->count() - 1)->setEnabled(false);
}

}  // namespace

RoasterFormDialog::RoasterFormDialog(UiContext &context, std::optional<Roaster> editing, QWidget *parent)
    : QDialog(parent), m_context(context), m_form(std::move(editing))
{
    const Translator &tr = m_context.translator;
    setObjectName(QStringLiteral("roasterForm"));
    setWindowTitle(tr.t(m_form.isEditing() ? QStringLiteral("roaster:form.editTitle") : QStringLiteral("roaster:form.addTitle")));
    setMinimumWidth(460);
    auto *column = new QVBoxLayout(this);
    // The fields scroll on a screen too small for them; the buttons stay below, in reach.
    auto *content = new QVBoxLayout(add_scrolling_body(*column, this));
    content->setContentsMargins(0, 0, 0, 0);
    auto *fields = new QFormLayout;

    m_preset = new QComboBox(this);
    m_preset->setObjectName(QStringLiteral("presetPicker"));
    auto *preset_row = new QHBoxLayout;
    preset_row->addWidget(m_preset, 1);
    m_reload = new QPushButton(QStringLiteral("⟳"), this);
    m_reload->setObjectName(QStringLiteral("reloadPreset"));
    m_reload->setToolTip(tr.t(QStringLiteral("roaster:preset.reload")));
    m_reload->setAccessibleName(tr.t(QStringLiteral("roaster:preset.reload")));
    preset_row->addWidget(m_reload);
    m_edit_preset = new QPushButton(this);
    m_edit_preset->setObjectName(QStringLiteral("editPreset"));
    preset_row->addWidget(m_edit_preset);
    fields->addRow(tr.t(QStringLiteral("roaster:form.preset")) + QStringLiteral(" *"), preset_row);
    // The row holds the buttons beside the list too, so its label is no buddy of the list.
    m_preset->setAccessibleName(tr.t(QStringLiteral("roaster:form.preset")));
    m_name = new QLineEdit(m_form.name, this);
    m_name->setObjectName(QStringLiteral("roasterName"));
    m_name->setPlaceholderText(tr.t(QStringLiteral("roaster:form.namePlaceholder")));
    fields->addRow(tr.t(QStringLiteral("roaster:form.name")) + QStringLiteral(" *"), m_name);
    m_details = plain_label(QString(), this, "mutedText");
    m_details->setWordWrap(true);
    fields->addRow(QString(), m_details);
    content->addLayout(fields);

    // Address fields: Ethernet roasters only.
    m_address = new QWidget(this);
    auto *address = new QFormLayout(m_address);
    address->setContentsMargins(0, 0, 0, 0);
    m_host = new QLineEdit(m_address);
    m_host->setObjectName(QStringLiteral("roasterHost"));
    m_host->setPlaceholderText(QStringLiteral("192.168.1.100"));
    address->addRow(tr.t(QStringLiteral("roaster:form.host")), m_host);
    // The placeholders are hints only; an empty field reaches the form as empty text.
    m_port = number_field(QStringLiteral("102"), 1, 65535, m_address);
    m_port->setObjectName(QStringLiteral("roasterPort"));
    address->addRow(tr.t(QStringLiteral("roaster:form.port")), m_port);
    m_interval = number_field(QStringLiteral("500"), 50, 60000, m_address);
    address->addRow(tr.t(QStringLiteral("roaster:form.samplingInterval")), m_interval);
    m_wireless = new QCheckBox(tr.t(QStringLiteral("roaster:form.useWireless")), m_address);
    address->addRow(QString(), m_wireless);
    // The Wi-Fi block sits inside the address block, and the external block inside the Wi-Fi
    // block, so hiding an outer block hides everything inside it.
    m_wifi = new QWidget(m_address);
    auto *wifi = new QFormLayout(m_wifi);
    wifi->setContentsMargins(0, 0, 0, 0);
    m_wifi_address = new QLineEdit(m_wifi);
    m_wifi_address->setPlaceholderText(QStringLiteral("192.168.0.254"));
    wifi->addRow(tr.t(QStringLiteral("roaster:form.wifiAddress")), m_wifi_address);
    m_wifi_port = number_field(QStringLiteral("102"), 1, 65535, m_wifi);
    wifi->addRow(tr.t(QStringLiteral("roaster:form.wifiPort")), m_wifi_port);
    m_wifi_interval = number_field(QString(), 50, 60000, m_wifi);
    wifi->addRow(tr.t(QStringLiteral("roaster:form.wifiSamplingInterval")), m_wifi_interval);
    m_external = new QCheckBox(tr.t(QStringLiteral("roaster:form.useExternalAccess")), m_wifi);
    wifi->addRow(QString(), m_external);
    m_external_fields = new QWidget(m_wifi);
    auto *external = new QFormLayout(m_external_fields);
    external->setContentsMargins(0, 0, 0, 0);
    m_external_address = new QLineEdit(m_external_fields);
    external->addRow(tr.t(QStringLiteral("roaster:form.externalAddress")), m_external_address);
    m_external_port = number_field(QStringLiteral("102"), 1, 65535, m_external_fields);
    external->addRow(tr.t(QStringLiteral("roaster:form.externalPort")), m_external_port);
    m_external_interval = number_field(QStringLiteral("1000"), 50, 60000, m_external_fields);
    external->addRow(tr.t(QStringLiteral("roaster:form.externalSamplingInterval")), m_external_interval);
    wifi->addRow(m_external_fields);
    address->addRow(m_wifi);
    content->addWidget(m_address);

    auto *probe_row = new QHBoxLayout;
    m_test = new QPushButton(tr.t(QStringLiteral("roaster:probe.test")), this);
    m_test->setObjectName(QStringLiteral("formTestConnection"));
    m_probe = plain_label(QString(), this, "formProbe");
    m_probe->setWordWrap(true);
    probe_row->addWidget(m_test);
    probe_row->addWidget(m_probe, 1);
    content->addLayout(probe_row);

    m_error = plain_label(QString(), this, "errorText");
    m_error->setWordWrap(true);
    m_error->hide();
    content->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    // Only an existing roaster can be deleted.
    if (m_form.isEditing()) {
        auto *remove = new QPushButton(tr.t(QStringLiteral("roaster:form.delete")), this);
        remove->setObjectName(QStringLiteral("deleteRoaster"));
        connect(remove, &QPushButton::clicked, this, &RoasterFormDialog::confirm_delete);
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr.t(QStringLiteral("roaster:form.cancel")), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(tr.t(QStringLiteral("roaster:form.save")), this);
    m_save->setObjectName(QStringLiteral("saveRoaster"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &RoasterFormDialog::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    keep_on_screen(*this);

    // The typed values as the form holds them.
    m_host->setText(m_form.host);
    m_port->setText(m_form.port);
    m_interval->setText(m_form.samplingInterval);
    m_wireless->setChecked(m_form.wireless);
    m_wifi_address->setText(m_form.wifiAddress);
    m_wifi_port->setText(m_form.wifiPort);
    m_wifi_interval->setText(m_form.wifiSamplingInterval);
    m_external->setChecked(m_form.useExternalAccess);
    m_external_address->setText(m_form.externalAddress);
    m_external_port->setText(m_form.externalPort);
    m_external_interval->setText(m_form.externalSamplingInterval);

    // The list is filled before the activated connection. fill_presets also blocks the combo's
    // signals.
    fill_presets();
    // activated fires only on a user's choice, not on setCurrentIndex. An item whose id the store
    // does not find leaves the form as it was.
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        if (const auto preset = m_context.library->presets.find(m_preset->itemData(index).toString()))
            apply_preset(*preset);
    });
    // Every field is read first so that m_form is current. cleanHosts then normalises the three
    // hosts, and only those three fields are rewritten.
    for (QLineEdit *host : {m_host, m_wifi_address, m_external_address}) {
        connect(host, &QLineEdit::editingFinished, this, [this] {
            read_fields();
            m_form.cleanHosts();
            m_host->setText(m_form.host);
            m_wifi_address->setText(m_form.wifiAddress);
            m_external_address->setText(m_form.externalAddress);
        });
    }
    connect(m_wireless, &QCheckBox::toggled, this, &RoasterFormDialog::show_fields);
    connect(m_external, &QCheckBox::toggled, this, &RoasterFormDialog::show_fields);
    connect(m_test, &QPushButton::clicked, this, &RoasterFormDialog::test_connection);
    connect(m_reload, &QPushButton::clicked, this, [this] { QCoro::connect(reloadPreset(), this, [] {}); });
    connect(m_edit_preset, &QPushButton::clicked, this, &RoasterFormDialog::edit_preset);
    // Sets the first visibility from the values loaded above.
    show_fields();
    ask_before_escape_loses_edits(*this, tr);
}

// The typed values are read before choosePreset so that edits in other fields are kept. Only these
// five widgets are rewritten. The list is rebuilt so that it includes presets stored since the
// last fill and selects the chosen id.
void RoasterFormDialog::apply_preset(const RoasterPreset &preset)
{
    read_fields();
    m_form.choosePreset(preset);
    m_host->setText(m_form.host);
    m_port->setText(m_form.port);
    m_interval->setText(m_form.samplingInterval);
    m_wifi_interval->setText(m_form.wifiSamplingInterval);
    m_external_interval->setText(m_form.externalSamplingInterval);
    fill_presets();
    show_fields();
}

// Does nothing without a chosen preset or while busy. m_busy and show_fields disable Save and
// Reload during the wait.
QCoro::Task<void> RoasterFormDialog::reloadPreset()
{
    const QString id = m_form.presetId;
    if (id.isEmpty() || m_busy)
        co_return;
    QPointer self(this);
    m_busy = true;
    show_fields();
    // A built-in preset is read again from the remote catalogue; the user's own from the database.
    std::optional<RoasterPreset> fresh;
    QString failure;
    PresetStore &presets = m_context.library->presets;
    const auto known = presets.find(id);
    // The remote fetch is used for a built-in preset or an id the store does not know, and only
    // when preset sync is present; otherwise the whole store is reloaded and searched.
    if ((!known || known->isBuiltIn()) && m_context.library->presetSync) {
        const PresetLookup lookup = co_await m_context.library->presetSync->fetchPresetById(id);
        if (!self)
            co_return;
        fresh = lookup.preset;
        if (lookup.failed)
            failure = m_context.translator.t(QStringLiteral("roaster:preset.reloadFailed"));
    } else {
        co_await presets.loadPresets();
        if (!self)
            co_return;
        fresh = presets.find(id);
        if (presets.error())
            failure = *presets.error();
    }
    // Without a fresh preset, the failure text (or a generic one) is shown and the form is left as
    // it was. m_busy is cleared before show_fields, so the buttons come back.
    if (!fresh) {
        m_busy = false;
        if (failure.isEmpty())
            failure = m_context.translator.t(QStringLiteral("roaster:preset.reloadFailed"));
        qWarning("[RoasterForm] preset reload failed: %s", qUtf8Printable(failure));
        m_error->setText(failure);
        m_error->show();
        show_fields();
        co_return;
    }
    apply_preset(*fresh);
    // An existing roaster keeps the fresh maps at once; the connection watcher reconnects the active
    // roaster to them (after the roast, when one is being recorded).
    if (const auto reloaded = m_form.reloadedRoaster(*fresh)) {
        // When reloadedRoaster yields a roaster, it is stored at once. On success the form is
        // rebuilt from the stored roaster and the fresh preset is attached to it again.
        auto stored = co_await m_context.library->roasters.updateRoaster(*reloaded);
        if (!self)
            co_return;
        if (!stored.ok()) {
            qWarning("[RoasterForm] preset reload failed: %s", qUtf8Printable(stored.error().message));
            m_error->setText(stored.error().message);
            m_error->show();
        } else {
            m_form = RoasterForm(stored.value());
            m_form.knowPreset(*fresh);
            m_error->hide();
        }
    }
    m_busy = false;
    show_fields();
}

// The editor gets the form's current preset: none starts a blank preset, a built-in one a copy,
// and a user one is edited. open() returns at once, and the editor deletes itself when closed.
void RoasterFormDialog::edit_preset()
{
    auto *editor = new PresetEditorDialog(m_context, m_form.preset(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // After a save, the preset is looked up again in the store by id and applied, so the list and
    // form show what was stored.
    connect(editor, &PresetEditorDialog::saved, this, [this](const QString &id) {
        if (const auto stored = m_context.library->presets.find(id))
            apply_preset(*stored);
    });
    editor->open();
}

// The signal blocker keeps clear and addItem from emitting while the list is rebuilt. The order
// is: placeholder, built-in heading, built-in presets, then a separator, a heading and the user
// presets only when there are any.
void RoasterFormDialog::fill_presets()
{
    const Translator &tr = m_context.translator;
    const PresetStore &presets = m_context.library->presets;
    const QSignalBlocker quiet(m_preset);
    m_preset->clear();
    m_preset->addItem(tr.t(QStringLiteral("roaster:preset.select")), QString());
    add_heading(m_preset, tr.t(QStringLiteral("roaster:preset.builtIn")));
    for (const RoasterPreset &preset : presets.builtInPresets())
        m_preset->addItem(preset.name, preset.id);
    const QList<RoasterPreset> mine = presets.userPresets();
    if (!mine.isEmpty()) {
        m_preset->insertSeparator(m_preset->count());
        add_heading(m_preset, tr.t(QStringLiteral("roaster:preset.mine")));
        for (const RoasterPreset &preset : mine)
            m_preset->addItem(preset.name, preset.id);
    }
    const int current = m_preset->findData(m_form.presetId);
    // The placeholder at index 0 is chosen when no id is set or the id is not listed.
    m_preset->setCurrentIndex(m_form.presetId.isEmpty() || current < 0 ? 0 : current);
    // Attaches the full preset to the form, which show_fields uses for its details and button
    // label.
    if (const auto known = presets.find(m_form.presetId))
        m_form.knowPreset(*known);
}

// The preset id and the combos are not read here; the preset id only changes through apply_preset.
void RoasterFormDialog::read_fields()
{
    m_form.name = m_name->text();
    m_form.host = m_host->text();
    m_form.port = m_port->text();
    m_form.samplingInterval = m_interval->text();
    m_form.wireless = m_wireless->isChecked();
    m_form.wifiAddress = m_wifi_address->text();
    m_form.wifiPort = m_wifi_port->text();
    m_form.wifiSamplingInterval = m_wifi_interval->text();
    m_form.useExternalAccess = m_external->isChecked();
    m_form.externalAddress = m_external_address->text();
    m_form.externalPort = m_external_port->text();
    m_form.externalSamplingInterval = m_external_interval->text();
}

void RoasterFormDialog::show_fields()
{
    const Translator &tr = m_context.translator;
    const bool chosen = !m_form.presetId.isEmpty();
    if (chosen) {
        QString details = tr.t(QStringLiteral("roaster:form.details"),
                               {{QStringLiteral("manufacturer"), m_form.manufacturer},
                                {QStringLiteral("model"), m_form.model},
                                {QStringLiteral("connection"), tr.t(QStringLiteral("roaster:connection.") + m_form.connectionType)},
                                {QStringLiteral("protocol"), tr.t(QStringLiteral("roaster:controller.") + m_form.protocol)}});
        // The map note uses the attached preset's register map; without one, it uses the edited
        // roaster's own map.
        const bool has_map = m_form.preset() ? m_form.preset()->registerMap.has_value()
                                             : m_form.editing() && m_form.editing()->registerMap.has_value();
        details += QLatin1Char('\n') + tr.t(has_map ? QStringLiteral("roaster:form.mapsFromPreset") : QStringLiteral("roaster:form.noMaps"));
        m_details->setText(details);
    }
    m_details->setVisible(chosen);
    m_address->setVisible(m_form.showsAddressFields());
    m_wifi->setVisible(m_wireless->isChecked());
    m_external_fields->setVisible(m_external->isChecked());
    // The placeholder changes only when the preset has a default port; otherwise it keeps its last
    // value.
    if (m_form.preset() && m_form.preset()->defaultPort)
        m_port->setPlaceholderText(QString::number(*m_form.preset()->defaultPort));
    // Save and Reload need a chosen preset and no pending operation.
    m_save->setEnabled(!m_busy && chosen);
    m_reload->setEnabled(!m_busy && chosen);
    const auto preset = m_form.preset();
    m_edit_preset->setText(tr.t(!preset ? QStringLiteral("roaster:presetEditor.new")
                                : preset->isBuiltIn() ? QStringLiteral("roaster:presetEditor.duplicate")
                                                      : QStringLiteral("roaster:presetEditor.edit")));
    m_edit_preset->setEnabled(!m_busy);
    m_save->setText(tr.t(m_busy ? QStringLiteral("roaster:form.saving") : QStringLiteral("roaster:form.save")));
    // Resizes the dialog to fit the sections just shown or hidden.
    adjustSize();
}

void RoasterFormDialog::test_connection()
{
    if (m_busy)
        return;
    read_fields();
    const Translator &tr = m_context.translator;
    // probeTarget yields nothing (return silently), a QString message (shown beside the button),
    // or a Roaster to probe. Only the Test button is disabled while waiting; m_busy is not set.
    const auto target = m_form.probeTarget(tr);
    if (std::holds_alternative<std::monostate>(target))
        return;
    if (const auto *invalid = std::get_if<QString>(&target)) {
        m_probe->setText(*invalid);
        return;
    }
    m_test->setEnabled(false);
    m_test->setText(tr.t(QStringLiteral("roaster:probe.testing")));
    QPointer self(this);
    QCoro::connect(m_context.library->actions.probeOnce(std::get<Roaster>(target)), this, [this](const StoreResult<Json> &result) {
        const Translator &t = m_context.translator;
        m_test->setEnabled(true);
        m_test->setText(t.t(QStringLiteral("roaster:probe.test")));
        if (!result.ok()) {
            m_probe->setText(t.t(QStringLiteral("roaster:probe.unreachable")) + QStringLiteral(" — ") + result.error().message);
            return;
        }
        const Json &probe = result.value();
        // The status string selects the translation key "roaster:probe.<status>", with "unknown"
        // when no status is given. A latency of 12.6 is shown as " (13 ms)", and any detail is
        // appended after a dash.
        QString text = t.t(QStringLiteral("roaster:probe.") + QString::fromStdString(probe.value("status", std::string("unknown"))));
        if (probe.contains("latencyMs") && probe["latencyMs"].is_number())
            text += QStringLiteral(" (%1 ms)").arg(probe["latencyMs"].get<double>(), 0, 'f', 0);
        const std::string detail = probe.value("detail", std::string());
        if (!detail.empty())
            text += QStringLiteral(" — ") + QString::fromStdString(detail);
        m_probe->setText(text);
    });
}

void RoasterFormDialog::save()
{
    if (m_busy)
        return;
    read_fields();
    const Translator &tr = m_context.translator;
    // build yields either a Roaster or a QString message; a message is shown and nothing is
    // stored.
    auto built = m_form.build(tr);
    if (const auto *problem = std::get_if<QString>(&built)) {
        m_error->setText(*problem);
        m_error->show();
        return;
    }
    m_busy = true;
    m_error->hide();
    show_fields();
    RoasterStore &store = m_context.library->roasters;
    // An existing roaster is updated and a new one created. On success the dialog is accepted; on
    // failure the store's message, or a generic one, is shown.
    auto task = m_form.isEditing() ? store.updateRoaster(std::get<Roaster>(built)) : store.createRoaster(std::get<Roaster>(built));
    QCoro::connect(std::move(task), this, [this](const StoreResult<Roaster> &result) {
        m_busy = false;
        if (result.ok()) {
            accept();
            return;
        }
        m_error->setText(result.error().message.isEmpty() ? m_context.translator.t(QStringLiteral("roaster:error.generic"))
                                                          : result.error().message);
        m_error->show();
        show_fields();
    });
}

void RoasterFormDialog::confirm_delete()
{
    const Translator &tr = m_context.translator;
    QMessageBox box(QMessageBox::Warning, tr.t(QStringLiteral("roaster:delete.title")),
                    tr.t(QStringLiteral("roaster:delete.message")) + QStringLiteral("\n\n") + m_form.editing()->name
                        + QStringLiteral("\n\n") + tr.t(QStringLiteral("roaster:delete.warning")),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);  // the roaster's name is user text
    QPushButton *no = box.addButton(tr.t(QStringLiteral("roaster:delete.no")), QMessageBox::RejectRole);
    QPushButton *yes = box.addButton(tr.t(QStringLiteral("roaster:delete.yes")), QMessageBox::AcceptRole);
    // No is the default button, so Enter does not delete. Any way of closing other than Yes
    // cancels.
    box.setDefaultButton(no);
    box.exec();
    if (box.clickedButton() != yes)
        return;
    m_busy = true;
    show_fields();
    // A failure shows the store's message as it is, with no generic fallback.
    QCoro::connect(m_context.library->actions.remove(*m_form.editing()), this, [this](const StoreResult<void> &result) {
        m_busy = false;
        if (result.ok()) {
            accept();
            return;
        }
        m_error->setText(result.error().message);
        m_error->show();
        show_fields();
    });
}

}  // namespace quelvane::ui
