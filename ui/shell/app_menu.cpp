/*
 * Fills a menu bar with four menus whose items hand their work elsewhere. Quit goes to the
 * QuitGuard, and the import item raises openFileRequested on AppEvents. The editing items call a
 * slot on the focused widget, and the window items act on the given window. Titles are translated
 * once when the menu is built, so a later language change leaves them as they were.
 */
#include "shell/app_menu.h"

#include "services/translator.h"
#include "shell/quit_guard.h"
#include "widgets/app_events.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace quelvane::ui {
namespace {

// The standard editing items act on whichever widget has the focus, if it can.
void add_edit_item(QMenu &menu, const QString &text, QKeySequence::StandardKey key, const char *slot,
                   const QString &name)
{
    QAction *action = menu.addAction(text);
    action->setObjectName(name);
    action->setShortcut(key);
    // The slot is named by a string and looked up when the item is triggered, so a focused widget
    // without that slot, or no focus at all, is left untouched.
    QObject::connect(action, &QAction::triggered, &menu, [slot] {
        if (QWidget *focus = QApplication::focusWidget())
            QMetaObject::invokeMethod(focus, slot);
    });
}

}  // namespace

void build_app_menu(QMenuBar &bar, QWidget &window, const Translator &translator, QuitGuard &quit)
{
    QMenu *app = bar.addMenu(QStringLiteral("Quelvane Scope"));
    app->setObjectName(QStringLiteral("app"));
    app->addSeparator();
    QAction *quit_action = app->addAction(translator.t(QStringLiteral("common:quit")));
    quit_action->setObjectName(QStringLiteral("quit"));
    // Qt maps CTRL to the Command key on macOS.
    quit_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // QuitRole lets Qt move the item to where the platform expects Quit, such as the application
    // menu on macOS.
    quit_action->setMenuRole(QAction::QuitRole);
    // quit is captured by reference, so the QuitGuard must outlive this menu, which is the
    // connection's context.
    QObject::connect(quit_action, &QAction::triggered, app, [&quit] { quit.request_quit(); });

    QMenu *file = bar.addMenu(translator.t(QStringLiteral("common:menu.file")));
    file->setObjectName(QStringLiteral("file"));
    QMenu *import = file->addMenu(translator.t(QStringLiteral("common:menu.import")));
    import->setObjectName(QStringLiteral("import"));
    QAction *artisan = import->addAction(QStringLiteral("Artisan .alog"));
    artisan->setObjectName(QStringLiteral("import_artisan"));
    QObject::connect(artisan, &QAction::triggered, import, [] { Q_EMIT AppEvents::instance().openFileRequested(); });

    QMenu *edit = bar.addMenu(translator.t(QStringLiteral("common:menu.edit")));
    edit->setObjectName(QStringLiteral("edit"));
    add_edit_item(*edit, translator.t(QStringLiteral("common:menu.cut")), QKeySequence::Cut, "cut", QStringLiteral("cut"));
    add_edit_item(*edit, translator.t(QStringLiteral("common:menu.copy")), QKeySequence::Copy, "copy", QStringLiteral("copy"));
    add_edit_item(*edit, translator.t(QStringLiteral("common:menu.paste")), QKeySequence::Paste, "paste",
                  QStringLiteral("paste"));
    add_edit_item(*edit, translator.t(QStringLiteral("common:menu.selectAll")), QKeySequence::SelectAll, "selectAll",
                  QStringLiteral("select_all"));

    QMenu *windows = bar.addMenu(translator.t(QStringLiteral("common:menu.window")));
    windows->setObjectName(QStringLiteral("window"));
    QAction *minimize = windows->addAction(translator.t(QStringLiteral("common:menu.minimize")));
    minimize->setObjectName(QStringLiteral("minimize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Using the window as the context ends these connections when the window is destroyed, since
    // the lambdas hold it by reference.
    QObject::connect(minimize, &QAction::triggered, &window, [&window] { window.showMinimized(); });
    QAction *close = windows->addAction(translator.t(QStringLiteral("common:menu.closeWindow")));
    close->setObjectName(QStringLiteral("close_window"));
    close->setShortcut(QKeySequence::Close);
    QObject::connect(close, &QAction::triggered, &window, [&window] { window.close(); });
}

}  // namespace quelvane::ui
