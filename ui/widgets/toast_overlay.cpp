/*
 * Shows the toasts held by the ToastService as a column of fixed-width frames in the bottom right
 * corner of the parent widget. The constructor connects the service's changed signal to sync() and
 * filters the parent's events, so every resize of the parent moves the overlay with place().
 * sync() compares the service's toast ids with m_frames: it drops frames whose toast is gone,
 * appends a frame from make_frame() for each new id, then hides or shows the overlay and places it
 * again. Each frame's dismiss button calls back into the service, which starts the same sync path.
 */
#include "widgets/toast_overlay.h"

#include "services/toast_service.h"
#include "services/translator.h"
#include "widgets/accessibility.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QApplication>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// Any variant other than the three named ones, including an empty one, gets the info icon.
AppIcon variant_icon(const QString &variant)
{
    if (variant == QStringLiteral("success"))
        return AppIcon::success;
    if (variant == QStringLiteral("warning"))
        return AppIcon::warning;
    if (variant == QStringLiteral("error"))
        return AppIcon::error;
    return AppIcon::info;
}

// This uses the same fallback as the icon. "success" takes the theme's connected colour.
QColor variant_color(const QString &variant, const ThemeColors &colors)
{
    if (variant == QStringLiteral("success"))
        return QColor(colors.connected);
    if (variant == QStringLiteral("warning"))
        return QColor(colors.warning);
    if (variant == QStringLiteral("error"))
        return QColor(colors.error);
    return QColor(colors.info);
}

}  // namespace

ToastOverlay::ToastOverlay(ToastService &toasts, const Translator &translator, QWidget *parent)
    : QWidget(parent), m_toasts(toasts), m_tr(translator)
{
    setObjectName(QStringLiteral("toastOverlay"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The parent must not be null here. Filtering its events lets place() follow each resize.
    parent->installEventFilter(this);
    connect(&m_toasts, &ToastService::changed, this, &ToastOverlay::sync);
    // This shows toasts that were already queued before the overlay existed.
    sync();
}

bool ToastOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The event is never consumed, so the parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void ToastOverlay::sync()
{
    // The cast holds because the constructor gave this widget a QVBoxLayout.
    auto *column = static_cast<QVBoxLayout *>(layout());
    QSet<QString> alive;
    for (const Toast &toast : m_toasts.toasts())
        alive.insert(toast.id);
    // Removes the frames whose toast has left the service. erase() returns the next iterator, so
    // the loop goes on from there.
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        if (alive.contains(it.key())) {
            ++it;
            continue;
        }
        // The frame leaves the layout and is hidden at once. Only its deletion waits for the event
        // loop.
        column->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();  // its dismiss button may be the one being clicked right now
        it = m_frames.erase(it);
    }
    // Toasts only ever join at the end, so appending the new ones keeps the newest last.
    for (const Toast &toast : m_toasts.toasts()) {
        if (!m_frames.contains(toast.id)) {
            QFrame *frame = make_frame(toast);
            column->addWidget(frame);
            // Shown now, not by the layout's queued show: a hidden frame takes no room, and the column
            // measured without it squeezed every toast into too little height.
            frame->show();
            m_frames.insert(toast.id, frame);
        }
    }
    // When the service holds no toasts, the overlay is hidden so an empty widget does not sit over
    // the parent.
    setVisible(!m_toasts.toasts().empty());
    // Placing comes last because the column's height has just changed.
    place();
}

QFrame *ToastOverlay::make_frame(const Toast &toast)
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("toast"));
    frame->setProperty("variant", toast.variant);
    // The width is fixed, so long messages wrap and the frame grows in height only.
    frame->setFixedWidth(320);
    // Read out as its kind, then its words: the coloured mark beside them is for the eye only.
    frame->setAccessibleName(m_tr.t(QStringLiteral("common:toast.") + toast.variant));
    auto *row = new QHBoxLayout(frame);
    // An unset property reads as false.
    const ThemeColors colors = theme_colors(qApp->property("quelvaneLightTheme").toBool());
    auto *mark = new QLabel(frame);
    mark->setObjectName(QStringLiteral("toastMark"));
    mark->setPixmap(app_icon(variant_icon(toast.variant), variant_color(toast.variant, colors)).pixmap(20, 20));
    mark_decorative(mark);
    auto *message = new QLabel(toast.message, frame);
    message->setObjectName(QStringLiteral("toastMessage"));
    message->setWordWrap(true);
    // Message text is shown as typed and never parsed as markup.
    message->setTextFormat(Qt::PlainText);
    auto *dismiss = new QToolButton(frame);
    dismiss->setObjectName(QStringLiteral("toastDismiss"));
    dismiss->setIcon(app_icon(AppIcon::close, QColor(colors.muted)));
    dismiss->setIconSize(QSize(16, 16));
    dismiss->setAutoRaise(true);
    dismiss->setAccessibleName(m_tr.t(QStringLiteral("common:toast.dismiss")));
    // Only the id is captured, so the handler keeps no reference to the Toast. Dismissing makes
    // the service signal a change, and sync() then retires this frame.
    connect(dismiss, &QToolButton::clicked, this, [this, id = toast.id] { m_toasts.dismiss(id); });
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(message, 1);
    row->addWidget(dismiss, 0, Qt::AlignTop);
    return frame;
}

void ToastOverlay::place()
{
    if (parentWidget() == nullptr)
        return;
    // The overlay is sized to its column before its corner is worked out.
    adjustSize();
    const QSize area = parentWidget()->size();
    // With a 1000×700 parent and a 320×150 overlay, the overlay moves to (664, 534), 16 pixels in
    // from the right and bottom edges.
    move(area.width() - width() - 16, area.height() - height() - 16);
    // Raising keeps the overlay above sibling widgets of the parent.
    raise();
}

}  // namespace quelvane::ui
