/*
 * Sets up Qt's Czech translation and runs the main window's event loop until the form closes.
 */
#include "qt/Program.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "qt/MainWindow.h"
#include "qt/QtApplication.h"
#include "ui/Main.h"

namespace qt {

QTranslator* InstallCzechQtTexts() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return nullptr;
    auto* translator = new QTranslator(application);
    // Both a failed load and a failed install delete the translator, so no unused translator stays
    // owned by the application.
    if (!translator->load(QStringLiteral("qtbase_cs"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

int RunWindow(QtApplication& app, ui::TMainForm& form, MainWindow& window) {
    // Closing the form ends the loop by terminating the application; the exit code is always 0.
    form.OnClosed = [&app] { app.Terminate(); };
    window.show();
    app.Run();
    return 0;
}

}  // namespace qt
