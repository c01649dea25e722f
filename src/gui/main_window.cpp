/*
 * Puts the program's window together and decides what it shows and when it may close. The
 * constructor makes the menu, the completion line and the first panel; after that, signals from
 * the panels, the stitching dialogs and the job runner drive it. Each panel or dialog is built
 * anew with freshly read saved values, but all of them get the same values_ and job runner, so
 * choices and running jobs outlast a switch. The window's size is set in fit_size alone, and both
 * ways out ask may_quit.
 */
#include "main_window.h"

#include "column_dialog.h"
#include "completion_line.h"
#include "compression_panel.h"
#include "conversion_panel.h"
#include "grid_dialog.h"
#include "info_dialogs.h"
#include "stitch_panel.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

// jobs_ is made from look_, which the class declares earlier and so initialises first. In the
// body, build_menu must run before show_panel, which moves the menu bar into the new panel.
MainWindow::MainWindow() : look_(Look::of_application()), jobs_(std::make_unique<JobRunner>(this, look_))
{
    const QSize size = look_.window_size();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->availableGeometry().center();
        // Half the size taken from the centre gives the top-left corner; the available geometry
        // leaves out task bars and docks.
        move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    }
    // There is no completion line yet, so this sets the plain design size.
    fit_size();
    setWindowTitle(QStringLiteral("Lumarel"));
    setWindowIcon(tool_icon());
    build_menu();
    completion_line_ = new CompletionLine(look_.font_8, this);
    setStatusBar(completion_line_);
    completion_line_->hide();
    connect(jobs_.get(), &JobRunner::asked, this, &MainWindow::clear_done);
    connect(jobs_.get(), &JobRunner::done, this, &MainWindow::show_done);
    show_panel(PanelIndex::Conversion);
    show();
}

// Jobs are stopped first, while the window and its members still exist. A menu bar that sits in a
// panel is deleted along with that panel, so only one without a parent is deleted here.
MainWindow::~MainWindow()
{
    jobs_->stop_all();
    // Not yet placed in a panel only if no panel was ever built.
    if (!menu_bar_->parent())
        delete menu_bar_;
}

void MainWindow::build_menu()
{
    // Made without a parent because no panel exists yet; show_panel gives it one.
    menu_bar_ = new QMenuBar(nullptr);
    menu_bar_->setObjectName(QStringLiteral("menu_bar"));
    menu_bar_->setFont(look_.font_8);
    QMenu *menu = menu_bar_->addMenu(QStringLiteral("&菜单"));
    QMenu *about_menu = menu_bar_->addMenu(QStringLiteral("&关于"));
    menu->setObjectName(QStringLiteral("menu"));
    about_menu->setObjectName(QStringLiteral("about_menu"));
    menu->setFont(look_.font_8);
    about_menu->setFont(look_.font_8);
    struct Entry {
        QMenu *menu;
        const char *name;
        const char *caption;
        InfoDialog dialog;
    };
    // The version first, so that the actions are made in the order they always were.
    const Entry entries[] = {{about_menu, "version_action", "版本号", InfoDialog::Version},
                             {menu, "instructions_action", "使用说明", InfoDialog::Instructions},
                             {menu, "changes_action", "更新记录", InfoDialog::Changes},
                             {menu, "feedback_action", "我要反馈", InfoDialog::Feedback}};
    for (const Entry &entry : entries) {
        // The window owns the action and the menu only lists it. Captions are UTF-8 literals,
        // while object names are plain ASCII.
        auto *action = new QAction(QString::fromUtf8(entry.caption), this);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setFont(look_.font_8);
        entry.menu->addAction(action);
        // Copied out, because entries is a local array that is gone by the time the action is
        // triggered.
        const InfoDialog dialog = entry.dialog;
        connect(action, &QAction::triggered, this, [this, dialog] { show_info_dialog(this, look_, dialog); });
    }
}

// Runs at start and whenever a panel emits navigate. A panel is never reused: its connections are
// made here for each new one, and what must survive the switch lives in values_ and jobs_.
void MainWindow::show_panel(PanelIndex index)
{
    clear_done();
    const SavedValues saved = SavedValues::read();
    Panel *panel = nullptr;
    if (index == PanelIndex::Conversion) {
        auto *conversion = new ConversionPanel(this, look_, saved, values_, *jobs_);
        connect(conversion, &ConversionPanel::quit_asked, this, &MainWindow::quit_program);
        panel = conversion;
    } else if (index == PanelIndex::Stitching) {
        auto *stitching = new StitchPanel(this, look_, saved, values_, *jobs_);
        connect(stitching, &StitchPanel::custom_stitch_asked, this,
                [this] { show_stitch_dialog(StitchDialogKind::Column); });
        panel = stitching;
    } else {
        auto *compression = new CompressionPanel(this, look_, saved, values_, *jobs_);
        connect(compression, &CompressionPanel::quit_asked, this, &MainWindow::quit_program);
        panel = compression;
    }
    static const char *const names[] = {"conversion_panel", "stitching_panel", "compression_panel"};
    // The names follow the order of PanelIndex, so Compression, with value 2, picks
    // "compression_panel". A new index needs its name at the same position.
    panel->setObjectName(QString::fromLatin1(names[int(index)]));
    connect(panel, &Panel::navigate, this, &MainWindow::show_panel);
    // The menu bar must leave the old panel before the toolkit deletes it.
    menu_bar_->setParent(panel);
    // No layout manages the bar, so it is placed by hand. Changing a widget's parent hides it,
    // hence show(), and raise() puts it above the widgets the panel already has.
    menu_bar_->move(0, 0);
    menu_bar_->resize(menu_bar_->sizeHint());
    menu_bar_->show();
    menu_bar_->raise();
    setCentralWidget(panel);
    panel->show();
}

void MainWindow::show_stitch_dialog(StitchDialogKind kind)
{
    // At most one custom stitching dialog.
    if (stitch_dialog_) {
        // The request may come from this very dialog's switch button, whose click is still being
        // handled; deleteLater() puts the deletion off until control is back in the event loop.
        stitch_dialog_->close();
        stitch_dialog_->deleteLater();
    }
    const SavedValues saved = SavedValues::read();
    if (kind == StitchDialogKind::Column)
        stitch_dialog_ = new ColumnDialog(this, look_, saved, values_, *jobs_);
    else
        stitch_dialog_ = new GridDialog(this, look_, saved, values_, *jobs_);
    stitch_dialog_->show();
    // Each dialog is tied at its creation to the opposite kind: a Column dialog's switch opens
    // Grid, and a Grid dialog's switch opens Column.
    const StitchDialogKind other = kind == StitchDialogKind::Column ? StitchDialogKind::Grid : StitchDialogKind::Column;
    connect(stitch_dialog_, &StitchDialog::switch_asked, this, [this, other] { show_stitch_dialog(other); });
}

// The line is filled before the window is fitted, since fit_size looks at whether the line is
// hidden and how tall it wants to be.
void MainWindow::show_done(JobKind kind, int files, const QString &folder)
{
    completion_line_->show_done(completion_text(kind, files, folder), folder);
    fit_size();
}

void MainWindow::clear_done()
{
    // isHidden() rather than isVisible(): it tells whether the line itself was hidden, even while
    // the window is not yet on screen.
    if (!completion_line_ || completion_line_->isHidden())
        return;
    completion_line_->clear();
    fit_size();
}

void MainWindow::fit_size()
{
    QSize size = look_.window_size();
    if (completion_line_ && !completion_line_->isHidden())
        size.rheight() += completion_line_->sizeHint().height();
    // Equal limits keep the user from resizing the window. They are set before resize(), which Qt
    // holds within the limits in force.
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
}

// Enter answers No: a stray key press must not end a running job.
bool MainWindow::may_quit()
{
    // A job being prepared counts: its PDF may take seconds more to open.
    return !busy()
           || warning_box(this, QStringLiteral("提示"), QStringLiteral("任务还在运行，确定要退出吗？"),
                          ButtonSet::Conversion)
                  != QMessageBox::No;
}

void MainWindow::quit_program()
{
    if (may_quit())
        QCoreApplication::exit(0);  // Qt 6's quit() would close the window first and ask again
}

// An ignored close event leaves the window open and the job running.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (may_quit())
        event->accept();
    else
        event->ignore();
}
