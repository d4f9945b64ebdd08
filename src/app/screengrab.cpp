// Saves the picture of the X screen, cut to what is drawn on the black root window: the
// program's window under a bare X server. Usage: brioprog-screengrab OUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: brioprog-screengrab OUT.png\n", stderr);
        return 2;
    }
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QRect drawn;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if ((screen.pixel(x, y) & 0xFFFFFF) != 0) drawn |= QRect(x, y, 1, 1);
    if (drawn.isEmpty()) {
        std::fputs("brioprog-screengrab: the screen is empty\n", stderr);
        return 1;
    }
    if (!screen.copy(drawn).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "brioprog-screengrab: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
