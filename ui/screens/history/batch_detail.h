#pragma once

#include "data/batch_edit.h"
#include "widgets/roast_chart.h"
#include "widgets/screen_context.h"

#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace quelvane::ui {

class BatchChart;
class BeanChooser;
class BatchStore;

/// The open batch (`BatchStore::selectedSession`): its summary, chart, events, phases, thinned data
/// and control changes, with the seven fields the roaster may correct and "Save Changes".
class BatchDetail : public QWidget
{
    Q_OBJECT

public:
    /// Asks where to save the report, offering `suggested`; empty when the roaster cancels.
    using ChooseReportFile = std::function<QString(const QString &suggested)>;

    BatchDetail(UiContext &context, BatchStore &store, QWidget *parent = nullptr);

    /// Leaves edits not saved yet with the shell before the screens are drawn again (a new language);
    /// the new detail takes them back when it shows the same batch.
    void keepDraft();

    /// The products a batch can be linked to (the remote catalogue; empty without one).
    void setProducts(QList<NamedChoice> products);
    /// The fields as entered.
    BatchForm enteredForm() const;
    /// Saves the entered fields (what "Save Changes" does).
    QCoro::Task<bool> save();

    /// Replaces the report's save-file dialog (tests).
    void setChooseReportFile(ChooseReportFile choose) { m_choose_report_file = std::move(choose); }
    /// Writes the open batch's roast report to a chosen file and says how it went in a toast (what
    /// "Report…" does); true when a report was written.
    QCoro::Task<bool> writeReport();

    BatchChart *chart() const { return m_chart; }
    /// Loads this batch as the roast chart's background, or removes it when it is already the background.
    void toggleBackground();

Q_SIGNALS:
    void saved();

private:
    void showSession();
    void refreshPanels();
    void refreshDirty();
    void refreshWeights();
    void refreshBackground();
    /// The error line: a failed save, else a failed read of the open batch.
    void refreshError();
    /// The general settings changed: labels follow the new units, the fields keep what was typed.
    void applySettings();
    /// Writes `form` into the editable fields (without marking them edited), in the current units.
    void fillFields(const BatchForm &form);
    /// A kept draft's fields and choices over the stored ones.
    void applyDraft(const BatchForm &form);
    void fillChoices(QComboBox *box, const QList<NamedChoice> &choices, const std::optional<QString> &stored_id,
                     const std::optional<QString> &stored_name);
    ChartLook look() const;
    WeightUnit weightUnit() const;
    TemperatureUnit temperatureUnit() const;

    UiContext &m_context;
    BatchStore &m_store;
    QList<NamedChoice> m_products;
    QString m_shown_id;
    // The units the editable fields are written in.
    WeightUnit m_form_weight_unit{};
    TemperatureUnit m_form_temperature_unit{};
    ChooseReportFile m_choose_report_file;

    QLabel *m_title = nullptr;
    QLabel *m_saved = nullptr;
    QLabel *m_error = nullptr;
    QString m_save_error;  // why the last save stored nothing; cleared by the next save or batch
    bool m_product_filled = false;  // the product choice shows the batch's stored link
    QPushButton *m_save = nullptr;
    QPushButton *m_background = nullptr;
    QPushButton *m_report = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_operator = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_roaster = nullptr;
    QComboBox *m_profile = nullptr;
    QComboBox *m_product = nullptr;
    BeanChooser *m_bean = nullptr;
    QLabel *m_rating = nullptr;
    QLabel *m_rating_label = nullptr;
    QLabel *m_roasting_time = nullptr;
    QLineEdit *m_ambient = nullptr;
    QLabel *m_ambient_unit = nullptr;
    QLabel *m_charge_temp = nullptr;
    QLabel *m_drop_temp = nullptr;
    QLabel *m_first_crack = nullptr;
    QLabel *m_second_crack = nullptr;
    QLabel *m_dev_time = nullptr;
    QLabel *m_dev_ratio = nullptr;
    QLineEdit *m_start_weight = nullptr;
    QLineEdit *m_end_weight = nullptr;
    QLabel *m_start_unit = nullptr;
    QLabel *m_end_unit = nullptr;
    QLabel *m_weight_loss = nullptr;
    QLabel *m_loss_rate = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QWidget *m_chart_box = nullptr;
    BatchChart *m_chart = nullptr;
    QWidget *m_lower = nullptr;  // events, phases, data and control tables; rebuilt per batch
    QVBoxLayout *m_lower_layout = nullptr;
    QTimer m_saved_timer;
    bool m_saving = false;
    bool m_reporting = false;
};

}  // namespace quelvane::ui
