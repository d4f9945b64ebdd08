// The program entry: the Qt application, the window model on it, and the window.

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qt/MainWindow.h"
#include "qt/Program.h"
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

const char* DisplayName() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return nullptr;
}

// While Qt opens the display its messages are held back. A display that is named but
// cannot be opened (no X server behind DISPLAY, a closed session) makes Qt print several
// lines and abort; the program says it in one line and exits with 1 instead. The messages
// of a start that works are printed once the display is open.
std::vector<QString> heldMessages;

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (const char* name = DisplayName())
            std::fprintf(stderr,
                         "brioprog: no display (cannot connect to \"%s\"); start it in a "
                         "desktop session.\n",
                         name);
        else
            std::fputs("brioprog: no display could be opened; start it in a desktop session.\n",
                       stderr);
        std::_Exit(1);
    }
    heldMessages.push_back(qFormatLogMessage(type, context, text));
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
    const QtMessageHandler previous = qInstallMessageHandler(HoldStartMessage);
    QApplication qapp(argc, argv);
    qInstallMessageHandler(previous);
    for (const QString& message : heldMessages)
        std::fprintf(stderr, "%s\n", qPrintable(message));
    heldMessages.clear();
    QApplication::setApplicationName(QStringLiteral("brioprog"));
    QApplication::setDesktopFileName(QStringLiteral("brioprog"));
    QApplication::setFont(qt::ProgramFont());
    // Without the translation installed Qt's own texts stay English; the program runs on.
    qt::InstallCzechQtTexts();

    qt::QtApplication app;
    qt::QtDialogs dialogs;
    // The form places its window while it is created: give it the frame it will have.
    app.SetFrameExtra(qt::MainWindow::EstimatedFrameExtra(app));
    ui::TMainForm form(app, dialogs);
    qt::MainWindow window(form, app);
    dialogs.SetParent(&window);
    return qt::RunWindow(app, form, window);
}
