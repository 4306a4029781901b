#include "screens/history/history_view.h"

#include "screens/history/batch_detail.h"
#include "screens/history/batch_list_screen.h"
#include "screens/history/compare_view.h"
#include "stores/batch_store.h"
#include "widgets/navigator.h"

namespace quelvane::ui {

HistoryView::HistoryView(UiContext &context, BatchStore &store, ListPreferencesStore &preferences, QWidget *parent)
    : QStackedWidget(parent), m_context(context), m_store(store)
{
    m_list = new BatchListScreen(context, store, preferences, this);
    m_detail = new BatchDetail(context, store, this);
    m_compare = new CompareView(context, this);
    addWidget(m_list);
    addWidget(m_detail);
    addWidget(m_compare);

    connect(m_list, &BatchListScreen::compareRequested, this, [this](const QList<RoastSession> &sessions) {
        setCurrentWidget(m_compare);
        QCoro::connect(m_compare->compare(sessions), this, [] {});
    });
    connect(m_compare, &CompareView::back, this, [this] { setCurrentWidget(m_list); });
    connect(&m_store, &BatchStore::changed, this, &HistoryView::followSelection);
    // Choosing the view opens it on the list; leaving it forgets the list's search, sort and selection.
    connect(&m_context.navigator, &Navigator::aboutToShow, this, [this](const QString &view) {
        if (view == Navigator::batch)
            m_store.selectSession(std::nullopt);
    });
    connect(&m_context.navigator, &Navigator::viewChanged, this, [this](const QString &view) {
        if (view != Navigator::batch)
            m_list->resetScreenState();
    });
    connect(&m_context.navigator, &Navigator::batchRequested, this,
            [this](const QString &id) { QCoro::connect(openBatch(id), this, [] {}); });
    followSelection();
}

void HistoryView::showEvent(QShowEvent *event)
{
    QStackedWidget::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    // Not "while the list is empty": a roast saved or recovered before the history was first shown
    // is in the store on its own, and the batches before it must still be read.
    if (!m_store.isListRead())
        QCoro::connect(m_store.loadSessions(), this, [] {});
    QCoro::connect(m_store.loadProfileChoices(), this, [] {});
}

QCoro::Task<void> HistoryView::openBatch(QString id)
{
    // A batch the list has not read yet (the list not loaded, or the batch newer) is read first.
    if (!m_store.find(id))
        co_await m_store.loadSession(id);
    if (const auto session = m_store.find(id))
        m_store.selectSession(*session);
}

void HistoryView::followSelection()
{
    const auto &selected = m_store.selectedSession();
    if (!selected) {
        m_loaded_detail.clear();
        if (currentWidget() == m_detail)
            setCurrentWidget(m_list);
        return;
    }
    setCurrentWidget(m_detail);
    if (m_loaded_detail != selected->id) {
        m_loaded_detail = selected->id;
        QCoro::connect(m_store.loadSessionDetail(selected->id), this, [] {});
    }
}

}  // namespace quelvane::ui
