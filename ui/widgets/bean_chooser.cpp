/*
 * Keeps a combo box of beans in step with the bean store and reports the user's picks. Whenever
 * the store changes, the list is rebuilt and the current choice is kept. When setBeanId names a
 * bean that is not in the list, that bean is remembered as the gone bean. It is then listed under
 * its stored name on every refill, so a batch's bean stays selectable after it leaves the store.
 */
#include "widgets/bean_chooser.h"

#include "data/bean.h"
#include "services/translator.h"
#include "stores/bean_store.h"
#include "widgets/library_context.h"


namespace quelvane::ui {

BeanChooser::BeanChooser(UiContext &context, QWidget *parent) : QComboBox(parent), m_context(context)
{
    setObjectName(QStringLiteral("beanChooser"));
    connect(&m_context.library->beans, &BeanStore::changed, this, &BeanChooser::refill);
    connect(this, &QComboBox::activated, this, [this] {
        const QString id = beanId();
        const auto bean = m_context.library->beans.find(id);
        // The name comes from the store, else from the remembered gone bean when the id matches
        // it, else it is empty (the none entry).
        Q_EMIT beanChosen(id, bean ? bean->name : id == m_gone_id ? m_gone_name : QString());
    });
    // The shell reads the beans once at start; the list follows the store from then on.
    refill();
}

QString BeanChooser::beanId() const
{
    return currentData().toString();
}

void BeanChooser::setBeanId(const QString &id, const QString &stored_name)
{
    // Only an id that is not already listed becomes the gone bean. It replaces any earlier gone
    // bean, which then drops out of the list on the refill.
    if (!id.isEmpty() && findData(id) < 0) {
        m_gone_id = id;
        m_gone_name = stored_name.isEmpty() ? id : stored_name;
        refill();
    }
    // An id that is still not found gives -1 from findData, which falls back on index 0, the none
    // entry.
    setCurrentIndex(std::max(0, findData(id)));
}

void BeanChooser::refill()
{
    const QString keep = beanId();
    // The blocker keeps clear and the rebuild from emitting the combo's change signals while the
    // list is rebuilt.
    const QSignalBlocker quiet(this);
    clear();
    addItem(m_context.translator.t(QStringLiteral("roaster:beans.none")), QString());
    const QList<BeanChoice> choices = bean_choices(m_context.library->beans.beans());
    bool gone_listed = false;
    for (const BeanChoice &choice : choices) {
        addItem(choice.label, choice.id);
        gone_listed = gone_listed || choice.id == m_gone_id;
    }
    if (!m_gone_id.isEmpty() && !gone_listed)
        addItem(m_gone_name, m_gone_id);
    // Restores the choice held before the rebuild. If that bean is no longer listed, the choice
    // falls back on none.
    setCurrentIndex(std::max(0, findData(keep)));
}

}  // namespace quelvane::ui
