#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

class QCheckBox;

namespace quelvane::ui {

/// The experimental features a roaster switches on deliberately: handing a live roast to another
/// device, and replaying logs on the roasting screen. Each change is stored (and saved) at once.
class AdvancedSection : public QWidget
{
    Q_OBJECT

public:
    explicit AdvancedSection(UiContext &context, QWidget *parent = nullptr);

private:
    void showStored();

    UiContext &m_context;
    QCheckBox *m_handoff = nullptr;
    QCheckBox *m_replay = nullptr;
};

}  // namespace quelvane::ui
