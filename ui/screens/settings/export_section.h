#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace quelvane::ui {

/// Where finished roasts are exported as Artisan logs: the automatic export after a roast and its
/// directory. The directory is chosen in the system's directory dialog, never typed.
class ExportSection : public QWidget
{
    Q_OBJECT

public:
    /// Answers the chosen directory, or an empty text when the user cancelled; tests hand in their own.
    using ChooseDirectory = std::function<QString(QWidget *parent, const QString &current)>;

    explicit ExportSection(UiContext &context, QWidget *parent = nullptr, ChooseDirectory choose = {});

private:
    void showStored();

    UiContext &m_context;
    ChooseDirectory m_choose;
    QCheckBox *m_auto_export = nullptr;
    QLabel *m_directory = nullptr;
};

}  // namespace quelvane::ui
