#pragma once
// The program's window: the view of TMainForm. A fixed-size window (no maximise button)
// whose client area below the menu bar is the form's 585 x 676 layout.

#include <QMainWindow>
#include <memory>

#include "qt/ControlView.h"
#include "qt/MenuBinder.h"
#include "qt/QtAudioOutput.h"
#include "ui/Main.h"

namespace qt {

class MainWindow : public QMainWindow {
public:
    MainWindow(ui::TMainForm& form, platform::Application& app);
    ~MainWindow() override;

    ControlView& View() const { return *view_; }
    MenuBinder& MenuBar() const { return *menuBinder_; }

    // What frame and menu bar add to the client area, before the window is shown: the
    // platform's usual decoration plus this style's menu bar. The form places the window
    // with it when it is created, before any window exists.
    static platform::ScreenSize EstimatedFrameExtra(const platform::Application& app);
    // The real figure once the window manager has framed the window.
    platform::ScreenSize FrameExtra() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ui::TMainForm& form_;
    ControlView* view_;
    std::unique_ptr<MenuBinder> menuBinder_;
    // "Poslech v PC" plays here; the form uses it while the window exists.
    std::unique_ptr<QtAudioOutput> audio_;
    // Takes sound files dropped on the slot groups.
    QObject* dropFilter_ = nullptr;
};

}  // namespace qt
