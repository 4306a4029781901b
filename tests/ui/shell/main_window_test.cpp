/*
 * Checks that a newly built main window has the object name, title and 1024 by 768 size the shell
 * expects.
 */
#include "shell/main_window.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

TEST(MainWindow, OpensAsTheNamedMainWindowAtItsInitialSize)
{
    MainWindow window;
    EXPECT_EQ(window.objectName(), QStringLiteral("main"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quelvane Scope"));
    EXPECT_EQ(window.size(), QSize(1024, 768));
}

}  // namespace
}  // namespace quelvane::ui
