#include "widgets/screen_fit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace quelvane::ui {
namespace {

constexpr const char *scrolling_body_property = "quelvaneScrollingBody";

/// What the window manager adds above a window: its title bar and frame, which count against the screen.
int frame_allowance(const QWidget &window)
{
    const QStyle *style = window.style();
    return style->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
}

class ScreenFit final : public QObject
{
public:
    explicit ScreenFit(QDialog &dialog) : QObject(&dialog), m_dialog(dialog) { dialog.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_dialog && event->type() == QEvent::Show)
            fit();
        return false;
    }

private:
    void fit()
    {
        const QWidget *anchor = m_dialog.parentWidget() ? m_dialog.parentWidget()->window() : &m_dialog;
        const QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QSize limit(available.width() - 16, available.height() - frame_allowance(m_dialog));
        m_dialog.setMaximumSize(limit);

        // A scroll area asks for a small part of its contents; the dialog asks for all of them.
        if (m_dialog.layout())
            m_dialog.layout()->activate();
        const QSize hint = m_dialog.sizeHint().expandedTo(m_dialog.minimumSizeHint());
        QSize wanted = hint;
        for (const QScrollArea *area : m_dialog.findChildren<QScrollArea *>()) {
            if (!area->property(scrolling_body_property).toBool() || !area->widget())
                continue;
            const QSize shown = area->sizeHint();
            const QSize whole = area->widget()->sizeHint() + QSize(2 * area->frameWidth(), 2 * area->frameWidth());
            wanted.rheight() += std::max(0, whole.height() - shown.height());
            const int beside = std::max(0, hint.width() - shown.width());  // margins, columns beside the body
            wanted.setWidth(std::max(wanted.width(), whole.width() + area->verticalScrollBar()->sizeHint().width() + beside));
        }
        m_dialog.resize(wanted.expandedTo(m_dialog.size()).boundedTo(limit));

        // Inside the screen's available area, title bar included.
        QRect frame = m_dialog.geometry();
        const int top_allowance = frame_allowance(m_dialog) - 8;
        frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top() + top_allowance,
                                 std::max(available.top() + top_allowance, available.bottom() - frame.height())));
        m_dialog.move(frame.topLeft());
    }

    QDialog &m_dialog;
};

}  // namespace

QWidget *add_scrolling_body(QBoxLayout &layout, QWidget *owner)
{
    auto *area = new QScrollArea(owner);
    area->setObjectName(QStringLiteral("dialogBody"));
    area->setProperty(scrolling_body_property, true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the fields in the body, which it scrolls into view; the area is no stop of its own.
    area->setFocusPolicy(Qt::NoFocus);
    auto *body = new QWidget(area);
    body->setObjectName(QStringLiteral("dialogBodyContents"));
    area->setWidget(body);
    layout.addWidget(area, 1);
    return body;
}

void keep_on_screen(QDialog &dialog)
{
    new ScreenFit(dialog);
}

}  // namespace quelvane::ui
