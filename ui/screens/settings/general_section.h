#pragma once

#include "widgets/screen_context.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace quelvane::ui {

/// The general settings: theme, the display units of temperature and weight, the settings' sync with
/// the remote service (its "Sync" button and the automatic sync switch) and the language. Each change is stored (and saved) at once; a new language redraws the screens.
class GeneralSection : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSection(UiContext &context, QWidget *parent = nullptr);

    /// How long a sync's result stays on screen.
    static constexpr int sync_message_ms = 3000;

private:
    void showStored();
    void startSync();
    void showSyncing(bool syncing);

    UiContext &m_context;
    QPushButton *m_sync_button = nullptr;
    QLabel *m_sync_message = nullptr;
    QTimer *m_message_timer = nullptr;  // hides the sync's result
};

}  // namespace quelvane::ui
