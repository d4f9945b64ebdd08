// The program entry: the Qt application, the window model on it, and the window.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "qt/MainWindow.h"
#include "qt/ProgramFont.h"
#include "qt/QtApplication.h"
#include "qt/QtDialogs.h"
#include "ui/Main.h"

namespace {

bool HasDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // An explicit platform (offscreen, vnc, ...) needs no desktop session.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fputs(
            "brioprog: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "start it in a desktop session.\n",
            stderr);
        return 1;
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brioprog"));
    QApplication::setDesktopFileName(QStringLiteral("brioprog"));
    QApplication::setFont(qt::ProgramFont());

    qt::QtApplication app;
    qt::QtDialogs dialogs;
    // The form places its window while it is created: give it the frame it will have.
    app.SetFrameExtra(qt::MainWindow::EstimatedFrameExtra(app));
    ui::TMainForm form(app, dialogs);
    qt::MainWindow window(form, app);
    dialogs.SetParent(&window);
    form.OnClosed = [&app] { app.Terminate(); };

    window.show();
    app.Run();
    return 0;
}
