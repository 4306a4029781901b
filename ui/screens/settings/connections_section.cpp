/*
 * Builds the settings section that lists the roasters held in the shared roaster store and lets
 * the user add one, open one's form, or switch each on or off. The constructor lays out a title
 * row with an optional sync button, the active roaster's card, an "Add new" header and a scrolling
 * holder. `rebuild_list` empties and refills the holder's layout. It runs once at build and again
 * on every change of the roaster store and of the actions' busy state. Loading of roasters and
 * presets starts at construction, so the list first shows the loading text until the store reports
 * a change.
 */
#include "screens/settings/connections_section.h"

#include "screens/settings/active_roaster_card.h"
#include "screens/settings/roaster_form_dialog.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/preset_store.h"
#include "stores/roaster_actions.h"
#include "stores/roaster_store.h"
#include "sync/profile_sync.h"
#include "sync/roaster_sync.h"
#include "widgets/accessibility.h"
#include "widgets/library_context.h"
#include "widgets/tab_order.h"
#include "widgets/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

ConnectionsSection::ConnectionsSection(UiContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("connectionsSection"));
    setStyleSheet(QStringLiteral("#activeRoasterCard, #roasterRow { background: palette(base); border-radius: 10px; }"
                                 "#cardHeading { font-weight: bold; }"
                                 "#roasterRowName, #activeRoasterName { font-weight: bold; }"));
    const Translator &tr = m_context.translator;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *title = new QHBoxLayout;
    title->addWidget(plain_label(tr.t(QStringLiteral("roaster:connections.title")), this, "viewHeading"), 1);
    // The sync button exists only when a roaster sync service is present; without one the title
    // row holds only its heading.
    if (m_context.library->roasterSync) {
        auto *sync = new QPushButton(tr.t(QStringLiteral("roaster:connections.sync")), this);
        sync->setObjectName(QStringLiteral("syncRoasters"));
        // Disables the button and swaps its text to the "syncing" key while the store reports a
        // sync under way. It runs on every store change and once right after the button is built.
        const auto show_state = [this, sync] {
            const bool running = m_context.library->roasters.isSyncing();
            sync->setEnabled(!running);
            sync->setText(m_context.translator.t(running ? QStringLiteral("roaster:connections.syncing")
                                                         : QStringLiteral("roaster:connections.sync")));
        };
        connect(&m_context.library->roasters, &RoasterStore::changed, sync, show_state);
        connect(sync, &QPushButton::clicked, this, [this] {
            // A click that arrives while a sync is running is dropped, so two syncs are never
            // started from this button.
            if (m_context.library->roasters.isSyncing())
                return;
            // The result becomes a toast, styled "error" when any error was collected and
            // "success" otherwise.
            QCoro::connect(m_context.library->roasterSync->syncRoasters(), this, [this](const SyncResult &result) {
                m_context.toasts.toast(sync_summary(result, m_context.translator),
                                       result.errors.isEmpty() ? QStringLiteral("success") : QStringLiteral("error"));
            });
        });
        // Sets the first state at build, so a sync already running shows a disabled "syncing"
        // button.
        show_state();
        title->addWidget(sync);
    }
    column->addLayout(title);
    column->addWidget(new ActiveRoasterCard(m_context, this));

    auto *header = new QHBoxLayout;
    header->addWidget(plain_label(tr.t(QStringLiteral("roaster:connections.management")), this, "cardHeading"), 1);
    auto *add = new QPushButton(tr.t(QStringLiteral("roaster:connections.addNew")), this);
    add->setObjectName(QStringLiteral("addRoaster"));
    // A null roaster opens the form for a new roaster.
    connect(add, &QPushButton::clicked, this, [this] { open_form(nullptr); });
    header->addWidget(add);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the rows' buttons, which it scrolls into view
    auto *holder = new QWidget(scroll);
    new QVBoxLayout(holder);
    holder->layout()->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    // The holder whose layout `rebuild_list` clears and refills; the scroll area owns it.
    m_list = holder;

    connect(&m_context.library->roasters, &RoasterStore::changed, this, &ConnectionsSection::rebuild_list);
    connect(&m_context.library->actions, &RoasterActions::busyChanged, this, &ConnectionsSection::rebuild_list);
    rebuild_list();
    // The empty callbacks mean the load results are not used here; the callbacks are tied to this
    // widget through the context argument.
    QCoro::connect(m_context.library->roasters.loadRoasters(), this, [] {});
    QCoro::connect(m_context.library->presets.loadPresets(), this, [] {});
}

void ConnectionsSection::open_form(const Roaster *roaster)
{
    // The dialog is handed a copy of the roaster, or `std::nullopt` for a new one, so it does not
    // depend on the list's rows staying alive.
    auto *dialog = new RoasterFormDialog(m_context, roaster ? std::optional(*roaster) : std::nullopt, this);
    // `open()` returns at once and the dialog deletes itself on close, so each opened form is
    // freed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void ConnectionsSection::rebuild_list()
{
    const Translator &tr = m_context.translator;
    RoasterStore &store = m_context.library->roasters;
    auto *column = static_cast<QVBoxLayout *>(m_list->layout());
    // The keyboard stays on the switch or button it pressed, in the row built anew.
    std::pair<QString, QString> focused;
    // Focus is remembered as object name plus `roasterId`, for example ("roasterSwitch", the
    // roaster's id), because the widgets themselves are about to be replaced.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_list->isAncestorOf(focus))
        focused = {focus->objectName(), focus->property("roasterId").toString()};
    // Rebuilt from inside a click of one of its own switches: old rows go once that click is over.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Hidden at once so the old row vanishes, but deleted only later, since the clicked
            // switch may still be inside its handler.
            widget->deleteLater();
        }
        // Every layout item is freed, including the trailing stretch from the previous build.
        delete item;
    }

    // A store error is shown at the top and does not stop the rows, or the empty text, from being
    // built below it.
    if (store.error()) {
        auto *error = plain_label(*store.error(), m_list, "errorText");
        error->setWordWrap(true);
        column->addWidget(error);
    }
    // With no roasters the text is the loading text while loading, else the empty text. The early
    // return skips focus restore and the tab-order update.
    if (store.roasters().isEmpty()) {
        column->addWidget(plain_label(tr.t(store.isLoading() ? QStringLiteral("roaster:connections.loading")
                                                             : QStringLiteral("roaster:connections.empty")),
                                      m_list, "emptyRoasters"));
        column->addStretch(1);
        return;
    }
    // While a toggle is in progress every switch is built disabled; the `busyChanged` rebuild
    // enables them again once it ends.
    const bool toggling = m_context.library->actions.isToggling();
    for (const Roaster &roaster : store.roasters()) {
        auto *row = new QFrame(m_list);
        row->setObjectName(QStringLiteral("roasterRow"));
        auto *line = new QHBoxLayout(row);
        auto *cup = plain_label(QStringLiteral("☕"), row, "roasterCup");
        mark_decorative(cup);  // a picture beside the roaster's name, which says it all
        cup->setStyleSheet(QStringLiteral("font-size: 20px;"));
        line->addWidget(cup);
        auto *texts = new QVBoxLayout;
        texts->addWidget(plain_label(roaster.name, row, "roasterRowName"));
        texts->addWidget(plain_label(QStringList{roaster.manufacturer, roaster.model,
                                                 tr.t(QStringLiteral("roaster:connection.") + roaster.connectionType)}
                                         .join(QStringLiteral(" · ")),
                                     row, "mutedText"));
        line->addLayout(texts, 1);
        auto *manage = new QPushButton(tr.t(QStringLiteral("roaster:connections.manage")), row);
        manage->setObjectName(QStringLiteral("manageRoaster"));
        manage->setProperty("roasterId", roaster.id);
        // One "Manage" per row: read out with the roaster it opens.
        manage->setAccessibleName(tr.t(QStringLiteral("roaster:connections.manageName"), {{QStringLiteral("name"), roaster.name}}));
        // The lambda holds its own copy of the roaster, so `&roaster` points at that copy and
        // stays valid for as long as the button's connection does.
        connect(manage, &QPushButton::clicked, this, [this, roaster] { open_form(&roaster); });
        line->addWidget(manage);
        auto *active = new QCheckBox(row);
        active->setObjectName(QStringLiteral("roasterSwitch"));
        act_on_press(active, PressRole::Toggle);
        active->setChecked(roaster.isActive);
        active->setEnabled(!toggling);
        active->setProperty("roasterId", roaster.id);
        active->setAccessibleName(tr.t(QStringLiteral("roaster:connections.switchName"), {{QStringLiteral("name"), roaster.name}}));
        // `clicked` fires only on user action, not on `setChecked` above, so building the rows
        // never calls `setActive`. Only a failure is reported, as an error toast carrying its
        // message.
        connect(active, &QCheckBox::clicked, this, [this, roaster](bool on) {
            QCoro::connect(m_context.library->actions.setActive(roaster, on), this, [this](const StoreResult<void> &result) {
                if (!result.ok())
                    m_context.toasts.toast(result.error().message, QStringLiteral("error"));
            });
        });
        line->addWidget(active);
        column->addWidget(row);
    }
    column->addStretch(1);
    // Focus goes back to a visible, enabled widget with the same name and roaster id. A switch
    // disabled during a toggle is skipped, so focus is not restored onto it.
    if (!focused.first.isEmpty())
        for (QWidget *again : m_list->findChildren<QWidget *>(focused.first))
            if (again->isVisibleTo(m_list) && again->property("roasterId").toString() == focused.second && again->isEnabled())
                again->setFocus(Qt::OtherFocusReason);
    // The tab order is reset to follow the new layout, since the rows were all created anew.
    follow_layout_in_tab_order(this);
}

}  // namespace quelvane::ui
