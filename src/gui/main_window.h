#pragma once
// The main window: the menu bar, one of the three panels at a time, the
// custom stitching dialog, and the line that says where a job's files went.
#include "job_runner.h"
#include "look.h"
#include "panel.h"
#include "saved_values.h"
#include "stitch_dialog.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class CompletionLine;
class QCloseEvent;
class QMenuBar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shown at once, on the conversion panel.
    MainWindow();
    ~MainWindow() override;

    const Look &look() const { return look_; }
    const WindowValues &values() const { return values_; }
    const JobRunner &jobs() const { return *jobs_; }
    // A job being prepared or running.
    bool busy() const { return jobs_->preparing() || jobs_->any_running(); }

public Q_SLOTS:
    // Builds the panel anew and puts it in place of the current one.
    void show_panel(PanelIndex index);
    // Opens a custom stitching dialog; the one open before goes away.
    void show_stitch_dialog(StitchDialogKind kind);
    // Quits, after asking when a job still runs.
    void quit_program();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build_menu();
    bool may_quit();
    void show_done(JobKind kind, int files, const QString &folder);
    void clear_done();
    // The design's size, and the completion line's height below it while it shows.
    void fit_size();

    const Look look_;
    WindowValues values_;
    std::unique_ptr<JobRunner> jobs_;
    QMenuBar *menu_bar_ = nullptr;  // no parent of its own: it moves into each new panel
    CompletionLine *completion_line_ = nullptr;
    QPointer<StitchDialog> stitch_dialog_;
};
