/*
 * Shows a replay bar whose four stacked pages follow the phases of the shared `ReplayStore`: page
 * 0 for idle (choose a file), 1 for loading, 2 for playing or paused (transport controls), 3 for
 * complete. User actions on the controls go straight to the store. The store's `changed` signal
 * drives `refresh`, which picks the page and rewrites texts, speed and slider position. The select
 * button and the "another" button both go through `chooseAndStart`, which asks the injected or
 * default chooser for a path.
 */
#include "screens/roasting/replay_bar.h"

#include "roasting/units.h"
#include "services/translator.h"
#include "stores/replay_store.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>

#include <cmath>

namespace quelvane::ui {
namespace {

QString time_text(double seconds)
{
    return QString::fromStdString(format_roast_time(seconds));
}

// Appends an empty page with a zero-margin row to `pages` and hands the row back through `row`, so
// the order of calls fixes each page's index in the stacked layout.
QWidget *page(QStackedLayout *pages, QHBoxLayout *&row)
{
    auto *widget = new QWidget;
    row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(widget);
    return widget;
}

}  // namespace

ReplayBar::ReplayBar(ReplayStore &replay, const Translator &translator, ChooseFile choose, QWidget *parent)
    : QWidget(parent), m_replay(replay), m_translator(translator), m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("replayBar"));
    // Without a caller-supplied chooser, a file dialog filtered to `.alog` files is used; it
    // returns an empty string on cancel, which `chooseAndStart` treats as no choice.
    if (!m_choose)
        m_choose = [this](QWidget *owner) {
            return QFileDialog::getOpenFileName(owner, m_translator.t(QStringLiteral("roasting:replay.dialogTitle")), {},
                                                QStringLiteral("Artisan (*.alog)"));
        };
    const auto t = [&](const char *key) { return m_translator.t(QStringLiteral("roasting:replay.") + QLatin1String(key)); };
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    // Pages must be built in the order idle, loading, controls, complete, because `refresh`
    // selects them by the indices 0 to 3.
    QHBoxLayout *row = nullptr;
    page(m_pages, row);
    m_select = new QPushButton(t("selectFile"));
    m_hint = new QLabel;
    row->addWidget(m_select);
    row->addWidget(m_hint, 1);
    connect(m_select, &QPushButton::clicked, this, &ReplayBar::chooseAndStart);

    page(m_pages, row);
    m_loading = new QLabel(t("loading"));
    row->addWidget(m_loading, 1);

    page(m_pages, row);
    m_pause = new QPushButton;
    m_stop = new QPushButton(t("stop"));
    m_speed = new QComboBox;
    // Each entry keeps its speed as item data, so `itemData` turns a chosen index into the store's
    // speed and `findData` turns the store's speed back into an index.
    for (const int speed : ReplayStore::speeds)
        m_speed->addItem(QString::number(speed) + QLatin1Char('x'), speed);
    m_slider = new QSlider(Qt::Horizontal);
    // The slider counts whole seconds of the roast, with its range set in `refresh`; a page step
    // moves 30 seconds.
    m_slider->setSingleStep(1);
    m_slider->setPageStep(30);
    // No label stands beside these: their names say what they set.
    m_pause->setText(t("pause"));
    m_speed->setObjectName(QStringLiteral("replaySpeed"));
    m_speed->setAccessibleName(t("speed"));
    m_slider->setObjectName(QStringLiteral("replayPosition"));
    m_slider->setAccessibleName(t("position"));
    m_time = new QLabel;
    m_time->setObjectName(QStringLiteral("replayTime"));
    m_time->setMinimumWidth(110);
    m_name = new QLabel;
    m_name->setTextFormat(Qt::PlainText);
    m_name->setObjectName(QStringLiteral("replayName"));
    for (QWidget *widget : std::initializer_list<QWidget *>{m_pause, m_stop, m_speed})
        row->addWidget(widget);
    row->addWidget(m_slider, 1);
    row->addWidget(m_time);
    row->addWidget(m_name);
    connect(m_pause, &QPushButton::clicked, this,
            [this] { m_replay.setPaused(m_replay.phase() == ReplayStore::Phase::playing); });
    connect(m_stop, &QPushButton::clicked, &m_replay, &ReplayStore::stop);
    // `activated` fires only on a user's choice, not when `refresh` calls `setCurrentIndex`, so
    // syncing the menu from the store never writes back to it.
    connect(m_speed, &QComboBox::activated, this, [this](int index) { m_replay.setSpeed(m_speed->itemData(index).toInt()); });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { m_replay.seek(value); });
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks on the groove and keys move by steps; the drag itself is `sliderMoved`.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            m_replay.seek(m_slider->sliderPosition());
    });

    page(m_pages, row);
    auto *done = new QLabel(t("complete"));
    done->setObjectName(QStringLiteral("replayComplete"));
    m_again = new QPushButton(t("another"));
    row->addWidget(done);
    row->addWidget(m_again);
    row->addStretch(1);
    connect(m_again, &QPushButton::clicked, this, &ReplayBar::chooseAndStart);

    connect(&m_replay, &ReplayStore::changed, this, &ReplayBar::refresh);
    // Runs once now so the first page shown matches the store's current phase.
    refresh();
}

void ReplayBar::chooseAndStart()
{
    const QString path = m_choose(this);
    if (path.isEmpty())
        return;
    // The start coroutine is attached to this widget with an empty continuation, so its result is
    // not used here; the bar changes only through the store's `changed` signal.
    QCoro::connect(m_replay.start(path), this, [] {});
}

void ReplayBar::refresh()
{
    using Phase = ReplayStore::Phase;
    switch (m_replay.phase()) {
    case Phase::idle:
        m_pages->setCurrentIndex(0);
        // A refusal key takes precedence over an error text; both are shown in red, and only the
        // neutral hint clears the style sheet.
        if (!m_replay.refusalKey().isEmpty()) {
            m_hint->setText(m_translator.t(m_replay.refusalKey()));
            m_hint->setStyleSheet(QStringLiteral("color: #ef4444;"));
        } else if (m_replay.error().isEmpty()) {
            m_hint->setText(m_translator.t(QStringLiteral("roasting:replay.selectHint")));
            m_hint->setStyleSheet({});
        } else {
            m_hint->setText(m_replay.error());
            m_hint->setStyleSheet(QStringLiteral("color: #ef4444;"));
        }
        break;
    case Phase::loading: m_pages->setCurrentIndex(1); break;
    case Phase::playing:
    case Phase::paused: {
        m_pages->setCurrentIndex(2);
        const bool playing = m_replay.phase() == Phase::playing;
        m_pause->setText(m_translator.t(playing ? QStringLiteral("roasting:replay.pause") : QStringLiteral("roasting:replay.resume")));
        // If the store's speed is not among the menu's entries, `findData` gives -1 and the menu
        // shows no selection.
        m_speed->setCurrentIndex(m_speed->findData(m_replay.speed()));
        // The total is rounded up so the last fraction of a second stays reachable, e.g. 512.3 s
        // gives a range of 0 to 513; a total of zero or less gives 0 to 1 so the range is never
        // empty.
        const int total = m_replay.totalTime() > 0 ? static_cast<int>(std::ceil(m_replay.totalTime())) : 1;
        m_slider->setRange(0, total);
        // While the user holds the handle, the store's position must not pull it back under the
        // drag.
        if (!m_slider->isSliderDown())
            m_slider->setValue(static_cast<int>(std::floor(m_replay.elapsed())));
        m_time->setText(time_text(m_replay.elapsed()) + QStringLiteral(" / ") + time_text(m_replay.totalTime()));
        m_name->setText(m_replay.displayName());
        break;
    }
    case Phase::complete: m_pages->setCurrentIndex(3); break;
    }
}

}  // namespace quelvane::ui
