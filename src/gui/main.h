#pragma once
// The controller: loads saved values into what the view built and wires the
// widgets to the actions that start jobs.
#include "prepare_job.h"
#include "ui.h"

#include <array>
#include <map>
#include <memory>

class QCloseEvent;
class QLineEdit;
class QProgressDialog;
class Worker;
class Pdf2Png;
class GenLongPng;
class GenLongPng2;
class ZipPng;

class PdfMain : public UI {
    Q_OBJECT
public:
    PdfMain();
    ~PdfMain() override;

    static bool is_number(const QString &text);

    std::optional<QString> dialog_line_edit1_value;
    std::optional<QString> dialog_line_edit2_value;
    std::optional<QString> dialog_line_edit3_value;
    std::optional<QString> dialog_line_edit4_value;
    QString width_model;
    QString picture_type;
    std::optional<QString> zip_num;

    std::unique_ptr<Pdf2Png> my_dialog1_1;
    std::unique_ptr<GenLongPng> my_dialog2_1;
    std::unique_ptr<GenLongPng2> my_dialog2_2;
    std::unique_ptr<ZipPng> my_dialog3;
    // The progress dialog opened last. Every job keeps its own dialog as long
    // as its worker (job_dialogs); this one is shared with them.
    std::shared_ptr<QProgressDialog> progress;

public Q_SLOTS:
    void show_frame1() override;
    void show_frame2() override;
    void show_frame3() override;
    void show_dialog1() override;
    void show_dialog2() override;

    void file_select();
    void line_edit1_1_change(const QString &text);
    void do_convert();
    void pdf2png();
    // Opens a new progress dialog for a job; it becomes `progress`.
    void show_process_bar(const QString &text);
    // One report of a job: prints the pair and moves that job's dialog.
    void process_pdf2png(QProgressDialog *dialog, int int1, int int2);

    void dir1_select();
    void line_edit2_1_change(const QString &text);
    void one_step2long();
    void dialog_line_edit1_change(const QString &text);
    void dialog_line_edit2_change(const QString &text);
    void dialog_line_edit3_change(const QString &text);
    void dialog_line_edit4_change(const QString &text);
    void customize_one_column_long_png();
    void matrix_long_png();

    void dir2_select();
    void line_edit3_1_change(const QString &text);
    void combo_box3_1_select(const QString &text);
    void combo_box3_2_select(const QString &text);
    void line_edit3_2_change(const QString &value);
    void one_step_zip();

    // Quits, after asking when a job still runs.
    void quit_program();
    // Stops every running job after its current file and waits for it.
    void stop_jobs();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void init_action();
    std::array<Worker *, 4> workers() const;  // the handles, empty ones included
    bool jobs_running() const;
    bool may_quit();
    std::optional<QString> choose_folder();
    // What a chooser or a drop sets: the field and the value in force.
    void take_pdf(const QString &path);
    void take_dir1(const QString &folder);
    void take_dir2(const QString &folder);
    void take_dropped(QWidget *panel, const QString &path);
    bool refuse_if_running(const Worker *handle);
    // A stitch or compression of folder, refused while a conversion still writes into it.
    JobRequest folder_request(JobKind kind, const std::optional<QString> &folder) const;
    // The job of request, or nothing once the refusal has been shown.
    std::optional<Job> prepare_or_warn(const JobRequest &request);
    bool accept_number(QLineEdit *field, const QString &text, bool limited, std::optional<QString> &value);
    // Opens the progress dialog, then makes the worker, connects it and starts it.
    template <class W, class Make>
    void start_job(std::unique_ptr<W> &handle, const QString &text, Make make_worker);
    // Closes the job's dialog (none for a foreground job) and shows the reason.
    void job_failed(QProgressDialog *dialog, const QString &reason);

    std::map<const Worker *, std::shared_ptr<QProgressDialog>> job_dialogs;
    // The saved width mode and picture type are loaded at the first visit of
    // the compression panel; later visits show the ones in force.
    bool compression_choices_loaded = false;
};
