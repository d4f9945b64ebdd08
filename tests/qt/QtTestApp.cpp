#include "QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qttest {

QApplication& App() {
    static QApplication* app = [] {
        static QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 500,
                       "height": 400, "logicalDpi": 96, "logicalBaseDpi": 96}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
        static int argc = 1;
        static char name[] = "qt_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace qttest

// Fontconfig keeps its configuration for the life of the process and Qt never frees it;
// LeakSanitizer would count that against every test that draws text.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
