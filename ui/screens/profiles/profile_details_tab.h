#pragma once

#include "data/profile.h"
#include "sync/profile_sync.h"
#include "widgets/screen_context.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace quelvane::ui {

class BeanChooser;

/// The editor's Details tab: name, product, bean, description, weights, roaster, reference roast and
/// drum speed unit, committed into the edited copy as each field is left (or by `commitFields`).
class ProfileDetailsTab : public QWidget
{
    Q_OBJECT

public:
    ProfileDetailsTab(UiContext &context, Profile &draft, QWidget *parent = nullptr);

    /// Shows the edited copy (a newly opened profile).
    void reload();
    /// Takes what the text fields hold into the edited copy now, also a value still being typed:
    /// a save must store what the roaster sees. True when that changed the copy.
    bool commitFields();

Q_SIGNALS:
    void edited();

private:
    bool commit_name();
    bool commit_start_weight();
    bool commit_loss();
    bool commit_end_weight();
    QString weight_text(const std::optional<double> &kg) const;
    static QString loss_text(const std::optional<double> &percent);
    void show_weights();
    void load_batches();
    void show_reference();
    /// The product choice: none, the stored product (shown before the catalogue arrives), then the
    /// roastery's products.
    void fill_products();

    UiContext &m_context;
    Profile &m_draft;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_start_weight = nullptr;
    QLineEdit *m_loss = nullptr;
    QLineEdit *m_end_weight = nullptr;
    QComboBox *m_roaster = nullptr;
    QComboBox *m_product = nullptr;
    BeanChooser *m_bean = nullptr;  // with the library only
    QList<Product> m_products;
    QLabel *m_reference = nullptr;
    QListWidget *m_batches = nullptr;
    QPushButton *m_use_reference = nullptr;
    QLabel *m_drum_unit = nullptr;
    QPushButton *m_to_rpm = nullptr;
    QPushButton *m_to_hz = nullptr;
};

/// The label of a batch without a name: "Roast_" and its start time as "YYYY-MM-DD_HH.MM.SS".
QString roast_label(const QString &start_time);

}  // namespace quelvane::ui
