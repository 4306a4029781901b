#include "widgets/keyboard_focus.h"

#include "widgets/accessibility.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

namespace quelvane::ui {
namespace {

constexpr int ring_width = 2;
constexpr int ring_gap = 1;  // between the ring and its control, so the ring never reads as the control's border

/// Where the ring goes: above the controls, in the window (or the scrolled area) rather than in the
/// control's own row, which would clip it when the control sits at the row's edge.
class RingStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const override
    {
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return ring_width + ring_gap;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Fusion marks the focused control in the selection colour, which is too dark to see on the dark
// theme, and a style sheet that draws a button itself drops the mark altogether: one frame outside
// the control, drawn the same way on every control, shows where the keyboard is in both themes.
class FocusRing : public QFocusFrame
{
public:
    FocusRing(QStyle *style, QWidget *parent) : QFocusFrame(parent)
    {
        setObjectName(QStringLiteral("keyboardFocusRing"));
        setStyle(style);
        mark_decorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The frame is its control's rectangle widened by the focus margin and masked to that margin.
        QPainter painter(this);
        const QColor colour(focus_ring_colour(qApp->property("quelvaneLightTheme").toBool()));
        painter.setPen(QPen(colour, ring_width));
        const qreal half = ring_width / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }
};

class KeyboardFocus : public QObject
{
public:
    explicit KeyboardFocus(QObject *parent) : QObject(parent)
    {
        m_style->setParent(this);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            // Back on the keyboard after the pointer: the ring shows where the keys go.
            if (!m_keyboard) {
                m_keyboard = true;
                if (QWidget *focused = QApplication::focusWidget())
                    follow(focused, Qt::OtherFocusReason);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            // The pointer shows where it is, even on a button that leaves the focus where it was.
            m_keyboard = false;
            if (m_ring)
                m_ring->setWidget(nullptr);
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                follow(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
            break;
        default:
            break;
        }
        return false;
    }

private:
    void follow(QWidget *focused, Qt::FocusReason reason)
    {
        // A combo box's list and a menu take the focus for a moment: the ring stays where it was.
        if ((focused->window()->windowFlags() & Qt::Popup) == Qt::Popup || reason == Qt::PopupFocusReason)
            return;
        // A click gives the focus before its press reaches this filter.
        if (reason == Qt::MouseFocusReason)
            m_keyboard = false;
        else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            m_keyboard = true;
        const bool marked = m_keyboard && !focused->isWindow() && (focused->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        if (!marked) {
            if (m_ring)
                m_ring->setWidget(nullptr);
            return;
        }
        // Made once, it moves to whichever window the keyboard is in; a dialog closed takes it along.
        if (!m_ring)
            m_ring = new FocusRing(m_style, focused);
        m_ring->setWidget(focused);
    }

    QStyle *m_style = new RingStyle;  // kept by this filter, which lives as long as the application
    QPointer<FocusRing> m_ring;
    bool m_keyboard = false;  // the last press was a key, not a click or a touch
};

}  // namespace

QString focus_ring_colour(bool light)
{
    // Amber-700 on the light theme's pale greys and white, amber-500 on the dark theme's near-blacks.
    return light ? QStringLiteral("#b45309") : QStringLiteral("#f59e0b");
}

void show_keyboard_focus()
{
    static QPointer<KeyboardFocus> installed;
    if (!installed && qApp)
        installed = new KeyboardFocus(qApp);
}

}  // namespace quelvane::ui
