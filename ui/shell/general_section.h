#pragma once

#include "shell/screen_context.h"

#include <QWidget>

namespace quelvane::ui {

/// The general settings: theme, the display units of temperature and weight, automatic sync and the
/// language. Each change is stored (and saved) at once; a new language redraws the screens.
class GeneralSection : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSection(UiContext &context, QWidget *parent = nullptr);

private:
    void showStored();

    UiContext &m_context;
};

}  // namespace quelvane::ui
