#pragma once

#include "widgets/screen_context.h"

#include <QComboBox>

namespace quelvane::ui {

/// Picks a bean (or none) for a profile or a batch, from the bean store the shell fills at start.
class BeanChooser : public QComboBox
{
    Q_OBJECT

public:
    BeanChooser(UiContext &context, QWidget *parent = nullptr);

    /// The chosen bean's id, or empty for none.
    QString beanId() const;
    /// Chooses the bean `id`. A bean no longer in the store (a batch keeps the bean it was roasted
    /// with) stays a choice under `stored_name`, so showing a batch never changes its bean.
    void setBeanId(const QString &id, const QString &stored_name = {});

Q_SIGNALS:
    /// The user chose a bean (id and name), or empty texts for none.
    void beanChosen(const QString &id, const QString &name);

private:
    void refill();

    UiContext &m_context;
    QString m_gone_id;    // a chosen bean missing from the store
    QString m_gone_name;
};

}  // namespace quelvane::ui
