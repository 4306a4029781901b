/*
 * Creates a new user preset or edits an existing one, entering the JSON maps as text. The
 * constructor chooses edit or copy mode, sets m_base and fills a PresetForm that seeds the
 * widgets. save reads the widgets back through entered and builds a RoasterPreset against m_base.
 * If the preset has a register map and there is a back end, the back end checks the map first;
 * then the preset store creates or updates the preset. On success save emits saved with the stored
 * id and accepts. m_busy blocks overlapping saves. A QPointer is checked after every await,
 * because the dialog can be destroyed while a call is pending.
 */
#include "screens/settings/preset_editor_dialog.h"

#include "services/backend_client.h"
#include "services/translator.h"
#include "stores/preset_store.h"
#include "widgets/escape_guard.h"
#include "widgets/library_context.h"
#include "widgets/screen_fit.h"
#include "widgets/widget_helpers.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// The field uses a fixed-width font and no wrapping, which suits JSON. Tab moves focus instead of
// inserting a tab. The minimum height is about seven lines plus 12 px.
QPlainTextEdit *json_field(const QString &text, const char *name, QWidget *parent)
{
    auto *field = new QPlainTextEdit(text, parent);
    field->setObjectName(QLatin1String(name));
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    field->setTabChangesFocus(true);
    field->setMinimumHeight(field->fontMetrics().lineSpacing() * 7 + 12);
    return field;
}

}  // namespace

PresetEditorDialog::PresetEditorDialog(UiContext &context, std::optional<RoasterPreset> preset, QWidget *parent)
    : QDialog(parent), m_context(context)
{
    const Translator &tr = m_context.translator;
    const auto t = [&tr](const char *key) { return tr.t(QStringLiteral("roaster:presetEditor.") + QLatin1String(key)); };
    // Edit mode needs a given preset that is not built in and has an id. A built-in preset, or one
    // with no id, becomes a copy: the form comes from copyOf, and m_base loses its id so that save
    // creates a new preset.
    const bool editing = preset && !preset->isBuiltIn() && !preset->id.isEmpty();
    PresetForm form;
    if (editing) {
        m_base = *preset;
        form = PresetForm::of(*preset);
    } else if (preset) {
        form = PresetForm::copyOf(*preset, tr);
        m_base = *preset;
        m_base.id.clear();
    }
    setObjectName(QStringLiteral("presetEditor"));
    setWindowTitle(editing ? t("editTitle") : t("newTitle"));
    setMinimumWidth(560);

    auto *column = new QVBoxLayout(this);
    auto *content = new QVBoxLayout(add_scrolling_body(*column, this));
    content->setContentsMargins(0, 0, 0, 0);
    auto *fields = new QFormLayout;
    const auto line = [this, fields](const QString &label, const QString &text, const char *name) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        fields->addRow(label, edit);
        return edit;
    };
    // The " *" on the label marks the name as required.
    m_name = line(t("name") + QStringLiteral(" *"), form.name, "presetName");
    m_manufacturer = line(t("manufacturer"), form.manufacturer, "presetManufacturer");
    m_model = line(t("model"), form.model, "presetModel");
    m_capacity = line(t("capacity"), form.capacity, "presetCapacity");
    m_connection = new QComboBox(this);
    m_connection->setObjectName(QStringLiteral("presetConnection"));
    // The item data holds the raw kind string; only the display text is translated.
    for (const char *kind : {"ethernet", "serial"})
        m_connection->addItem(tr.t(QStringLiteral("roaster:connection.") + QLatin1String(kind)), QLatin1String(kind));
    // findData returns -1 for a value that is not listed, and std::max turns that into the first
    // item.
    m_connection->setCurrentIndex(std::max(0, m_connection->findData(form.connectionType)));
    fields->addRow(t("connectionType"), m_connection);
    m_protocol = new QComboBox(this);
    m_protocol->setObjectName(QStringLiteral("presetProtocol"));
    for (const char *protocol : {"modbus", "s7"})
        m_protocol->addItem(tr.t(QStringLiteral("roaster:controller.") + QLatin1String(protocol)), QLatin1String(protocol));
    m_protocol->setCurrentIndex(std::max(0, m_protocol->findData(form.protocol)));
    fields->addRow(t("protocol"), m_protocol);
    m_port = line(t("defaultPort"), form.defaultPort, "presetPort");
    m_interval = line(t("samplingInterval"), form.samplingInterval, "presetInterval");
    content->addLayout(fields);

    auto *maps = new QFormLayout;
    maps->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_register_map = json_field(form.registerMap, "registerMapText", this);
    maps->addRow(t("registerMap"), m_register_map);
    m_switch_map = json_field(form.switchCommandMap, "switchMapText", this);
    maps->addRow(t("switchCommandMap"), m_switch_map);
    m_control_map = json_field(form.controlCommandMap, "controlMapText", this);
    maps->addRow(t("controlCommandMap"), m_control_map);
    auto *hint = plain_label(t("mapsHint"), this, "mutedText");
    hint->setWordWrap(true);
    maps->addRow(hint);
    content->addLayout(maps);

    m_error = plain_label(QString(), this, "errorText");
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr.t(QStringLiteral("roaster:form.cancel")), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(tr.t(QStringLiteral("roaster:form.save")), this);
    m_save->setObjectName(QStringLiteral("savePreset"));
    m_save->setDefault(true);
    // Runs the save task with the dialog as context and ignores its completion.
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(save(), this, [] {}); });
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    keep_on_screen(*this);
    ask_before_escape_loses_edits(*this, tr);
}

// The combos give their item data, not their translated text. All other fields are passed on
// exactly as typed.
PresetForm PresetEditorDialog::entered() const
{
    PresetForm form;
    form.name = m_name->text();
    form.manufacturer = m_manufacturer->text();
    form.model = m_model->text();
    form.capacity = m_capacity->text();
    form.connectionType = m_connection->currentData().toString();
    form.protocol = m_protocol->currentData().toString();
    form.defaultPort = m_port->text();
    form.samplingInterval = m_interval->text();
    form.registerMap = m_register_map->toPlainText();
    form.switchCommandMap = m_switch_map->toPlainText();
    form.controlCommandMap = m_control_map->toPlainText();
    return form;
}

// Empty text hides the label, so show_error({}) clears the message.
void PresetEditorDialog::show_error(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

QCoro::Task<void> PresetEditorDialog::save()
{
    // A second click while a save is still awaiting is ignored.
    if (m_busy)
        co_return;
    const Translator &tr = m_context.translator;
    // build yields either a RoasterPreset or a QString message for the first problem it finds.
    auto built = entered().build(m_base, tr);
    if (const auto *problem = std::get_if<QString>(&built)) {
        show_error(*problem);
        co_return;
    }
    RoasterPreset preset = std::get<RoasterPreset>(std::move(built));
    // The pointer is taken before the first await. A null pointer after an await means the dialog
    // was destroyed, and no member may be touched.
    QPointer self(this);
    m_busy = true;
    m_save->setEnabled(false);
    m_save->setText(tr.t(QStringLiteral("roaster:form.saving")));
    // finish restores the Save button. It is only called after the self check.
    const auto finish = [this, &tr] {
        m_busy = false;
        m_save->setEnabled(true);
        m_save->setText(tr.t(QStringLiteral("roaster:form.save")));
    };
    // The map goes to the back end as dumped JSON text. With no back end, or no register map, the
    // preset is stored without this check.
    if (preset.registerMap && m_context.backend) {
        Json arguments = Json::object();
        arguments["registerMap"] = preset.registerMap->dump();
        const CallOutcome checked =
            co_await m_context.backend->call(QStringLiteral("serial_check_register_map"), std::move(arguments));
        if (!self)
            co_return;
        // When the back end refuses the map, its error text is shown and nothing is stored.
        if (!checked.ok()) {
            finish();
            show_error(QString::fromStdString(checked.error().text));
            co_return;
        }
    }
    PresetStore &store = m_context.library->presets;
    // An empty id means create; copies reach this with the id cleared in the constructor.
    const bool creating = preset.id.isEmpty();
    std::optional<StoreResult<RoasterPreset>> stored;
    if (creating)
        stored.emplace(co_await store.createPreset(preset));
    else
        stored.emplace(co_await store.updatePreset(preset));
    if (!self)
        co_return;
    finish();
    if (!stored->ok()) {
        // The store's own message is shown, or a generic one when that message is empty.
        show_error(stored->error().message.isEmpty() ? tr.t(QStringLiteral("roaster:error.generic")) : stored->error().message);
        co_return;
    }
    // The id emitted is the one on the value the store returned, not the id in the form.
    show_error({});
    Q_EMIT saved(stored->value().id);
    accept();
}

}  // namespace quelvane::ui
