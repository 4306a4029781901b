#pragma once

#include "data/suggested_profile.h"
#include "widgets/screen_context.h"

#include <QDialog>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quelvane::ui {

class BeanChooser;

/// "Suggest a profile": a bean, a roaster and a target roast level go to the recommendation engine;
/// its curve, phase times, reasoning and confidence are shown, and Create stores them as a new
/// profile marked as suggested, ready to edit.
class SuggestProfileDialog : public QDialog
{
    Q_OBJECT

public:
    SuggestProfileDialog(UiContext &context, QWidget *parent = nullptr);

    /// What Suggest does: asks the engine and shows its answer (or why there is none).
    QCoro::Task<void> suggest();
    /// What Create does: stores the suggestion under the typed name.
    QCoro::Task<void> create();

Q_SIGNALS:
    /// The new profile's id, once stored.
    void created(const QString &id);

private:
    std::optional<SuggestionAsk> ask() const;
    void show_suggestion();
    void show_error(const QString &text);

    UiContext &m_context;
    std::optional<Suggestion> m_suggestion;
    bool m_busy = false;
    BeanChooser *m_bean = nullptr;
    QComboBox *m_roaster = nullptr;
    QComboBox *m_level = nullptr;
    QLineEdit *m_weight = nullptr;
    QPushButton *m_suggest = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_confidence = nullptr;
    QLabel *m_reasoning = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_create = nullptr;
};

}  // namespace quelvane::ui
