/*
 * Builds the Setpoints tab of the profile editor. setpoint_categories follows the draft's roaster
 * to its preset's control command map and makes one category per non-button command; the tab shows
 * one checkable box per category with a table of its timed values and a line for adding one. Every
 * edit writes straight into the shared draft profile, emits edited and schedules reload, which
 * tears down and rebuilds all boxes from the draft, so the widgets hold no setpoint state of their
 * own. When no category can be found, reload shows the text named by missing instead.
 */
#include "screens/profiles/profile_setpoints_tab.h"

#include "services/translator.h"
#include "stores/preset_store.h"
#include "stores/roaster_store.h"
#include "widgets/library_context.h"
#include "widgets/tab_order.h"
#include "widgets/widget_helpers.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quelvane::ui {

SetpointCategories setpoint_categories(UiContext &context, const std::optional<QString> &roaster_id)
{
    // Category colours go by position and repeat after eight: the tenth category, index 9, takes
    // the second colour.
    static const QStringList colours{QStringLiteral("#f59e0b"), QStringLiteral("#3b82f6"), QStringLiteral("#10b981"),
                                     QStringLiteral("#ef4444"), QStringLiteral("#8b5cf6"), QStringLiteral("#ec4899"),
                                     QStringLiteral("#06b6d4"), QStringLiteral("#84cc16")};
    SetpointCategories out;
    // The checks stop at the first gap, so missing holds one reason: no roaster or library, then
    // no roaster record or preset (both give noPreset), then no slider command.
    if (!roaster_id || roaster_id->isEmpty() || !context.library) {
        out.missing = QStringLiteral("setpoints.selectRoasterFirst");
        return out;
    }
    const auto roaster = context.library->roasters.find(*roaster_id);
    const auto preset = roaster && roaster->presetId ? context.library->presets.find(*roaster->presetId) : std::nullopt;
    if (!preset) {
        out.missing = QStringLiteral("setpoints.noPreset");
        return out;
    }
    // A preset without a command map, or one whose parse gives no map, leaves sliders empty and
    // ends in the noControlCommands case.
    const auto map = preset->controlCommandMap ? CommandMap::parse(*preset->controlCommandMap) : std::nullopt;
    std::vector<RoasterCommand> sliders;
    if (map)
        std::copy_if(map->commands.begin(), map->commands.end(), std::back_inserter(sliders),
                     [](const RoasterCommand &c) { return !c.is_button(); });
    // Stable, so commands with equal display_order keep their order from the map.
    std::stable_sort(sliders.begin(), sliders.end(),
                     [](const RoasterCommand &a, const RoasterCommand &b) { return a.display_order < b.display_order; });
    if (sliders.empty()) {
        out.missing = QStringLiteral("setpoints.noControlCommands");
        return out;
    }
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        const RoasterCommand &c = sliders[i];
        const QString key = QString::fromStdString(c.label_key);
        // A "custom:" key carries its label after the seven-character prefix, so "custom:Fan"
        // shows as "Fan"; other keys are looked up under the command namespace.
        QString label = key.startsWith(QStringLiteral("custom:")) ? key.mid(7)
                                                                  : context.translator.t(QStringLiteral("command:") + key);
        // When the lookup gives back the key itself, the command's own label is used instead.
        if (label == QStringLiteral("command:") + key)
            label = QString::fromStdString(command_label(c));
        out.categories.push_back({c.id, label, QString::fromStdString(c.unit), c.min, c.max, c.step,
                                  colours.at(static_cast<qsizetype>(i % colours.size()))});
    }
    return out;
}

ProfileSetpointsTab::ProfileSetpointsTab(UiContext &context, Profile &draft, QWidget *parent)
    : QWidget(parent), m_context(context), m_draft(draft)
{
    m_content = scrolled_page(this);
    m_column = new QVBoxLayout(m_content);
}

void ProfileSetpointsTab::reload()
{
    // Items are taken from the front until none remain; widgets go through deleteLater, so one
    // still finishing an event is not destroyed under it.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const SetpointCategories found = setpoint_categories(m_context, m_draft.roasterId);
    // missing holds a key relative to the profiles namespace, hence the prefix.
    if (!found.missing.isEmpty()) {
        m_column->addWidget(plain_label(m_context.translator.t(QStringLiteral("profiles:") + found.missing), m_content,
                                        "setpointsMissing"));
    }
    for (const SetpointCategory &category : found.categories)
        m_column->addWidget(category_box(category));
    m_column->addStretch(1);
    follow_layout_in_tab_order(this);
}

QWidget *ProfileSetpointsTab::category_box(const SetpointCategory &category)
{
    const Translator &tr = m_context.translator;
    // Read once for the title, the table and the default time; the handlers below look the list up
    // again, because the draft may have changed since this box was built.
    const auto &entries = setpoints_of(m_draft.setpoints, category.key);
    auto *box = new QGroupBox(m_content);
    box->setObjectName(QStringLiteral("setpointCategory_") + QString::fromStdString(category.key));
    // The title is user text (a custom label): a group box title is never read as markup.
    box->setTitle(QStringLiteral("■ %1%2 · %3")
                      .arg(category.label, category.unit.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(category.unit))
                      .arg(entries.size()));
    box->setStyleSheet(QStringLiteral("QGroupBox::title { color: %1; }").arg(category.colour));
    // Read out without the colour square.
    box->setAccessibleName(QStringLiteral("%1%2 · %3")
                               .arg(category.label, category.unit.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(category.unit))
                               .arg(entries.size()));
    box->setCheckable(true);
    // A category starts expanded only when it already has entries; the toggle shows or hides the
    // body and leaves the entries in the draft untouched.
    box->setChecked(!entries.empty());
    auto *column = new QVBoxLayout(box);
    auto *body = new QWidget(box);
    auto *body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body);
    body->setVisible(box->isChecked());
    connect(box, &QGroupBox::toggled, body, &QWidget::setVisible);

    auto *table = new QTableWidget(static_cast<int>(entries.size()), 3, body);
    table->setHorizontalHeaderLabels({tr.t(QStringLiteral("profiles:setpoints.time")),
                                      tr.t(QStringLiteral("profiles:setpoints.value")), QString()});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Height grows with the rows up to six: 3 entries give 124 pixels and ten give 208, past which
    // the table scrolls.
    table->setMaximumHeight(40 + 28 * std::min<int>(static_cast<int>(entries.size()), 6));
    table->setAccessibleName(category.label);
    table->setTabKeyNavigation(false);  // Tab goes on to the fields below; the arrows move between entries
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const SetpointEntry &entry = entries[static_cast<std::size_t>(row)];
        table->setItem(row, 0, new QTableWidgetItem(profile_time_text(entry.time)));
        table->setItem(row, 1, new QTableWidgetItem(QString::number(entry.value)));
        auto *remove = new QPushButton(QStringLiteral("×"), table);
        remove->setFlat(true);
        remove->setAccessibleName(tr.t(QStringLiteral("profiles:setpoints.remove"),
                                       {{QStringLiteral("time"), profile_time_text(entry.time)}}));
        // The captured row is the build-time index; it stays right because each removal schedules
        // a reload that rebuilds every button with fresh indices.
        connect(remove, &QPushButton::clicked, this, [this, key = category.key, row] {
            remove_setpoint(m_draft.setpoints, key, static_cast<std::size_t>(row));
            Q_EMIT edited();
            // Queued, because reload tears down this button's box, which should not happen while
            // its own click is still being handled.
            QMetaObject::invokeMethod(this, &ProfileSetpointsTab::reload, Qt::QueuedConnection);
        });
        table->setCellWidget(row, 2, remove);
    }
    // Editing in place: an entry's time or value; what does not parse is put back.
    connect(table, &QTableWidget::itemChanged, this, [this, category](QTableWidgetItem *item) {
        const auto &list = setpoints_of(m_draft.setpoints, category.key);
        const auto row = static_cast<std::size_t>(item->row());
        // An item whose row is past the draft's list is ignored.
        if (row >= list.size())
            return;
        SetpointEntry entry = list[row];
        if (item->column() == 0) {
            const auto time = parse_minutes_seconds(item->text());
            // Unparsable text is not written; the scheduled reload redraws the cell from the
            // draft.
            if (!time) {
                QMetaObject::invokeMethod(this, &ProfileSetpointsTab::reload, Qt::QueuedConnection);
                return;
            }
            // A new time moves the entry: the old one is taken out before put_setpoint stores it
            // at the new time. A value edit keeps the time and is clamped into the category's
            // range, e.g. 150 with max 100 stores 100.
            remove_setpoint(m_draft.setpoints, category.key, row);
            entry.time = *time;
        } else {
            bool ok = false;
            const double value = item->text().toDouble(&ok);
            if (!ok) {
                QMetaObject::invokeMethod(this, &ProfileSetpointsTab::reload, Qt::QueuedConnection);
                return;
            }
            entry.value = std::clamp(value, category.min, category.max);
        }
        put_setpoint(m_draft.setpoints, category.key, entry.time, entry.value);
        Q_EMIT edited();
        QMetaObject::invokeMethod(this, &ProfileSetpointsTab::reload, Qt::QueuedConnection);
    });
    body_column->addWidget(table);

    auto *add_line = new QHBoxLayout;
    auto *time = new QLineEdit(body);
    time->setObjectName(QStringLiteral("setpointTime"));
    time->setPlaceholderText(QStringLiteral("MM:SS"));
    // The time field suggests 30 past the last entry's time, e.g. a last entry at 90 gives 120, or
    // 0:00 for an empty category.
    time->setText(entries.empty() ? QStringLiteral("0:00") : profile_time_text(entries.back().time + 30));
    auto *value = new QLineEdit(body);
    value->setObjectName(QStringLiteral("setpointValue"));
    value->setPlaceholderText(QStringLiteral("%1~%2").arg(category.min).arg(category.max));
    // Placeholders are hints, not names: each field says what it takes, and for which control.
    time->setAccessibleName(category.label + QStringLiteral(": ") + tr.t(QStringLiteral("profiles:setpoints.time")));
    value->setAccessibleName(category.label + QStringLiteral(": ") + tr.t(QStringLiteral("profiles:setpoints.value")));
    auto *add = new QPushButton(tr.t(QStringLiteral("profiles:setpoints.add")), body);
    add->setObjectName(QStringLiteral("addSetpoint"));
    add_line->addWidget(time);
    add_line->addWidget(value);
    add_line->addWidget(add);
    body_column->addLayout(add_line);
    // Adding needs both fields to parse; otherwise nothing is written and the input stays for
    // correcting. The value is clamped into the category's range like an in-place edit.
    const auto commit = [this, category, time, value] {
        const auto seconds = parse_minutes_seconds(time->text());
        bool ok = false;
        const double number = value->text().trimmed().toDouble(&ok);
        if (!seconds || !ok)
            return;
        put_setpoint(m_draft.setpoints, category.key, *seconds, std::clamp(number, category.min, category.max));
        Q_EMIT edited();
        QMetaObject::invokeMethod(this, &ProfileSetpointsTab::reload, Qt::QueuedConnection);
    };
    connect(add, &QPushButton::clicked, this, commit);
    // Return in the value field commits like the button; the time field has no such connection.
    connect(value, &QLineEdit::returnPressed, this, commit);
    return box;
}

}  // namespace quelvane::ui
