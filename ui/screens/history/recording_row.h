#pragma once

#include "widgets/screen_context.h"

#include <QFrame>

class QLabel;

namespace quelvane::ui {

/// The roast being recorded, at the top of the batch list until it is stored: "Recording…", its
/// roast time and profile. A click goes back to the roasting screen.
class RecordingRow : public QFrame
{
    Q_OBJECT

public:
    explicit RecordingRow(UiContext &context, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();

    UiContext &m_context;
    QLabel *m_title = nullptr;
    QLabel *m_clock = nullptr;
    QLabel *m_profile = nullptr;
};

}  // namespace quelvane::ui
