#pragma once

#include "widgets/screen_context.h"

#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace quelvane::ui {

/// The register scanner of the "developer" section: watches a range of the controller's memory and
/// lists what changed, to help write a register map for an unknown roaster.
class ScannerCard : public QFrame
{
    Q_OBJECT

public:
    ScannerCard(UiContext &context, QWidget *parent = nullptr);
    ~ScannerCard() override;

private:
    void read_inputs();
    void show_state();
    void show_results();
    void toggle_scan();
    void copy_map();

    UiContext &m_context;
    QComboBox *m_protocol = nullptr;
    QWidget *m_modbus = nullptr;
    QLineEdit *m_slave = nullptr;
    QComboBox *m_function = nullptr;
    QWidget *m_s7 = nullptr;
    QComboBox *m_area = nullptr;
    QLineEdit *m_db = nullptr;
    QLabel *m_db_label = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_start = nullptr;
    QLineEdit *m_end = nullptr;
    QPushButton *m_toggle = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_error = nullptr;
    QComboBox *m_filter = nullptr;
    QLineEdit *m_include = nullptr;
    QLineEdit *m_exclude = nullptr;
    QLineEdit *m_min = nullptr;
    QLineEdit *m_max = nullptr;
    QTableWidget *m_table = nullptr;
};

}  // namespace quelvane::ui
