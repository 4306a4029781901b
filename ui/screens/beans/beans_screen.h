/*
 * Declares the bean library screen, which lists and searches beans from the shared store, and the
 * dialog that creates or edits a single bean.
 */
#pragma once

#include "data/bean.h"
#include "widgets/screen_context.h"

#include <QComboBox>
#include <QDialog>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QLabel;

namespace quelvane::ui {

/// The bean list with search, and create, edit and delete.
class BeansScreen : public QWidget
{
    Q_OBJECT

public:
    BeansScreen(UiContext &context, QWidget *parent = nullptr);

    void open_form(const Bean *bean);

private:
    void rebuild();
    std::optional<Bean> current() const;
    void confirm_delete();

    UiContext &m_context;
    QLineEdit *m_search = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_error = nullptr;
    // Only their enabled state changes, so a plain QWidget pointer is enough.
    QWidget *m_edit = nullptr;
    QWidget *m_delete = nullptr;
};

/// Creates or edits one bean.
class BeanFormDialog : public QDialog
{
    Q_OBJECT

public:
    BeanFormDialog(UiContext &context, std::optional<Bean> editing, QWidget *parent = nullptr);

private:
    void save();

    UiContext &m_context;
    // Empty when the dialog creates a new bean; otherwise holds the bean being edited.
    std::optional<Bean> m_editing;
    // Line edits in form order; save() depends on that order.
    QList<QLineEdit *> m_fields;
    QComboBox *m_process = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_error = nullptr;
};

}  // namespace quelvane::ui
