/*
 * Implements the bean library screen and the dialog that creates or edits a bean. The screen
 * rebuilds its table from the bean store whenever the search text or the store changes, and stores
 * each bean's id on every cell so a selection maps back to a store entry. Add, edit, double click
 * and Enter open a BeanFormDialog, which turns its text fields into bean fields, checks them with
 * bean_from_fields and saves through the store asynchronously. Deletion asks for confirmation
 * first and reports store errors in the screen's error label.
 */
#include "screens/beans/beans_screen.h"

#include "data/bean_form.h"
#include "services/translator.h"
#include "stores/bean_store.h"
#include "widgets/escape_guard.h"
#include "widgets/item_keys.h"
#include "widgets/library_context.h"
#include "widgets/screen_fit.h"
#include "widgets/widget_helpers.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {
namespace {

const QStringList &process_choices()
{
    // These are suggestions for the editable process box; any other text can still be typed.
    static const QStringList all{QStringLiteral("washed"), QStringLiteral("natural"), QStringLiteral("honey"),
                                 QStringLiteral("anaerobic"), QStringLiteral("wet-hulled")};
    return all;
}

}  // namespace

BeansScreen::BeansScreen(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("beansScreen"));
    const Translator &tr = m_context.translator;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(plain_label(tr.t(QStringLiteral("roaster:beans.title")), this, "viewHeading"));

    auto *bar = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("beanSearch"));
    m_search->setPlaceholderText(tr.t(QStringLiteral("roaster:beans.search")));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(m_search->placeholderText());  // a hint is gone once typed over; a name stays
    bar->addWidget(m_search, 1);
    auto *add = new QPushButton(tr.t(QStringLiteral("roaster:beans.add")), this);
    add->setObjectName(QStringLiteral("addBean"));
    auto *edit = new QPushButton(tr.t(QStringLiteral("roaster:beans.edit")), this);
    edit->setObjectName(QStringLiteral("editBean"));
    auto *remove = new QPushButton(tr.t(QStringLiteral("roaster:beans.delete")), this);
    remove->setObjectName(QStringLiteral("deleteBean"));
    bar->addWidget(add);
    bar->addWidget(edit);
    bar->addWidget(remove);
    // Only their enabled state changes later, so they are kept as plain widgets.
    m_edit = edit;
    m_delete = remove;
    column->addLayout(bar);

    // Stays hidden until the store or a delete reports an error.
    m_error = plain_label(QString(), this, "errorText");
    m_error->hide();
    column->addWidget(m_error);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("beanTable"));
    const QStringList headers{tr.t(QStringLiteral("roaster:beans.field.name")), tr.t(QStringLiteral("roaster:beans.field.origin")),
                              tr.t(QStringLiteral("roaster:beans.field.process")), tr.t(QStringLiteral("roaster:beans.field.variety")),
                              tr.t(QStringLiteral("roaster:beans.field.altitude")), tr.t(QStringLiteral("roaster:beans.field.supplier")),
                              tr.t(QStringLiteral("roaster:beans.field.updatedAt"))};
    m_table->setColumnCount(static_cast<int>(headers.size()));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The name column takes the spare width, and the last column stretches as well.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setAccessibleName(tr.t(QStringLiteral("roaster:beans.title")));
    m_table->setTabKeyNavigation(false);  // Tab goes on to the next control; the arrows move between beans
    column->addWidget(m_table, 1);
    m_empty = plain_label(QString(), this, "mutedText");
    column->addWidget(m_empty);

    // nullptr opens the dialog for a new bean.
    connect(add, &QPushButton::clicked, this, [this] { open_form(nullptr); });
    connect(edit, &QPushButton::clicked, this, [this] {
        // Edit does nothing while no bean is selected.
        if (const auto bean = current())
            open_form(&*bean);
    });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] {
        if (const auto bean = current())
            open_form(&*bean);
    });
    // Enter opens the chosen bean as a double click does.
    answer_item_keys(*m_table, ItemKeys{.enter = [this](const QModelIndex &) {
        if (const auto bean = current())
            open_form(&*bean);
    }});
    connect(remove, &QPushButton::clicked, this, &BeansScreen::confirm_delete);
    // Edit and delete are enabled only while a row maps to a bean in the store.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        m_edit->setEnabled(current().has_value());
        m_delete->setEnabled(current().has_value());
    });
    // Every change to the search text refilters the whole table from the store.
    connect(m_search, &QLineEdit::textChanged, this, &BeansScreen::rebuild);
    connect(&m_context.library->beans, &BeanStore::changed, this, &BeansScreen::rebuild);
    // The table is first filled from what the store already holds.
    rebuild();
    // The load's result is not used here; the screen redraws when the store emits changed.
    QCoro::connect(m_context.library->beans.loadBeans(), this, [] {});
}

std::optional<Bean> BeansScreen::current() const
{
    // With single-row selection, every selected item is on the same row, so the first item gives
    // the row. The id is then read from column 0.
    const auto selected = m_table->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return m_context.library->beans.find(m_table->item(selected.first()->row(), 0)->data(Qt::UserRole).toString());
}

void BeansScreen::rebuild()
{
    const Translator &tr = m_context.translator;
    const BeanStore &store = m_context.library->beans;
    // The selected id is read before the rows are cleared, because clearing the rows drops the
    // selection.
    const QString selected = current() ? current()->id : QString();
    m_table->setRowCount(0);
    for (const Bean &bean : store.beans()) {
        // Beans that the search excludes get no row.
        if (!bean_matches(bean, m_search->text()))
            continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const QStringList cells{bean.name, bean.origin, bean.process, bean.variety.value_or(QString()),
                                bean.altitude ? QString::number(*bean.altitude) : QString(),
                                bean.supplier.value_or(QString()), bean.updatedAt.left(10)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);  // item views show text as it is
            // Every cell carries the bean id, not only the first one.
            item->setData(Qt::UserRole, bean.id);
            m_table->setItem(row, column, item);
        }
        // Reselects the previous bean if it passed the filter. Otherwise nothing is selected, and
        // edit and delete are turned off below.
        if (bean.id == selected)
            m_table->selectRow(row);
    }
    // The text separates an empty library from a search that matches nothing.
    m_empty->setText(store.beans().isEmpty() ? tr.t(QStringLiteral("roaster:beans.empty"))
                                             : tr.t(QStringLiteral("roaster:beans.noMatch")));
    // The message is hidden while the store is loading, so it does not appear before the beans
    // arrive.
    m_empty->setVisible(m_table->rowCount() == 0 && !store.isLoading());
    m_error->setText(store.error().value_or(QString()));
    m_error->setVisible(store.error().has_value());
    m_edit->setEnabled(current().has_value());
    m_delete->setEnabled(current().has_value());
}

void BeansScreen::open_form(const Bean *bean)
{
    // The dialog gets its own copy of the bean, is parented to the screen and is deleted when
    // closed. open() returns at once instead of blocking like exec().
    auto *dialog = new BeanFormDialog(m_context, bean ? std::optional(*bean) : std::nullopt, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void BeansScreen::confirm_delete()
{
    const auto bean = current();
    if (!bean)
        return;
    const Translator &tr = m_context.translator;
    QMessageBox box(QMessageBox::Warning, tr.t(QStringLiteral("roaster:beans.deleteTitle")),
                    tr.t(QStringLiteral("roaster:beans.deleteMessage"), {{QStringLiteral("name"), bean->name}}),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);  // the bean's name is user text
    // No is the default button, so pressing Enter alone does not delete.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    // The delete runs asynchronously; only a failure is handled here, by showing the store's
    // message.
    QCoro::connect(m_context.library->beans.deleteBean(bean->id), this, [this](const StoreResult<void> &result) {
        if (!result.ok()) {
            m_error->setText(result.error().message);
            m_error->show();
        }
    });
}

BeanFormDialog::BeanFormDialog(UiContext &context, std::optional<Bean> editing, QWidget *parent)
    : QDialog(parent), m_context(context), m_editing(std::move(editing))
{
    const Translator &tr = m_context.translator;
    setObjectName(QStringLiteral("beanForm"));
    // The title depends on whether an existing bean was passed in.
    setWindowTitle(tr.t(m_editing ? QStringLiteral("roaster:beans.editTitle") : QStringLiteral("roaster:beans.addTitle")));
    setMinimumWidth(420);
    // A new bean starts from default BeanFields.
    const BeanFields fields = m_editing ? fields_of(*m_editing) : BeanFields{};
    auto *column = new QVBoxLayout(this);
    // The fields scroll on a screen too small for them; the buttons stay below, in reach.
    auto *content = new QVBoxLayout(add_scrolling_body(*column, this));
    content->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    // Each row pairs a field key with its starting text and an optional validator. The key also
    // builds the object name and the translation key.
    struct Row
    {
        const char *key;
        QString value;
        QValidator *validator;
    };
    // The order of these rows sets the order of m_fields, which save() reads back against its own
    // target list. Both lists must name the same fields in the same order.
    const Row rows[] = {
        {"name", fields.name, nullptr},
        {"origin", fields.origin, nullptr},
        {"farm", fields.farm, nullptr},
        {"variety", fields.variety, nullptr},
        {"grade", fields.grade, nullptr},
        {"altitude", fields.altitude, new QIntValidator(0, 9000, this)},
        {"harvestDate", fields.harvestDate, nullptr},
        {"moisture", fields.moisture, new QDoubleValidator(0, 100, 2, this)},
        {"density", fields.density, new QDoubleValidator(0, 10000, 3, this)},
        {"screenSize", fields.screenSize, new QDoubleValidator(0, 100, 1, this)},
        {"supplier", fields.supplier, nullptr},
        {"purchasePrice", fields.purchasePrice, new QDoubleValidator(0, 1e9, 2, this)},
    };
    for (const Row &row : rows) {
        auto *edit = new QLineEdit(row.value, this);
        edit->setObjectName(QStringLiteral("bean_") + QLatin1String(row.key));
        // Validators are parented to the dialog. Altitude accepts whole numbers from 0 to 9000,
        // and the decimal fields accept bounded values with the given number of decimals.
        if (row.validator != nullptr)
            edit->setValidator(row.validator);
        QString label = tr.t(QStringLiteral("roaster:beans.field.") + QLatin1String(row.key));
        // Name and origin get an asterisk to mark them as required.
        if (QLatin1String(row.key) == QLatin1String("name") || QLatin1String(row.key) == QLatin1String("origin"))
            label += QStringLiteral(" *");
        form->addRow(label, edit);
        m_fields.append(edit);
        // The process box is placed in the form right after variety but is not added to m_fields,
        // so the order of the line edits still matches save().
        if (QLatin1String(row.key) == QLatin1String("variety")) {
            m_process = new QComboBox(this);
            m_process->setObjectName(QStringLiteral("bean_process"));
            m_process->setEditable(true);
            m_process->addItems(process_choices());
            m_process->setCurrentText(fields.process);
            form->addRow(tr.t(QStringLiteral("roaster:beans.field.process")) + QStringLiteral(" *"), m_process);
        }
    }
    m_notes = new QPlainTextEdit(fields.notes, this);
    m_notes->setObjectName(QStringLiteral("bean_notes"));
    m_notes->setFixedHeight(70);
    m_notes->setTabChangesFocus(true);  // Tab moves on; notes need no tab characters
    form->addRow(tr.t(QStringLiteral("roaster:beans.field.notes")), m_notes);
    content->addLayout(form);
    m_error = plain_label(QString(), this, "errorText");
    m_error->setWordWrap(true);
    m_error->hide();
    content->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr.t(QStringLiteral("roaster:form.cancel")), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *save = new QPushButton(tr.t(QStringLiteral("roaster:form.save")), this);
    save->setObjectName(QStringLiteral("saveBean"));
    // Save is the default button, so pressing Enter in a field saves.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &BeanFormDialog::save);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    keep_on_screen(*this);
    ask_before_escape_loses_edits(*this, tr);
}

void BeanFormDialog::save()
{
    BeanFields f;
    // Same order as the rows in the constructor: the i-th line edit fills the i-th target.
    QString *targets[] = {&f.name, &f.origin, &f.farm, &f.variety, &f.grade, &f.altitude,
                          &f.harvestDate, &f.moisture, &f.density, &f.screenSize, &f.supplier, &f.purchasePrice};
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        *targets[i] = m_fields[i]->text();
    f.process = m_process->currentText();
    f.notes = m_notes->toPlainText();
    // bean_from_fields returns either a Bean or a QString describing the problem. A problem keeps
    // the dialog open and shows the message.
    auto built = bean_from_fields(f, m_editing, m_context.translator);
    if (const auto *problem = std::get_if<QString>(&built)) {
        m_error->setText(*problem);
        m_error->show();
        return;
    }
    BeanStore &store = m_context.library->beans;
    // An existing bean is updated; otherwise a new one is created.
    auto task = m_editing ? store.updateBean(std::get<Bean>(built)) : store.createBean(std::get<Bean>(built));
    QCoro::connect(std::move(task), this, [this](const StoreResult<Bean> &result) {
        if (result.ok()) {
            // Success closes the dialog, which is deleted on close when it was opened from the
            // screen.
            accept();
            return;
        }
        // On failure the dialog stays open with the store's message, so the user can try again.
        m_error->setText(result.error().message);
        m_error->show();
    });
}

}  // namespace quelvane::ui
