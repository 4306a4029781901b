#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

namespace quelvane::ui {

/// The input filter of the roasting settings: duplicate interpolation (a weight from 0 to 1), the
/// spike filter level and the smoothing window. Each change is stored at once.
class InputFilterSection : public QWidget
{
    Q_OBJECT

public:
    explicit InputFilterSection(UiContext &context, QWidget *parent = nullptr);
};

}  // namespace quelvane::ui
