#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedLayout;

namespace quelvane::ui {

class ReplayStore;
class Translator;

/// The replay bar of the roasting screen: choose a log, then play, pause, change the speed, move
/// through the roast and stop. It holds nothing itself; the shell's `ReplayStore` plays.
class ReplayBar : public QWidget
{
    Q_OBJECT

public:
    /// Asks for a log file; an empty answer means none was chosen.
    using ChooseFile = std::function<QString(QWidget *parent)>;

    ReplayBar(ReplayStore &replay, const Translator &translator, ChooseFile choose = {}, QWidget *parent = nullptr);

    QPushButton &selectButton() { return *m_select; }
    QPushButton &pauseButton() { return *m_pause; }
    QPushButton &stopButton() { return *m_stop; }
    QComboBox &speedMenu() { return *m_speed; }
    QSlider &slider() { return *m_slider; }

private:
    void refresh();
    void chooseAndStart();

    ReplayStore &m_replay;
    const Translator &m_translator;
    ChooseFile m_choose;
    QStackedLayout *m_pages = nullptr;
    QPushButton *m_select = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_loading = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_stop = nullptr;
    QComboBox *m_speed = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_name = nullptr;
    QPushButton *m_again = nullptr;
};

}  // namespace quelvane::ui
