#pragma once

#include "data/roaster_form.h"
#include "widgets/screen_context.h"

#include <QDialog>

#include <QCoro/QCoroTask>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quelvane::ui {

/// Creates or edits a roaster: preset, name, addresses, a connection test, save and delete.
class RoasterFormDialog : public QDialog
{
    Q_OBJECT

public:
    RoasterFormDialog(UiContext &context, std::optional<Roaster> editing, QWidget *parent = nullptr);

    /// Reads the chosen preset again (a built-in one from the remote catalogue) and applies it; an
    /// existing roaster stores the fresh maps at once. What the reload button does.
    QCoro::Task<void> reloadPreset();

private:
    void apply_preset(const RoasterPreset &preset);
    /// Opens the preset editor on the chosen preset (a copy of a built-in one, or a new one).
    void edit_preset();
    void fill_presets();
    void read_fields();
    void show_fields();
    void save();
    void confirm_delete();
    void test_connection();

    UiContext &m_context;
    RoasterForm m_form;
    bool m_busy = false;
    QComboBox *m_preset = nullptr;
    QPushButton *m_reload = nullptr;
    QPushButton *m_edit_preset = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_details = nullptr;
    QWidget *m_address = nullptr;
    QLineEdit *m_host = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_interval = nullptr;
    QCheckBox *m_wireless = nullptr;
    QWidget *m_wifi = nullptr;
    QLineEdit *m_wifi_address = nullptr;
    QLineEdit *m_wifi_port = nullptr;
    QLineEdit *m_wifi_interval = nullptr;
    QCheckBox *m_external = nullptr;
    QWidget *m_external_fields = nullptr;
    QLineEdit *m_external_address = nullptr;
    QLineEdit *m_external_port = nullptr;
    QLineEdit *m_external_interval = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_probe = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
};

}  // namespace quelvane::ui
