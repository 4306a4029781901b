#pragma once

#include "sync/profile_sync.h"
#include "widgets/screen_context.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quelvane::ui {

class BeanChooser;

/// "Create Profile": a name, the product and bean, weights in the chosen unit, a roaster, the drum
/// speed unit and notes; the rest takes the new-profile defaults.
class ProfileCreateDialog : public QDialog
{
    Q_OBJECT

public:
    ProfileCreateDialog(UiContext &context, QWidget *parent = nullptr);

Q_SIGNALS:
    /// The new profile's id, once stored.
    void created(const QString &id);

private:
    void update_end_weight();
    void submit();

    UiContext &m_context;
    QLineEdit *m_name = nullptr;
    QComboBox *m_product = nullptr;
    QList<Product> m_products;
    BeanChooser *m_bean = nullptr;  // with the library only
    QLineEdit *m_start_weight = nullptr;
    QLineEdit *m_loss = nullptr;
    QLabel *m_end_weight = nullptr;
    QComboBox *m_roaster = nullptr;
    QCheckBox *m_use_rpm = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_create = nullptr;
};

/// Fills a roaster chooser: none first, then each roaster by name (or model), with its id as data.
void fill_roaster_choices(QComboBox &box, UiContext &context, const QString &current);

}  // namespace quelvane::ui
