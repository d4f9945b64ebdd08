#include "qt/MainWindow.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>

#include "qt/ModelCall.h"

namespace qt {

MainWindow::MainWindow(ui::TMainForm& form, platform::Application& app)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      form_(form) {
    setObjectName(QString::fromStdString(form.Name()));
    setWindowTitle(QString::fromStdString(form.Caption()));
    view_ = new ControlView(form, app,
                            QSize(ui::TMainForm::ClientWidth, ui::TMainForm::ClientHeight), this);
    setCentralWidget(view_);
    menuBinder_ = std::make_unique<MenuBinder>(form.MainMenu1, menuBar(), view_->Context(), true);
    // The window keeps the size of its layout: the central widget is fixed, so is the window.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(form.Left(), form.Top());
}

MainWindow::~MainWindow() {
    // The menu binder deletes its menus; Qt would delete them too, as children of the bar.
    menuBinder_.reset();
}

platform::ScreenSize MainWindow::EstimatedFrameExtra(const platform::Application& app) {
    QMenuBar bar;
    bar.addMenu(QStringLiteral("Data "));
    const platform::ScreenSize decoration = app.FrameExtra();
    return {decoration.Width, decoration.Height + bar.sizeHint().height()};
}

platform::ScreenSize MainWindow::FrameExtra() const {
    const QSize outer = frameGeometry().size();
    return {outer.width() - ui::TMainForm::ClientWidth,
            outer.height() - ui::TMainForm::ClientHeight};
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close button and MIQuit end the program the same way: through the form, which
    // may keep the window open (the user declines to break off a write).
    CallModel([this] { form_.Close(); });
    if (form_.Closed())
        event->accept();
    else
        event->ignore();
}

}  // namespace qt
