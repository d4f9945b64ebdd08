// The program entry: the Qt application, the window model on it, and the window.

#include <QApplication>
#include <QIcon>
#include <QMetaObject>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/CliMessages.h"
#include "app/StartFiles.h"
#include "qt/MainWindow.h"
#include "qt/ModelCall.h"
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
        const char* name = DisplayName();
        const std::string line = name != nullptr ? app::messages::NoDisplayReached(name)
                                                 : std::string(app::messages::NoDisplayOpened);
        std::fprintf(stderr, "brioprog: %s\n", line.c_str());
        std::_Exit(1);
    }
    heldMessages.push_back(qFormatLogMessage(type, context, text));
}

// The options the program answers without a window: they print and end the program, with
// or without a display. Anything else on the command line is Qt's (-platform, -style).
// Whether an option of its own was given (and answered): the program then ends with 0.
bool AnswerOwnOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(app::messages::WindowHelp, stdout);
            return true;
        }
        if (arg == "--version") {
            std::fputs("brioprog " BRIOPROG_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

// A module image named on the command line or opened from the desktop: opened as "Otevřít
// sadu…" opens it (the slots are still empty, so nothing is asked). A refusal is shown by
// the set opener itself.
bool OpenSetFile(ui::TMainForm& form, const std::string& path) {
    return form.SetRoutines().OpenImage(path).Done();
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerOwnOption(argc, argv))
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    if (!HasDisplay()) {
        std::fprintf(stderr, "brioprog: %s\n", app::messages::NoDisplaySet);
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
    // The window's icon for task bars and window switchers (_NET_WM_ICON on X11), from the
    // icon theme the package installs it in (hicolor, PNG sizes and SVG).
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("brioprog")));

    qt::QtApplication app;
    qt::QtDialogs dialogs;
    // The form places its window while it is created: give it the frame it will have.
    app.SetFrameExtra(qt::MainWindow::EstimatedFrameExtra(app));
    ui::TMainForm form(app, dialogs);
    qt::MainWindow window(form, app);
    dialogs.SetParent(&window);
    // Qt has taken its own options out of argv; the rest are files to open. They are opened
    // once the window is on screen, so that a message about a file has its window.
    const std::vector<std::string> files(argv + 1, argv + argc);
    if (!files.empty())
        QMetaObject::invokeMethod(
            &window,
            [&form, &files] {
                qt::CallModel([&] { app::OpenStartFiles(form, files, OpenSetFile, std::cerr); });
            },
            Qt::QueuedConnection);
    return qt::RunWindow(app, form, window);
}
