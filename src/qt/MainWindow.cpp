#include "qt/MainWindow.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <map>

#include "qt/LoopEditorDialog.h"
#include "qt/ModelCall.h"

namespace qt {

namespace {

// The one local file a drag carries; empty for anything else (several files, text, a
// web address).
std::string DraggedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    return urls.front().toLocalFile().toStdString();
}

// Sound files dropped on a slot group go to the form. The drop is taken at once and the
// load runs from the event loop, so that its messages do not hold up the program the
// file came from.
class SlotDropFilter : public QObject {
public:
    SlotDropFilter(ui::TMainForm& form, QObject* parent) : QObject(parent), form_(form) {}
    void Watch(QWidget* group, int slot) {
        group->setAcceptDrops(true);
        group->installEventFilter(this);
        slots_[group] = slot;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto found = slots_.find(watched);
        if (found == slots_.end()) return false;
        const int slot = found->second;
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                bool takes = false;
                const std::string path = DraggedFile(drag->mimeData());
                if (!path.empty()) CallModel([&] { takes = form_.AcceptsDrop(slot); });
                if (takes)
                    drag->acceptProposedAction();
                else
                    drag->ignore();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const std::string path = DraggedFile(drop->mimeData());
                bool takes = false;
                if (!path.empty()) CallModel([&] { takes = form_.AcceptsDrop(slot); });
                if (!takes) {
                    drop->ignore();
                    return true;
                }
                drop->acceptProposedAction();
                QMetaObject::invokeMethod(
                    this,
                    [this, slot, path] { CallModel([&] { form_.DropSoundFile(slot, path); }); },
                    Qt::QueuedConnection);
                return true;
            }
            default:
                return false;
        }
    }

private:
    ui::TMainForm& form_;
    std::map<QObject*, int> slots_;
};

}  // namespace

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

    audio_ = std::make_unique<QtAudioOutput>();
    form.ListenRoutines().SetOutput(audio_.get());
    // "Rozdělit na fáze…" opens its dialog over the window.
    form.SplitRoutines().SetView(
        [this](ui::LoopEditor& editor) { return RunLoopEditor(editor, this); });
    auto* drops = new SlotDropFilter(form, this);
    for (int slot = 1; slot <= core::SlotCount; ++slot)
        if (QWidget* group = view_->WidgetOf(*form.Slot[slot].Group)) drops->Watch(group, slot);
    dropFilter_ = drops;
}

MainWindow::~MainWindow() {
    // The form outlives the window: it must not keep playing into an output that goes.
    form_.ListenRoutines().SetOutput(nullptr);
    form_.SplitRoutines().SetView(nullptr);
    // The menu binder deletes its menus; Qt would delete them too, as children of the bar.
    menuBinder_.reset();
}

platform::ScreenSize MainWindow::EstimatedFrameExtra(const platform::Application& app) {
    QMenuBar bar;
    bar.addMenu(QString::fromUtf8(ui::messages::MFile1));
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
