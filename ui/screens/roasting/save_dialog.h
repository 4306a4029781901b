#pragma once

#include "data/bean.h"
#include "data/weight_units.h"
#include "roasting/data_point.h"
#include "roasting/roast_figures.h"
#include "roasting/session_requests.h"
#include "roasting/units.h"
#include "screens/roasting/phase_share_bar.h"
#include "screens/roasting/save_preview_chart.h"
#include "widgets/chart_overlay_layout.h"

#include <QDateTime>
#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quelvane::ui {

class Translator;

/// What the save dialog shows of a stopped roast and what it starts from.
struct SaveDialogModel
{
    QString default_name;
    WeightUnit weight_unit = WeightUnit::kilograms;
    TemperatureUnit temperature_unit = TemperatureUnit::celsius;
    std::optional<double> start_weight;        ///< grams: the field's default
    std::optional<double> end_weight;          ///< grams: the field's default (the profile's expected loss)
    std::optional<double> session_charge_weight;  ///< grams: the end weight's placeholder
    RoastFigures figures;                      ///< as the save will store them (drop added when missing)
    std::optional<double> charge_temp;         ///< °C, the charge event's BT or the session's
    double elapsed_time = 0;                   ///< seconds: the roasting time without charge and drop
    QList<BeanChoice> beans;                   ///< the bean choices besides none
    QString bean_id;                           ///< chosen at first: the loaded profile's bean
    QString roaster_model;
    QString operator_name;
    QDateTime started;
    std::vector<DataPoint> points;       ///< the recording, for the preview chart
    SavePreviewScale preview;            ///< the chart settings' ranges and colours
    /// The phase colours, drying, Maillard and development.
    PhaseColours phase_colours{QColor(QStringLiteral("#4ade80")), QColor(QStringLiteral("#d4a017")),
                               QColor(QStringLiteral("#f97316"))};
};

/// The dialog at the end of a roast: its name, weights in the selected unit, roast level and notes,
/// with the figures the batch will be stored with. It closes only through its own buttons; a failed
/// save is shown in it and Save becomes Retry.
class SaveDialog : public QDialog
{
    Q_OBJECT

public:
    using SaveHandler = std::function<void(const SaveDetails &details)>;
    using DiscardHandler = std::function<void()>;

    SaveDialog(const Translator &translator, SaveDialogModel model, SaveHandler on_save, DiscardHandler on_discard,
               QWidget *parent = nullptr);

    /// A save is under way: the buttons wait.
    void setBusy(bool busy);
    /// The save failed: the message shows and Save becomes Retry.
    void showError(const QString &message);

    /// The weights as grams, the name, level and notes as entered; nothing when a weight is unreadable
    /// (the field says so).
    std::optional<SaveDetails> details();

    // Escape and the window's close button do nothing: the roast is saved or discarded.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void update_weight_loss();
    QLabel *value_label(const QString &text);

    const Translator &m_tr;
    SaveDialogModel m_model;
    SaveHandler m_on_save;
    DiscardHandler m_on_discard;
    QString m_start_default_text;
    QString m_end_default_text;
    QLabel *m_error = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_start_weight = nullptr;
    QLineEdit *m_end_weight = nullptr;
    QLabel *m_weight_loss = nullptr;
    QLabel *m_loss_rate = nullptr;
    QComboBox *m_level = nullptr;
    QComboBox *m_bean = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_discard = nullptr;
};

}  // namespace quelvane::ui
