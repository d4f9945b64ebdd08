#pragma once
// The program's window on the real window model, with no serial ports: the tests never
// touch the machine's serial devices.

#include <QApplication>

#include "QtTestApp.h"
#include "platform/ScriptedDialogs.h"
#include "qt/MainWindow.h"
#include "qt/QtApplication.h"
#include "serial/PortDirectory.h"
#include "ui/Main.h"

namespace qttest {

struct WindowUnderTest {
    QApplication& qapp = App();
    qt::QtApplication app;
    platform::ScriptedDialogs dialogs;
    serial::PortDirectory noPorts{"/nonexistent/dev", "/nonexistent/sys", "/nonexistent/run"};
    ui::TMainForm form{app, dialogs, [this] {
                           ui::MainFormHooks hooks;
                           hooks.Ports = &noPorts;
                           return hooks;
                       }()};
    qt::MainWindow window{form, app};
};

}  // namespace qttest
