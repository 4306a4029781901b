/*
 * Guards a dialog's Escape key by comparing two snapshots of its fields' values. The first
 * snapshot is taken when the guard is installed and a fresh one on each Escape press that reaches
 * the dialog; only a changed form brings up the discard question. form_state walks the child
 * widgets and records one string per editable field. The guard is parented to the dialog and
 * watches the dialog's own key presses through an event filter. Because the first snapshot is
 * taken in the constructor, ask_before_escape_loses_edits must run after the fields are filled in.
 */
#include "widgets/escape_guard.h"

#include "services/translator.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>

namespace quelvane::ui {
namespace {

/// A field inside another field (a spin box's or an editable combo box's line) is read through it.
bool part_of_another_field(const QWidget *widget, const QWidget &root)
{
    // Walks up only as far as root. A spin box or combo box ancestor means the field's value is
    // already recorded through that ancestor, so recording it again would duplicate it.
    for (const QWidget *up = widget->parentWidget(); up != nullptr && up != &root; up = up->parentWidget())
        if (qobject_cast<const QAbstractSpinBox *>(up) || qobject_cast<const QComboBox *>(up))
            return true;
    return false;
}

class EscapeGuard : public QObject
{
public:
    EscapeGuard(QDialog &dialog, const Translator &translator)
        : QObject(&dialog), m_dialog(dialog), m_tr(translator), m_opened(form_state(dialog))
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key the focused field left alone travels up to the dialog, which rejects on Escape.
        if (watched != &m_dialog || event->type() != QEvent::KeyPress ||
            !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            return false;
        // An unchanged form lets the event through, so the dialog's own Escape handling rejects
        // it.
        if (form_state(m_dialog) == m_opened)
            return false;
        if (discard_confirmed())
            m_dialog.reject();
        // The key is consumed either way, so the dialog's default reject never runs after the user
        // chose to keep the edits.
        return true;
    }

private:
    bool discard_confirmed()
    {
        // The texts come from the common:discardEdits.* keys of the translator.
        const auto t = [this](const char *key) { return m_tr.t(QStringLiteral("common:discardEdits.") + QLatin1String(key)); };
        QMessageBox box(QMessageBox::Question, t("title"), t("question"), QMessageBox::Discard | QMessageBox::Cancel,
                        &m_dialog);
        box.setObjectName(QStringLiteral("discardEditsQuestion"));
        box.button(QMessageBox::Discard)->setText(t("discard"));
        box.button(QMessageBox::Cancel)->setText(t("keep"));
        // Keeping is the answer a second stray key gives.
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        // exec blocks in a nested event loop; any answer but Discard, including closing the box,
        // counts as keeping the edits.
        return box.exec() == QMessageBox::Discard;
    }

    QDialog &m_dialog;
    const Translator &m_tr;
    QStringList m_opened;
};

}  // namespace

QStringList form_state(const QWidget &root)
{
    QStringList state;
    // findChildren searches recursively, so nested fields count too; comparing snapshots relies on
    // the list coming back in the same order.
    for (const QWidget *widget : root.findChildren<QWidget *>()) {
        if (part_of_another_field(widget, root))
            continue;
        if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            state << line->text();
        else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
            state << plain->toPlainText();
        else if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
            state << rich->toPlainText();
        else if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            state << combo->currentText();
        else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
            state << spin->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && button->isCheckable())
            state << (button->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
        else if (const auto *slider = qobject_cast<const QAbstractSlider *>(widget); slider && !qobject_cast<const QScrollBar *>(widget))
            state << QString::number(slider->value());
    }
    return state;
}

void ask_before_escape_loses_edits(QDialog &dialog, const Translator &translator)
{
    // The guard's parent is the dialog, so Qt deletes it with the dialog; the pointer is not kept.
    new EscapeGuard(dialog, translator);
}

}  // namespace quelvane::ui
