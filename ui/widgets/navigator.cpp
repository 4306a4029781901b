/*
 * Tracks which view the main area shows and announces each switch. navigate maps unknown ids to
 * roasting, emits aboutToShow before the current view changes and viewChanged after it. The
 * settings and batch helpers emit their own signal around that same switch.
 */
#include "widgets/navigator.h"

namespace quelvane::ui {

const QStringList &Navigator::views()
{
    static const QStringList all{roasting, batch, profiles, beans, settings};
    return all;
}

QString Navigator::resolve(const QString &id)
{
    return views().contains(id) ? id : roasting;
}

Navigator::Navigator(QObject *parent) : QObject(parent) {}

void Navigator::navigate(const QString &id)
{
    if (id.isEmpty())
        return;
    const QString view = resolve(id);
    Q_EMIT aboutToShow(view);
    m_current = view;
    Q_EMIT viewChanged(m_current);
}

void Navigator::openSettings(const QString &section)
{
    m_section = section;
    Q_EMIT settingsSectionChanged(m_section);
    navigate(settings);
}

void Navigator::openBatch(const QString &batch_id)
{
    // The history forgets its selection as it is shown; the batch is opened after that.
    navigate(batch);
    // Emitted after viewChanged, so the history has already cleared its selection when it opens
    // this batch.
    if (!batch_id.isEmpty())
        Q_EMIT batchRequested(batch_id);
}

}  // namespace quelvane::ui
