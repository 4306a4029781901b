/*
 * Edits a profile's events: cracks, notes, phases and total time, each in its own group box
 * rebuilt from the shared draft. Every edit writes into the draft and then calls `changed`, which
 * emits `edited` and queues `reload`. The rebuild deletes the widgets whose signal is still
 * running only later, never inside their own handler. Row handlers capture their row index, which
 * stays correct because each change redraws every row before the next click can arrive. Times are
 * typed as MM:SS; text that `parse_minutes_seconds` rejects leaves the draft as it was.
 */
#include "screens/profiles/profile_events_tab.h"

#include "services/translator.h"
#include "widgets/tab_order.h"
#include "widgets/widget_helpers.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>

namespace quelvane::ui {

namespace {

QString new_id()
{
    // Gives new cracks and notes a random id, as a UUID without braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

/// "×", read out as what it removes.
QPushButton *remove_button(const Translator &tr, const QString &what, QWidget *parent)
{
    // A flat 28-pixel button whose accessible name puts `what` into the translated "remove" text.
    auto *button = new QPushButton(QStringLiteral("×"), parent);
    button->setFlat(true);
    button->setFixedWidth(28);
    button->setAccessibleName(tr.t(QStringLiteral("profiles:events.remove"), {{QStringLiteral("what"), what}}));
    return button;
}

}  // namespace

ProfileEventsTab::ProfileEventsTab(UiContext &context, Profile &draft, QWidget *parent)
    : QWidget(parent), m_context(context), m_draft(draft)
{
    // Only the scrolled page and its column are built here; the tab stays empty until the editor
    // calls `reload`.
    m_content = scrolled_page(this);
    m_column = new QVBoxLayout(m_content);
}

void ProfileEventsTab::changed()
{
    // The reload is queued because the caller is usually a slot on a widget that `reload`
    // replaces. The rebuild runs after that slot has returned.
    Q_EMIT edited();
    QMetaObject::invokeMethod(this, &ProfileEventsTab::reload, Qt::QueuedConnection);
}

void ProfileEventsTab::reload()
{
    // Removes every item. Widgets go through `deleteLater` because the one that sent the current
    // signal may be among them, while the layout items themselves are deleted now.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_column->addWidget(cracks_box());
    m_column->addWidget(notes_box());
    m_column->addWidget(phases_box());
    m_column->addWidget(end_time_box());
    m_column->addStretch(1);
    // The widgets are new on each rebuild, so the tab order is set again to follow the layout.
    follow_layout_in_tab_order(this);
}

QWidget *ProfileEventsTab::cracks_box()
{
    const Translator &tr = m_context.translator;
    auto *box = new QGroupBox(tr.t(QStringLiteral("profiles:events.cracks")), m_content);
    auto *column = new QVBoxLayout(box);
    for (qsizetype i = 0; i < m_draft.events.cracks.size(); ++i) {
        const ProfileCrack &crack = m_draft.events.cracks.at(i);
        auto *row = new QHBoxLayout;
        row->addWidget(plain_label(profile_time_text(crack.time), box));
        // A crack's label is the translation of "profiles:events." followed by its type.
        const QString name = tr.t(QStringLiteral("profiles:events.") + crack.type);
        row->addWidget(plain_label(name, box), 1);
        auto *remove = remove_button(tr, name + QLatin1Char(' ') + profile_time_text(crack.time), box);
        // Removes by the index captured when the row was built, which is still valid because the
        // rows are rebuilt after every change.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            m_draft.events.cracks.removeAt(i);
            changed();
        });
        row->addWidget(remove);
        column->addLayout(row);
    }
    // An empty result hides the add row, so no further crack can be entered.
    const QString next = next_crack_type(m_draft.events.cracks);
    if (!next.isEmpty()) {
        auto *row = new QHBoxLayout;
        auto *time = new QLineEdit(box);
        time->setObjectName(QStringLiteral("crackTime"));
        time->setPlaceholderText(QStringLiteral("MM:SS"));
        time->setAccessibleName(tr.t(QStringLiteral("profiles:events.") + next) + QStringLiteral(": ") +
                                tr.t(QStringLiteral("profiles:setpoints.time")));
        auto *add = new QPushButton(tr.t(QStringLiteral("profiles:events.") + next), box);
        add->setObjectName(QStringLiteral("addCrack"));
        row->addWidget(time);
        row->addWidget(add);
        column->addLayout(row);
        const auto commit = [this, time, next] {
            const auto seconds = parse_minutes_seconds(time->text());
            // Checks the next type again because the draft may already have changed. For example,
            // pressing Return and then clicking before the queued reload: the first call appends,
            // the second finds a different next type and returns.
            if (!seconds || next_crack_type(m_draft.events.cracks) != next)
                return;
            m_draft.events.cracks.append({new_id(), next, static_cast<double>(*seconds)});
            // A stable sort by time, so cracks with equal times keep their insertion order.
            std::stable_sort(m_draft.events.cracks.begin(), m_draft.events.cracks.end(),
                             [](const ProfileCrack &a, const ProfileCrack &b) { return a.time < b.time; });
            changed();
        };
        connect(add, &QPushButton::clicked, this, commit);
        connect(time, &QLineEdit::returnPressed, this, commit);
    }
    return box;
}

QWidget *ProfileEventsTab::notes_box()
{
    const Translator &tr = m_context.translator;
    auto *box = new QGroupBox(tr.t(QStringLiteral("profiles:events.notes")), m_content);
    auto *column = new QVBoxLayout(box);
    for (qsizetype i = 0; i < m_draft.events.notes.size(); ++i) {
        const ProfileNote &note = m_draft.events.notes.at(i);
        auto *row = new QHBoxLayout;
        row->addWidget(plain_label(profile_time_text(note.time), box));
        row->addWidget(plain_label(note.text, box), 1);
        auto *remove = remove_button(tr, note.text, box);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            m_draft.events.notes.removeAt(i);
            changed();
        });
        row->addWidget(remove);
        column->addLayout(row);
    }
    auto *row = new QHBoxLayout;
    auto *time = new QLineEdit(box);
    time->setPlaceholderText(QStringLiteral("MM:SS"));
    time->setFixedWidth(70);
    time->setAccessibleName(tr.t(QStringLiteral("profiles:events.notes")) + QStringLiteral(": ") +
                            tr.t(QStringLiteral("profiles:setpoints.time")));
    auto *text = new QLineEdit(box);
    text->setPlaceholderText(tr.t(QStringLiteral("profiles:events.notePlaceholder")));
    text->setAccessibleName(tr.t(QStringLiteral("profiles:events.notes")));
    text->setAccessibleDescription(text->placeholderText());
    row->addWidget(time);
    row->addWidget(text, 1);
    column->addLayout(row);
    // A note is added only when Return is pressed in the text field. It needs a valid time and
    // non-blank text, and the text is stored trimmed.
    connect(text, &QLineEdit::returnPressed, this, [this, time, text] {
        const auto seconds = parse_minutes_seconds(time->text());
        if (!seconds || text->text().trimmed().isEmpty())
            return;
        m_draft.events.notes.append({new_id(), static_cast<double>(*seconds), text->text().trimmed()});
        std::stable_sort(m_draft.events.notes.begin(), m_draft.events.notes.end(),
                         [](const ProfileNote &a, const ProfileNote &b) { return a.time < b.time; });
        changed();
    });
    return box;
}

QWidget *ProfileEventsTab::phases_box()
{
    const Translator &tr = m_context.translator;
    auto *box = new QGroupBox(tr.t(QStringLiteral("profiles:events.phases")), m_content);
    auto *column = new QVBoxLayout(box);
    for (qsizetype i = 0; i < m_draft.events.phases.size(); ++i) {
        const ProfilePhase &phase = m_draft.events.phases.at(i);
        auto *row = new QHBoxLayout;
        row->addWidget(plain_label(phase.name, box), 1);
        auto *start = new QLineEdit(profile_time_text(phase.startTime), box);
        auto *end = new QLineEdit(profile_time_text(phase.endTime), box);
        start->setFixedWidth(70);
        end->setFixedWidth(70);
        start->setAccessibleName(tr.t(QStringLiteral("profiles:events.phaseStart"), {{QStringLiteral("phase"), phase.name}}));
        end->setAccessibleName(tr.t(QStringLiteral("profiles:events.phaseEnd"), {{QStringLiteral("phase"), phase.name}}));
        row->addWidget(start);
        row->addWidget(plain_label(QStringLiteral("–"), box));
        row->addWidget(end);
        // Runs when either field loses focus or gets Return. It is rejected if a time does not
        // parse, if the end is before the start (05:00 to 03:00; equal times pass), or if the
        // index is out of range.
        const auto commit = [this, i, start, end] {
            const auto from = parse_minutes_seconds(start->text());
            const auto to = parse_minutes_seconds(end->text());
            if (!from || !to || *to < *from || i >= m_draft.events.phases.size()) {
                changed();  // invalid input is ignored and the stored times shown again
                return;
            }
            m_draft.events.phases[i].startTime = *from;
            m_draft.events.phases[i].endTime = *to;
            // Sorted by start time, so the rebuild shows the phase at its new place under a new
            // row index.
            std::stable_sort(m_draft.events.phases.begin(), m_draft.events.phases.end(),
                             [](const ProfilePhase &a, const ProfilePhase &b) { return a.startTime < b.startTime; });
            changed();
        };
        connect(start, &QLineEdit::editingFinished, this, commit);
        connect(end, &QLineEdit::editingFinished, this, commit);
        auto *remove = remove_button(tr, phase.name, box);
        // The last phase cannot be removed: the button is disabled and the click checks the count
        // again.
        remove->setEnabled(m_draft.events.phases.size() > 1);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            if (m_draft.events.phases.size() > 1) {
                m_draft.events.phases.removeAt(i);
                changed();
            }
        });
        row->addWidget(remove);
        column->addLayout(row);
    }
    return box;
}

QWidget *ProfileEventsTab::end_time_box()
{
    const Translator &tr = m_context.translator;
    auto *box = new QGroupBox(tr.t(QStringLiteral("profiles:events.endTime")), m_content);
    auto *column = new QVBoxLayout(box);
    column->addWidget(plain_label(tr.t(QStringLiteral("profiles:events.totalDuration"),
                                       {{QStringLiteral("time"), profile_time_text(m_draft.totalTime)}}),
                                  box, "totalDuration"));
    auto *row = new QHBoxLayout;
    // The field always starts at 15:00, not at the current total shown above it.
    auto *time = new QLineEdit(QStringLiteral("15:00"), box);
    time->setFixedWidth(70);
    time->setAccessibleName(tr.t(QStringLiteral("profiles:events.endTime")));
    auto *set = new QPushButton(tr.t(QStringLiteral("profiles:events.set")), box);
    row->addWidget(time);
    row->addWidget(set);
    row->addStretch(1);
    column->addLayout(row);
    connect(set, &QPushButton::clicked, this, [this, time] {
        // Text that does not parse changes nothing and emits no `edited`.
        if (const auto seconds = parse_minutes_seconds(time->text())) {
            m_draft.totalTime = *seconds;
            changed();
        }
    });
    return box;
}

}  // namespace quelvane::ui
