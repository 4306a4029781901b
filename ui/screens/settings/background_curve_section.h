#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

#include <map>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace quelvane::ui {

class BackgroundCurveStore;

/// The chart settings' background curve: whether it is shown, which of its curves, how opaque, which
/// log it is, and the buttons to import another or remove it. Every field reads and writes the
/// background store; the store's changes (an import by Control-B, say) show here at once.
class BackgroundCurveSection : public QWidget
{
    Q_OBJECT

public:
    BackgroundCurveSection(UiContext &context, BackgroundCurveStore &store, QWidget *parent = nullptr);

private:
    void showStored();

    UiContext &m_context;
    BackgroundCurveStore &m_store;
    QCheckBox *m_visible = nullptr;
    std::map<QString, QCheckBox *> m_series;
    QSlider *m_opacity = nullptr;
    QLabel *m_opacity_value = nullptr;
    QLabel *m_file = nullptr;
    QLabel *m_details = nullptr;
    QPushButton *m_remove = nullptr;
};

}  // namespace quelvane::ui
