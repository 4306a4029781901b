#pragma once

#include "widgets/screen_context.h"

#include <QStackedWidget>

#include <QCoro/QCoroTask>

namespace quelvane::ui {

class BatchDetail;
class BatchListScreen;
class BatchStore;
class CompareView;
class ListPreferencesStore;

/// The "batch" view: the batch list, the open batch's detail while one is selected, and the comparison.
class HistoryView : public QStackedWidget
{
    Q_OBJECT

public:
    HistoryView(UiContext &context, BatchStore &store, ListPreferencesStore &preferences, QWidget *parent = nullptr);

    BatchListScreen &list() { return *m_list; }
    BatchDetail &detail() { return *m_detail; }
    CompareView &compare() { return *m_compare; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void followSelection();
    /// Opens one batch's detail, reading its row first when the list does not hold it.
    QCoro::Task<void> openBatch(QString id);

    UiContext &m_context;
    BatchStore &m_store;
    BatchListScreen *m_list = nullptr;
    BatchDetail *m_detail = nullptr;
    CompareView *m_compare = nullptr;
    QString m_loaded_detail;
    bool m_loaded = false;
};

}  // namespace quelvane::ui
