// Saves what the X server shows as a PNG: the journeys' screenshots, taken from outside the
// application so that dialogs and popups are in the picture as a user sees them.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: journey_screen_grab FILE.png (the display comes from DISPLAY)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Grabbing the screen must not itself show up on the accessibility bus.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "0");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "journey_screen_grab: could not grab the screen into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
