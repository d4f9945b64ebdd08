#pragma once
// The program's start and run on Qt: what the program entry does, in pieces its tests run
// the same way.

class QTranslator;

namespace ui {
class TMainForm;
}

namespace qt {

class MainWindow;
class QtApplication;

// Qt's own texts (the file dialogs' labels and buttons, standard button texts) in Czech,
// whatever the desktop's language: the window speaks Czech throughout. The program's own
// texts are not translated. Returns the translator, owned by the QCoreApplication, or
// nullptr when Qt's Czech translation is not installed (Qt's texts then stay English).
QTranslator* InstallCzechQtTexts();

// Shows the window and runs the loop until the form is closed; returns the exit code.
// Closing the window while an operation waits (a wait for the module) terminates the
// application, which ends that operation through a silent abort: its handler unwinds to
// the view's call into the model, the loop ends, and the port is closed by its owner when
// the form is destroyed.
int RunWindow(QtApplication& app, ui::TMainForm& form, MainWindow& window);

}  // namespace qt
