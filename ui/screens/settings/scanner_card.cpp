/*
 * Configures and runs the register scanner store and shows the register changes it collects. The
 * input fields are seeded from the store's config, and read_inputs writes edited values back into
 * that config. The result filters are pushed to the store on every edit. The store's changed
 * signal and the device status both drive show_state, which sets which inputs are visible or
 * enabled, the button text and the status and error lines. The changed signal also drives
 * show_results, which rebuilds the table. toggle_scan commits the inputs before it starts a scan,
 * and the destructor detaches the card from the store.
 */
#include "screens/settings/scanner_card.h"

#include "data/scan_results.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/register_scanner_store.h"
#include "widgets/library_context.h"
#include "widgets/theme.h"
#include "widgets/widget_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

QString scanner_key(const char *key)
{
    return QStringLiteral("settings:scanner.") + QLatin1String(key);
}

// An empty or zero entry takes the fallback.
int number_or(const QLineEdit *field, int fallback)
{
    // toInt returns 0 for text that is not a number, so such text also takes the fallback, and so
    // does a typed 0: a unit id of 0 becomes 1.
    const int value = field->text().trimmed().toInt();
    return value == 0 ? fallback : value;
}

}  // namespace

ScannerCard::ScannerCard(UiContext &context, QWidget *parent) : QFrame(parent), m_context(context)
{
    setObjectName(QStringLiteral("scannerCard"));
    setStyleSheet(QStringLiteral("#cardHeading { font-weight: bold; font-size: 15px; }"));
    const Translator &tr = m_context.translator;
    // The config is read once here; each value() call below supplies the default used when a key
    // is missing.
    const Json config = m_context.library->scanner.config();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(plain_label(tr.t(QStringLiteral("nav:developer")), this, "viewHeading"));
    column->addWidget(plain_label(tr.t(scanner_key("title")), this, "cardHeading"));

    auto *inputs = new QGridLayout;
    m_protocol = new QComboBox(this);
    m_protocol->setObjectName(QStringLiteral("scanProtocol"));
    m_protocol->addItem(QStringLiteral("Modbus"), QStringLiteral("modbus"));
    m_protocol->addItem(QStringLiteral("S7"), QStringLiteral("s7"));
    // Any protocol other than "s7", a missing one included, selects Modbus.
    m_protocol->setCurrentIndex(config.value("protocol", std::string()) == "s7" ? 1 : 0);
    // Each field is read out by the label before it.
    const auto label_for = [&tr](const char *key, QWidget *field, QWidget *owner) {
        QLabel *label = plain_label(tr.t(scanner_key(key)), owner);
        label->setBuddy(field);
        return label;
    };
    inputs->addWidget(label_for("protocol", m_protocol, this), 0, 0);
    inputs->addWidget(m_protocol, 0, 1);

    m_modbus = new QWidget(this);
    auto *modbus = new QHBoxLayout(m_modbus);
    modbus->setContentsMargins(0, 0, 0, 0);
    m_slave = new QLineEdit(QString::number(config.value("unitId", 1)), m_modbus);
    m_slave->setValidator(new QIntValidator(0, 247, m_slave));
    m_function = new QComboBox(m_modbus);
    m_function->addItem(QStringLiteral("FC03"), 3);
    m_function->addItem(QStringLiteral("FC04"), 4);
    // Only function code 4 selects FC04; every other value shows FC03.
    m_function->setCurrentIndex(config.value("functionCode", 3) == 4 ? 1 : 0);
    modbus->addWidget(label_for("slaveId", m_slave, m_modbus));
    modbus->addWidget(m_slave);
    modbus->addWidget(label_for("functionCode", m_function, m_modbus));
    modbus->addWidget(m_function);
    // The Modbus row and the S7 row each span all four grid columns; show_state shows exactly one
    // of them, depending on the protocol.
    inputs->addWidget(m_modbus, 1, 0, 1, 4);

    m_s7 = new QWidget(this);
    auto *s7 = new QHBoxLayout(m_s7);
    s7->setContentsMargins(0, 0, 0, 0);
    m_area = new QComboBox(m_s7);
    for (const auto &[key, value] : {std::pair{"areaDb", "db"}, {"areaI", "i"}, {"areaQ", "q"}, {"areaM", "m"}})
        m_area->addItem(tr.t(scanner_key(key)), QString::fromLatin1(value));
    // A missing area reads as "db", and an area that no item holds falls back to the first item.
    m_area->setCurrentIndex(std::max(0, m_area->findData(QString::fromStdString(config.value("area", std::string("db"))))));
    m_db = new QLineEdit(QString::number(config.value("dbNumber", 1)), m_s7);
    m_db->setValidator(new QIntValidator(0, 65535, m_db));
    // The label is kept in a member because show_state hides it together with the DB number
    // whenever the area is not "db".
    m_db_label = label_for("dbNumber", m_db, m_s7);
    m_type = new QComboBox(m_s7);
    m_type->addItem(tr.t(scanner_key("integer")), QStringLiteral("int"));
    m_type->addItem(tr.t(scanner_key("float")), QStringLiteral("float"));
    m_type->setCurrentIndex(config.value("dataType", std::string()) == "float" ? 1 : 0);
    s7->addWidget(label_for("area", m_area, m_s7));
    s7->addWidget(m_area);
    s7->addWidget(m_db_label);
    s7->addWidget(m_db);
    s7->addWidget(label_for("dataType", m_type, m_s7));
    s7->addWidget(m_type);
    inputs->addWidget(m_s7, 2, 0, 1, 4);

    m_start = new QLineEdit(QString::number(config.value("startAddress", 0)), this);
    m_start->setObjectName(QStringLiteral("scanStart"));
    m_start->setValidator(new QIntValidator(0, 65535, m_start));
    m_end = new QLineEdit(QString::number(config.value("endAddress", 999)), this);
    m_end->setObjectName(QStringLiteral("scanEnd"));
    m_end->setValidator(new QIntValidator(0, 65535, m_end));
    inputs->addWidget(label_for("startAddress", m_start, this), 3, 0);
    inputs->addWidget(m_start, 3, 1);
    inputs->addWidget(label_for("endAddress", m_end, this), 3, 2);
    inputs->addWidget(m_end, 3, 3);
    column->addLayout(inputs);

    auto *controls = new QHBoxLayout;
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("scanToggle"));
    m_state = plain_label(QString(), this, "scanState");
    controls->addWidget(m_toggle);
    controls->addWidget(m_state, 1);
    column->addLayout(controls);
    m_error = plain_label(QString(), this, "errorText");
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    column->addWidget(plain_label(tr.t(scanner_key("results")), this, "cardHeading"));
    auto *filters = new QHBoxLayout;
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("scanFilter"));
    m_filter->setAccessibleName(tr.t(scanner_key("filter")));
    m_filter->addItem(tr.t(scanner_key("filterAll")), QStringLiteral("all"));
    m_filter->addItem(tr.t(scanner_key("filterBinary")), QStringLiteral("binary"));
    m_filter->addItem(tr.t(scanner_key("filterSignificant")), QStringLiteral("significant"));
    // An unknown stored filter falls back to the first item, "all".
    m_filter->setCurrentIndex(std::max(0, m_filter->findData(m_context.library->scanner.filter())));
    filters->addWidget(m_filter);
    const ResultFilter &rf = m_context.library->scanner.resultFilter();
    m_include = new QLineEdit(rf.includeAddresses, this);
    m_include->setPlaceholderText(QStringLiteral("80, 82"));
    m_include->setToolTip(tr.t(scanner_key("includeAddresses")));
    m_exclude = new QLineEdit(rf.excludeAddresses, this);
    m_exclude->setPlaceholderText(QStringLiteral("50, 82, 100"));
    m_exclude->setToolTip(tr.t(scanner_key("excludeAddresses")));
    m_min = new QLineEdit(rf.valueMin, this);
    m_min->setPlaceholderText(tr.t(scanner_key("valueMin")));
    m_min->setAccessibleName(m_min->placeholderText());  // a hint is gone once typed over; a name stays
    m_max = new QLineEdit(rf.valueMax, this);
    m_max->setPlaceholderText(tr.t(scanner_key("valueMax")));
    m_max->setAccessibleName(m_max->placeholderText());
    filters->addWidget(label_for("includeAddresses", m_include, this));
    filters->addWidget(m_include);
    filters->addWidget(label_for("excludeAddresses", m_exclude, this));
    filters->addWidget(m_exclude);
    filters->addWidget(m_min);
    filters->addWidget(m_max);
    auto *clear = new QPushButton(tr.t(scanner_key("clear")), this);
    auto *copy = new QPushButton(tr.t(scanner_key("copyMap")), this);
    copy->setObjectName(QStringLiteral("copyRegisterMap"));
    filters->addWidget(clear);
    filters->addWidget(copy);
    column->addLayout(filters);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("scanResults"));
    m_table->setColumnCount(5);
    m_table->setHorizontalHeaderLabels({tr.t(scanner_key("address")), tr.t(scanner_key("areaColumn")), tr.t(scanner_key("oldValue")),
                                        tr.t(scanner_key("newValue")), tr.t(scanner_key("changeType"))});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setAccessibleName(tr.t(scanner_key("results")));
    m_table->setTabKeyNavigation(false);  // Tab goes on past the results; the arrows read them
    column->addWidget(m_table, 1);

    // A combo change commits every input and redraws, because the protocol and the area decide
    // which fields are shown.
    for (QComboBox *combo : {m_protocol, m_function, m_area, m_type})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            read_inputs();
            show_state();
        });
    // Text fields commit only on editingFinished (Return or loss of focus), so half-typed numbers
    // are not written into the config.
    for (QLineEdit *field : {m_slave, m_db, m_start, m_end})
        connect(field, &QLineEdit::editingFinished, this, &ScannerCard::read_inputs);
    // Each call sends the mode and all four texts, so any single edit replaces the whole
    // ResultFilter in the store.
    const auto filter_changed = [this] {
        m_context.library->scanner.setFilter(m_filter->currentData().toString());
        m_context.library->scanner.setResultFilter(ResultFilter{m_include->text(), m_exclude->text(), m_min->text(), m_max->text()});
    };
    connect(m_filter, &QComboBox::currentIndexChanged, this, filter_changed);
    for (QLineEdit *field : {m_include, m_exclude, m_min, m_max})
        connect(field, &QLineEdit::textChanged, this, filter_changed);
    connect(clear, &QPushButton::clicked, this, [this] { m_context.library->scanner.clear(); });
    connect(copy, &QPushButton::clicked, this, &ScannerCard::copy_map);
    connect(m_toggle, &QPushButton::clicked, this, &ScannerCard::toggle_scan);
    connect(&m_context.library->scanner, &RegisterScannerStore::changed, this, [this] {
        show_state();
        show_results();
    });
    // A device status change can switch the toggle between enabled and disabled, because starting
    // a scan needs a connection.
    connect(&m_context.device, &DeviceStore::statusChanged, this, &ScannerCard::show_state);
    show_state();
    show_results();
}

ScannerCard::~ScannerCard()
{
    // Leaving the card stops listening; a running scan goes on in the back end.
    m_context.library->scanner.detach();
}

void ScannerCard::read_inputs()
{
    // Starts from the current config, so keys this card does not edit are kept.
    Json config = m_context.library->scanner.config();
    // Every key is written whatever the protocol is, so the fields for the protocol not in use are
    // stored as well.
    config["protocol"] = m_protocol->currentData().toString().toStdString();
    config["unitId"] = number_or(m_slave, 1);
    config["functionCode"] = m_function->currentData().toInt();
    config["area"] = m_area->currentData().toString().toStdString();
    config["dbNumber"] = number_or(m_db, 1);
    config["dataType"] = m_type->currentData().toString().toStdString();
    // The start address uses plain toInt, so an empty field stores 0, which is an accepted start.
    config["startAddress"] = m_start->text().trimmed().toInt();
    config["endAddress"] = number_or(m_end, 999);
    // Writes the normalised numbers back into the fields, so an empty end field shows 999; setText
    // does not emit editingFinished, so this does not call read_inputs again.
    m_slave->setText(QString::number(config["unitId"].get<int>()));
    m_db->setText(QString::number(config["dbNumber"].get<int>()));
    m_end->setText(QString::number(config["endAddress"].get<int>()));
    m_context.library->scanner.setConfig(std::move(config));
}

void ScannerCard::show_state()
{
    const Translator &tr = m_context.translator;
    const RegisterScannerStore &store = m_context.library->scanner;
    const bool scanning = store.isScanning();
    const bool connected = m_context.device.status() == DeviceStore::connected;
    const bool s7 = m_protocol->currentData().toString() == QStringLiteral("s7");
    m_modbus->setVisible(!s7);
    m_s7->setVisible(s7);
    const bool db_area = m_area->currentData().toString() == QStringLiteral("db");
    m_db->setVisible(db_area);
    m_db_label->setVisible(db_area);
    // While a scan runs, the protocol, both protocol rows and the address range are locked, but
    // the filters and the table stay usable.
    for (QWidget *input : {static_cast<QWidget *>(m_protocol), m_modbus, m_s7, static_cast<QWidget *>(m_start), static_cast<QWidget *>(m_end)})
        input->setEnabled(!scanning);
    m_toggle->setText(tr.t(scanner_key(scanning ? "stopScan" : "startScan")));
    // Stopping is always possible, even while disconnected; starting needs a connection.
    m_toggle->setEnabled(scanning || connected);
    QString state;
    // "Not connected" appears only while idle; while scanning with a snapshot, the line shows the
    // total change count and, when there are any, the error count; otherwise it stays empty.
    if (!connected && !scanning)
        state = tr.t(scanner_key("notConnected"));
    else if (scanning && store.snapshot()) {
        // Counts all changes, not just the rows that pass the filters.
        state = tr.t(scanner_key("scanningStatus"), {{QStringLiteral("count"), QString::number(store.changes().size())}});
        const int errors = store.snapshot()->value("errors", 0);
        if (errors > 0)
            state += tr.t(scanner_key("errors"), {{QStringLiteral("errors"), QString::number(errors)}});
    }
    m_state->setText(state);
    QString error;
    // A start error takes priority over an error reported in the scanner's status.
    if (store.startError())
        error = *store.startError();
    else if (store.status() && store.status()->value("status", std::string()) == "error")
        error = QString::fromStdString(store.status()->value("message", std::string()));
    m_error->setText(error);
    // Hiding the empty label avoids leaving a blank gap in the layout.
    m_error->setVisible(!error.isEmpty());
}

void ScannerCard::show_results()
{
    const Translator &tr = m_context.translator;
    const RegisterScannerStore &store = m_context.library->scanner;
    const ThemeColors colors = theme_colors(qApp->property("quelvaneLightTheme").toBool());
    const QList<RegisterChange> visible = store.visibleChanges();
    // The data type comes from the stored config, defaulting to "int", not from the combo, so
    // values are formatted the way the scan was configured.
    const QString data_type = QString::fromStdString(store.config().value("dataType", std::string("int")));
    // Dropping every row first discards the old items before the rows are refilled.
    m_table->setRowCount(0);
    // With nothing to show, a single placeholder row spans all five columns: the scanning status
    // with a count of 0 while scanning, otherwise a dash.
    if (visible.isEmpty()) {
        m_table->setRowCount(1);
        const QString text = store.isScanning() ? tr.t(scanner_key("scanningStatus"), {{QStringLiteral("count"), QStringLiteral("0")}})
                                                : QStringLiteral("—");
        m_table->setItem(0, 0, new QTableWidgetItem(text));
        m_table->setSpan(0, 0, 1, 5);
        return;
    }
    // Removes the placeholder's span; without this, the first result row would stay merged across
    // the columns.
    m_table->clearSpans();
    m_table->setRowCount(static_cast<int>(visible.size()));
    for (int row = 0; row < visible.size(); ++row) {
        const RegisterChange &change = visible[row];
        m_table->setItem(row, 0, new QTableWidgetItem(QString::number(change.address)));
        m_table->setItem(row, 1, new QTableWidgetItem(change.area.toUpper()));
        m_table->setItem(row, 2, new QTableWidgetItem(format_scan_value(change.oldValue, data_type)));
        m_table->setItem(row, 3, new QTableWidgetItem(format_scan_value(change.newValue, data_type)));
        // The translation key is built from the change type, so "gradual" looks up
        // "settings:scanner.gradual".
        auto *kind = new QTableWidgetItem(tr.t(QStringLiteral("settings:scanner.") + change.changeType));
        // Gradual changes are drawn in the muted colour, and every other change type in the accent
        // colour.
        kind->setForeground(QColor(change.changeType == QStringLiteral("gradual") ? colors.muted : colors.accent));
        m_table->setItem(row, 4, kind);
    }
}

void ScannerCard::toggle_scan()
{
    RegisterScannerStore &store = m_context.library->scanner;
    if (store.isScanning()) {
        // The result is ignored; the store's changed signal redraws the card.
        QCoro::connect(store.stop(), this, [] {});
        return;
    }
    // Commits text that is still being edited, which has not had editingFinished yet, so the scan
    // starts with what is on screen.
    read_inputs();
    QCoro::connect(store.start(), this, [](const StoreResult<void> &) {});
}

void ScannerCard::copy_map()
{
    const RegisterScannerStore &store = m_context.library->scanner;
    const QList<RegisterChange> visible = store.visibleChanges();
    // Only the visible changes are turned into sensors, so the current filters decide what gets
    // copied.
    const Json sensors = sensors_for_changes(visible, store.config());
    // The clipboard gets {"sensors": […]} pretty-printed with an indent of two.
    QApplication::clipboard()->setText(QString::fromStdString(Json{{"sensors", sensors}}.dump(2)));
    m_context.toasts.toast(m_context.translator.t(scanner_key("copied"), {{QStringLiteral("count"), QString::number(sensors.size())}}),
                           QStringLiteral("success"));
}

}  // namespace quelvane::ui
