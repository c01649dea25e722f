/*
 * Turns clicks, typed text and dropped paths into stitching, conversion and compression jobs. Each
 * panel keeps the values in force in members beside its widgets. A start builds a JobRequest from
 * them, has prepare() accept or refuse it on the window's thread, and remembers the values only
 * once the job is accepted. start_job then gives the worker its own progress dialog and thread,
 * while the one-step long picture runs on the window's thread instead. The worker handles, one for
 * each background kind, are the shared state: they bar a second job of a kind, guard quitting, and
 * tell whether a conversion still writes into its folder.
 */
#include "main.h"

#include "drops.h"
#include "folder_listing.h"
#include "job_checks.h"
#include "native_path.h"
#include "output_names.h"
#include "paths.h"
#include "prepare_job.h"
#include "print_line.h"
#include "text.h"
#include "tool.h"
#include "whole_number.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>

static const QString kWarning = QStringLiteral("警告");
static const QString kError = QStringLiteral("错误");

namespace {

// The wait cursor while the window cannot respond; restored on every way out.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore a second time and take away a cursor it never set.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The worker of a prepared job, as the handle of its kind holds it.
template <class W>
std::unique_ptr<W> take_worker(Job &job)
{
    // The type is tested before ownership moves: on a mismatch the job keeps its worker and the
    // caller gets null. start_job uses the result without a null check, so W has to be the class
    // that prepare() makes for the requested kind.
    return std::unique_ptr<W>(qobject_cast<W *>(job.worker.get()) ? static_cast<W *>(job.worker.release()) : nullptr);
}

// The quality when none is entered: the saved one, else 92.
QString default_quality()
{
    // A saved text that is not a whole number is passed over, so what comes back can always stand
    // in the quality field.
    const auto saved = UI::read_data_dict(QStringLiteral("zip_num"));
    return saved && is_whole_number(*saved) ? *saved : QStringLiteral("92");
}

}  // namespace

PdfMain::PdfMain()
{
    dialog_line_edit1_value.reset();
    dialog_line_edit2_value.reset();
    dialog_line_edit3_value.reset();
    dialog_line_edit4_value.reset();
    pdf_path.reset();
    pdf_dir1.reset();
    pdf_dir2.reset();
    // These two hold until the first visit of the compression panel, where saved choices may
    // replace them.
    width_model = QStringLiteral("普通");
    picture_type = QStringLiteral("jpg");
    zip_num.reset();
    connect(this, &UI::path_dropped, this, &PdfMain::take_dropped);
    init_action();
}

PdfMain::~PdfMain()
{
    // Has to come before the handles are destroyed: destroying a QThread that still runs ends the
    // program.
    stop_jobs();
}

void PdfMain::init_action()
{
    // Called from the constructor, this reaches PdfMain's own show_frame1, which also connects the
    // widgets; the base constructor could not have reached the override.
    show_frame1();
}

std::array<Worker *, 4> PdfMain::workers() const
{
    // A kind that has not run yet gives null, so callers test each entry. The one-step long
    // picture has no handle here, as it runs on the window's thread.
    return {my_dialog1_1.get(), my_dialog2_1.get(), my_dialog2_2.get(), my_dialog3.get()};
}

bool PdfMain::jobs_running() const
{
    const auto all = workers();
    // A finished worker stays in its handle until the next job of its kind, so a filled handle
    // alone does not mean a running job.
    return std::any_of(all.begin(), all.end(), [](const Worker *worker) { return worker && worker->isRunning(); });
}

// Enter answers No: a stray key press must not end a running job.
bool PdfMain::may_quit()
{
    // With no job running the box is skipped altogether. Otherwise every reply but No lets the
    // program quit.
    return !jobs_running()
           || warning_box(QStringLiteral("提示"), QStringLiteral("任务还在运行，确定要退出吗？"), ConversionSet)
                  != QMessageBox::No;
}

void PdfMain::quit_program()
{
    if (may_quit())
        QCoreApplication::exit(0);  // Qt 6's quit() would close the window first and ask again
}

void PdfMain::closeEvent(QCloseEvent *event)
{
    if (may_quit())
        event->accept();
    else
        event->ignore();
}

void PdfMain::stop_jobs()
{
    // Two passes, so that all jobs wind down at the same time: with one needing 3 seconds and
    // another 5, the wait is about 5 rather than 8.
    const auto all = workers();
    for (Worker *worker : all)
        if (worker)
            worker->stop();
    // Blocks the calling thread until each worker's thread has ended; one that has already
    // finished returns at once.
    for (Worker *worker : all)
        if (worker)
            worker->wait();
}

bool PdfMain::is_number(const QString &text)
{
    return is_whole_number(text);
}

// ---------------------------------------------------------------- jobs

bool PdfMain::refuse_if_running(const Worker *handle)
{
    // Null means no job of this kind was started yet. A finished worker does not refuse either;
    // start_job replaces it.
    if (!handle || !handle->isRunning())
        return false;
    warning_box(kWarning, QStringLiteral("上一个同类任务还在运行，请等它完成后再开始"));
    return true;
}

template <class W, class Make>
void PdfMain::start_job(std::unique_ptr<W> &handle, const QString &text, Make make_worker)
{
    // The dialog comes first because the connections below use it as their context object.
    show_process_bar(text);
    QProgressDialog *dialog = progress.get();
    // The entry is keyed by the old worker's address, so it goes while that worker still exists.
    // Dropping it also releases the old dialog, and with it any report still queued for it. On the
    // first job of a kind the key is null and nothing is erased.
    job_dialogs.erase(handle.get());
    // The assignment destroys the previous worker, which is why callers go through
    // refuse_if_running before they get here.
    handle = make_worker();  // the previous worker of this kind has finished
    Worker *job = handle.get();
    // Shared ownership keeps this dialog alive when a job of another kind makes `progress` point
    // to its own.
    job_dialogs[job] = progress;
    // Each report reaches this job's own dialog only; the dialog as context
    // drops the reports still queued if it goes first.
    connect(job, &Worker::trigger, dialog,
            [this, dialog](int index, int count) { process_pdf2png(dialog, index, count); }, Qt::QueuedConnection);
    // Queued, because the worker emits from its own thread while dialogs and boxes may be touched
    // only on the window's.
    connect(job, &Worker::failed, dialog, [this, dialog](const QString &reason) { job_failed(dialog, reason); },
            Qt::QueuedConnection);
    // A job that stops early, or has no step, never reaches 100.
    connect(job, &QThread::finished, dialog, &QProgressDialog::reset, Qt::QueuedConnection);
    // Cancel, Escape and closing the dialog all emit canceled(): the job
    // ends, breaking off the file it is writing where it can.
    connect(dialog, &QProgressDialog::canceled, job, &Worker::stop);
    // Started last, so that not even the first report can come before the connections.
    job->start();
}

void PdfMain::job_failed(QProgressDialog *dialog, const QString &reason)
{
    // Null stands for the one-step long picture, which has no progress dialog.
    if (dialog) {
        if (dialog->wasCanceled())
            return;  // the user stopped it and expects no report
        // The progress dialog is put away before the box opens, since the box holds this function
        // until it is answered.
        dialog->reset();
    }
    warning_box(kError, reason);
}

void PdfMain::show_process_bar(const QString &text)
{
    // Lets go only of this pointer's share: the dialog of a job of another kind lives on in
    // job_dialogs.
    progress = new_progress_dialog(text);
    progress->show();
}

void PdfMain::process_pdf2png(QProgressDialog *dialog, int int1, int int2)
{
    // int1 counts from 0 and int2 is the total, so of 3 steps the first gives (0 + 1) * 100 / 3 =
    // 33, the second 66 and the last 100. The product is taken in long long because it would
    // overflow an int beyond some 21 million steps. A total of 0 is printed but never divided by.
    print_line(QStringLiteral("%1 %2").arg(int1).arg(int2));
    // A cancelled dialog stays hidden: a new value would show it again.
    if (dialog && !dialog->wasCanceled() && int2 > 0)
        dialog->setValue(int((static_cast<long long>(int1) + 1) * 100 / int2));
}

JobRequest PdfMain::folder_request(JobKind kind, const std::optional<QString> &folder) const
{
    JobRequest request;
    request.kind = kind;
    // A folder not chosen yet travels as an empty input, and prepare() has the say on it.
    request.input = folder.value_or(QString());
    // Looked up at each request, so the folder counts as busy only while the conversion's thread
    // runs.
    request.busy_folder = my_dialog1_1 && my_dialog1_1->isRunning() ? my_dialog1_1->output_dir : QString();
    return request;
}

std::optional<Job> PdfMain::prepare_or_warn(const JobRequest &request)
{
    Result<Job> prepared = prepare(request);
    if (!prepared) {
        warning_box(kWarning, prepared.failure.reason());
        return std::nullopt;
    }
    // Moved out, as the job owns its worker.
    return std::move(prepared.value);
}

// ---------------------------------------------------------------- conversion panel

void PdfMain::show_frame1()
{
    // The base class goes first: it sets up the widgets that are filled and connected below.
    UI::show_frame1();
    if (pdf_path)
        line_edit1_1->setText(readable_text(*pdf_path));
    // textEdited fires for the user's typing only, not for setText. Filling the field from code
    // therefore never runs the handler, which would replace the stored path with one read back
    // from the displayed text.
    connect(line_edit1_1, &QLineEdit::textEdited, this, &PdfMain::line_edit1_1_change);
    connect(push_button1_1, &QPushButton::clicked, this, &PdfMain::file_select);
    connect(push_button1_2, &QPushButton::clicked, this, &PdfMain::do_convert);
    connect(push_button1_3, &QPushButton::clicked, this, &PdfMain::quit_program);
}

void PdfMain::file_select()
{
    QFileDialog chooser(this, QStringLiteral("选择文件"));
    chooser.setWindowIcon(tool_icon());
    chooser.setFileMode(QFileDialog::ExistingFile);
    // Cancelling leaves the path in force as it was.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString chosen = chooser.selectedFiles().first();
    if (!chosen.isEmpty())
        take_pdf(chosen);
}

void PdfMain::take_pdf(const QString &path)
{
    if (line_edit1_1)
        line_edit1_1->setText(readable_text(path));
    // The path itself is kept, not the readable form shown in the field, as the two may differ.
    pdf_path = path;
}

void PdfMain::line_edit1_1_change(const QString &text)
{
    pdf_path = typed_path(text);
}

void PdfMain::do_convert()
{
    // Asked before anything else, so that no question about the path is put for a job that cannot
    // start.
    if (refuse_if_running(my_dialog1_1.get()))
        return;
    if (!pdf_path) {
        const auto saved = read_data_dict(QStringLiteral("pdf_path"));
        if (!saved) {
            warning_box(kError, QStringLiteral("亲，你还没有选择文件路径"), ConversionSet);
            return;
        }
        if (warning_box(kError, QStringLiteral("亲，确认使用上次的路径？"), ConversionSet) == QMessageBox::No)
            return;
        // Becomes the path in force, which pdf2png reads without a check. The name check further
        // down is for a path set in this session; a saved one goes straight to prepare().
        pdf_path = saved;
        pdf2png();
        return;
    }
    if (const Failure refusal = check_pdf_name(*pdf_path)) {
        warning_box(kError, refusal.reason(), ConversionSet);
        return;
    }
    pdf2png();
}

void PdfMain::pdf2png()
{
    JobRequest request;
    request.kind = JobKind::Convert;
    // Requires pdf_path to be set; do_convert sees to that on both of its ways here.
    request.input = *pdf_path;
    Result<Job> prepared = prepare(request);
    // A locked PDF asks for its password until it opens or the user gives up,
    // which ends quietly; the password is held for this job only.
    for (bool again = false; prepared.failure.is_locked(); again = true) {
        // `again` is false at the first question and true after a password that did not open the
        // file, so the user can be told of the failed try.
        const std::optional<QString> password = ask_password(*pdf_path, again);
        if (!password)
            return;
        request.password = *password;
        // Prepares from scratch with the new password. Any result other than "locked" leaves the
        // loop: a different failure is shown below, and success goes on to the start.
        prepared = prepare(request);
    }
    if (prepared.failure) {
        warning_box(kError, prepared.failure.reason());
        return;
    }
    // Only a PDF that opens is remembered: a refused one must not come back as the last path.
    if (read_data_dict(QStringLiteral("pdf_path")) != pdf_path)
        write_data_dict(QStringLiteral("pdf_path"), *pdf_path);
    // start_job calls the lambda before it returns, so capturing the local `prepared` by reference
    // is sound.
    start_job(my_dialog1_1, QStringLiteral("正在将pdf转成单张图片, 请稍后"),
              [&] { return take_worker<Pdf2Png>(prepared.value); });
}

// ---------------------------------------------------------------- stitching panel

void PdfMain::show_frame2()
{
    UI::show_frame2();
    if (pdf_dir1)
        line_edit2_1->setText(readable_text(*pdf_dir1));
    connect(line_edit2_1, &QLineEdit::textEdited, this, &PdfMain::line_edit2_1_change);
    connect(push_button2_1, &QPushButton::clicked, this, &PdfMain::dir1_select);
    connect(push_button2_2, &QPushButton::clicked, this, &PdfMain::one_step2long);
}

std::optional<QString> PdfMain::choose_folder()
{
    QFileDialog chooser(this, QStringLiteral("选择文件夹"));
    chooser.setWindowIcon(tool_icon());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // All ways of choosing nothing give nullopt, on which the callers keep the folder they have.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()
        || chooser.selectedFiles().first().isEmpty())
        return std::nullopt;
    return chooser.selectedFiles().first();
}

void PdfMain::dir1_select()
{
    if (const auto folder = choose_folder())
        take_dir1(*folder);
}

void PdfMain::take_dir1(const QString &folder)
{
    if (line_edit2_1)
        line_edit2_1->setText(readable_text(folder));
    // Besides the stitching jobs, accept_number uses this folder, to limit the counts typed in the
    // dialogs.
    pdf_dir1 = folder;
}

void PdfMain::line_edit2_1_change(const QString &text)
{
    pdf_dir1 = typed_path(text);
}

void PdfMain::one_step2long()
{
    // Everything happens within this one call: the worker is a local, has no handle or dialog, and
    // is destroyed on return.
    std::optional<Job> prepared = prepare_or_warn(folder_request(JobKind::Long, pdf_dir1));
    if (!prepared)
        return;
    const std::unique_ptr<GenLongPng> job = take_worker<GenLongPng>(*prepared);
    QString failure;
    {
        // The window cannot respond during the run: a wait cursor says so, gone before any box.
        BusyCursor busy;
        // Calling run() rather than start() does the work on the window's thread and returns when
        // it is over.
        job->run();
        // No signal is connected for this worker, so the reason is fetched from it; empty means
        // success.
        failure = job->failure_reason();
    }
    // Used only after the failure check below. A height of 65,535 adds no remark to the closing
    // message, 65,536 does.
    const long long height = job->result().tallest;
    if (!failure.isEmpty()) {
        job_failed(nullptr, failure);
        return;
    }
    QString done = QStringLiteral("长图生成成功，请到pdf同路径的“一键长图”文件夹查看");
    // Most viewers and chat programs stop at 65,535 rows: say so, and what helps.
    if (height > 65535)
        done += QStringLiteral("\n\n")
                + Text::tr("这张长图高 %1 像素，很多看图软件和聊天软件打不开超过 65535 像素高的图片。"
                           "可以用“单列拼接”每张少放几页。")
                      .arg(height);
    warning_box(QStringLiteral("恭喜"), done);
}

// ---------------------------------------------------------------- custom stitching dialogs

void PdfMain::show_dialog1()
{
    UI::show_dialog1();
    // Tested again before use: a saved text that is no whole number is not shown.
    const auto saved = read_data_dict(QStringLiteral("dialog_line_edit1_value"));
    if (saved && is_number(*saved)) {
        dialog_line_edit1->setText(*saved);
        // Set by hand, because setText does not emit textEdited and the change handler will not
        // run.
        dialog_line_edit1_value = saved;
    }
    connect(dialog_line_edit1, &QLineEdit::textEdited, this, &PdfMain::dialog_line_edit1_change);
    connect(dialog_push_button1, &QPushButton::clicked, this, &PdfMain::customize_one_column_long_png);
    dialog1->show();
}

void PdfMain::show_dialog2()
{
    UI::show_dialog2();
    const auto rows = read_data_dict(QStringLiteral("dialog_line_edit2_value"));
    const auto columns = read_data_dict(QStringLiteral("dialog_line_edit3_value"));
    const auto gap = read_data_dict(QStringLiteral("dialog_line_edit4_value"));
    if (rows && is_number(*rows)) {
        dialog_line_edit2->setText(*rows);
        dialog_line_edit2_value = rows;
    }
    // Columns fall back to 1 and the gap to 0, which is also what the fields then show. Rows have
    // no fallback: without a valid saved number the user has to enter one.
    dialog_line_edit3_value = columns && is_number(*columns) ? *columns : QStringLiteral("1");
    dialog_line_edit3->setText(*dialog_line_edit3_value);
    dialog_line_edit4_value = gap && is_number(*gap) ? *gap : QStringLiteral("0");
    dialog_line_edit4->setText(*dialog_line_edit4_value);
    connect(dialog_line_edit2, &QLineEdit::textEdited, this, &PdfMain::dialog_line_edit2_change);
    connect(dialog_line_edit3, &QLineEdit::textEdited, this, &PdfMain::dialog_line_edit3_change);
    connect(dialog_line_edit4, &QLineEdit::textEdited, this, &PdfMain::dialog_line_edit4_change);
    connect(dialog_push_button2, &QPushButton::clicked, this, &PdfMain::matrix_long_png);
    dialog2->show();
}

// Checks one edit of a number field and stores it in value as text. `limited` marks the numbers
// measured against the stitching folder's contents. The return value tells whether the edit was
// accepted, with an emptied field counting as accepted.
bool PdfMain::accept_number(QLineEdit *field, const QString &text, bool limited, std::optional<QString> &value)
{
    // Erasing the field to type a new number: no value in force, and no complaint.
    if (text.isEmpty()) {
        value.reset();
        return true;
    }
    // The dot is looked for separately, so a text with one is refused whatever is_number makes of
    // it.
    if (!is_number(text) || text.contains(QLatin1Char('.'))) {
        warning_box(kWarning, QStringLiteral("亲！只能输入整数"));
        if (field)
            field->clear();
        return false;
    }
    // Without a folder to count, the number is taken; the start reports the folder.
    const auto listing = limited && pdf_dir1 ? list_folder(*pdf_dir1) : std::nullopt;
    if (listing) {
        // The folder is listed anew at each edit, so the limit follows files that come and go
        // while the dialog is open.
        const long long entries = listing->size();
        if (above_entries(text, entries)) {
            warning_box(kWarning,
                        QStringLiteral("亲！最大不能超过图片数量，当前文件夹只有%1张图片。").arg(entries));
            if (field)
                field->clear();
            return false;
        }
    }
    value = text;
    return true;
}

void PdfMain::dialog_line_edit1_change(const QString &text)
{
    accept_number(dialog_line_edit1, text, true, dialog_line_edit1_value);
}

void PdfMain::dialog_line_edit2_change(const QString &text)
{
    accept_number(dialog_line_edit2, text, true, dialog_line_edit2_value);
}

void PdfMain::dialog_line_edit3_change(const QString &text)
{
    accept_number(dialog_line_edit3, text, true, dialog_line_edit3_value);
}

void PdfMain::dialog_line_edit4_change(const QString &text)
{
    // Not limited: the gap is a distance, not a number of pictures.
    accept_number(dialog_line_edit4, text, false, dialog_line_edit4_value);
}

void PdfMain::customize_one_column_long_png()
{
    // Looks at this kind only. Grid stitching has a handle of its own, so the two can run side by
    // side.
    if (refuse_if_running(my_dialog2_1.get()))
        return;
    JobRequest request = folder_request(JobKind::Column, pdf_dir1);
    // Passed on even when unset; prepare() decides whether the count will do.
    request.count = dialog_line_edit1_value;
    std::optional<Job> prepared = prepare_or_warn(request);
    if (!prepared)
        return;
    // Written only after prepare() accepted the request, so a refused count never comes back as
    // the saved one. The dereference relies on prepare() refusing a request without a count.
    write_data_dict(QStringLiteral("dialog_line_edit1_value"), *dialog_line_edit1_value);
    start_job(my_dialog2_1, QStringLiteral("正在将图片拼接成多张长图, 请稍后"),
              [&] { return take_worker<GenLongPng>(*prepared); });
}

void PdfMain::matrix_long_png()
{
    if (refuse_if_running(my_dialog2_2.get()))
        return;
    JobRequest request = folder_request(JobKind::Grid, pdf_dir1);
    request.rows = dialog_line_edit2_value;
    request.columns = dialog_line_edit3_value;
    request.gap = dialog_line_edit4_value;
    std::optional<Job> prepared = prepare_or_warn(request);
    if (!prepared)
        return;
    // A note does not refuse the job; it only calls for the question. On No the function returns
    // before anything is saved, and the worker, never started, is destroyed with `prepared`.
    if (!prepared->note.isEmpty()
        && warning_box(kWarning, QStringLiteral("行与列之积大于总图片数量，将会产生较多空白，是否继续？"))
               == QMessageBox::No)
        return;
    // All three are saved together, after both the check and the question. As with the single
    // column, the dereferences rely on prepare() refusing missing values.
    write_data_dict(QStringLiteral("dialog_line_edit2_value"), *dialog_line_edit2_value);
    write_data_dict(QStringLiteral("dialog_line_edit3_value"), *dialog_line_edit3_value);
    write_data_dict(QStringLiteral("dialog_line_edit4_value"), *dialog_line_edit4_value);
    start_job(my_dialog2_2, QStringLiteral("正在将图片拼接成多张长图, 请稍后"),
              [&] { return take_worker<GenLongPng2>(*prepared); });
}

// ---------------------------------------------------------------- compression panel

void PdfMain::show_frame3()
{
    UI::show_frame3();
    if (const auto saved = read_data_dict(QStringLiteral("pdf_dir2")))
        pdf_dir2 = saved;
    if (pdf_dir2)
        line_edit3_1->setText(readable_text(*pdf_dir2));
    zip_num = default_quality();
    line_edit3_2->setText(*zip_num);
    // Done once, so that a choice made in this session but not yet saved survives leaving the
    // panel and coming back.
    if (!compression_choices_loaded) {
        // A saved value the box cannot show is left out: the box must show the value in force.
        const auto width = read_data_dict(QStringLiteral("width_model"));
        // findText gives -1 for a text the box does not offer, and the value set in the
        // constructor then stays.
        if (width && combo_box3_1->findText(*width) >= 0)
            width_model = *width;
        const auto type = read_data_dict(QStringLiteral("picture_type"));
        if (type && combo_box3_2->findText(*type) >= 0)
            picture_type = *type;
        compression_choices_loaded = true;
    }
    // textActivated, connected below, reports only choices the user makes, so setting the boxes
    // here does not run the select handlers.
    combo_box3_1->setCurrentText(width_model);
    combo_box3_2->setCurrentText(picture_type);
    connect(line_edit3_1, &QLineEdit::textEdited, this, &PdfMain::line_edit3_1_change);
    connect(push_button3_1, &QPushButton::clicked, this, &PdfMain::dir2_select);
    connect(combo_box3_1, &QComboBox::textActivated, this, &PdfMain::combo_box3_1_select);
    connect(combo_box3_2, &QComboBox::textActivated, this, &PdfMain::combo_box3_2_select);
    connect(line_edit3_2, &QLineEdit::textEdited, this, &PdfMain::line_edit3_2_change);
    connect(push_button3_2, &QPushButton::clicked, this, &PdfMain::one_step_zip);
    connect(push_button3_3, &QPushButton::clicked, this, &PdfMain::quit_program);
}

void PdfMain::dir2_select()
{
    if (const auto folder = choose_folder())
        take_dir2(*folder);
}

void PdfMain::take_dir2(const QString &folder)
{
    if (line_edit3_1)
        line_edit3_1->setText(readable_text(folder));
    pdf_dir2 = folder;
}

void PdfMain::take_dropped(QWidget *panel, const QString &path)
{
    // The panel the path was dropped on decides which value it sets. The path is not examined
    // here; that happens when a job is started.
    if (panel == frame1)
        take_pdf(path);
    else if (panel == frame2)
        take_dir1(path);
    else if (panel == frame3)
        take_dir2(path);
}

void PdfMain::line_edit3_1_change(const QString &text)
{
    pdf_dir2 = typed_path(text);
}

void PdfMain::combo_box3_1_select(const QString &text)
{
    // Held in memory only; one_step_zip saves it once the user has confirmed a compression.
    width_model = text;
    print_line(text);
}

void PdfMain::combo_box3_2_select(const QString &text)
{
    picture_type = text;
    print_line(text);
}

void PdfMain::line_edit3_2_change(const QString &value)
{
    // An emptied field means no quality entered: the one the panel starts with.
    if (value.isEmpty()) {
        // Handled before accept_number, which would leave an emptied field without any value. Here
        // the default takes effect while the field itself stays empty for typing.
        zip_num = default_quality();
        return;
    }
    // Not limited by the folder, since a quality has nothing to do with the number of pictures.
    accept_number(line_edit3_2, value, false, zip_num);
}

void PdfMain::one_step_zip()
{
    if (refuse_if_running(my_dialog3.get()))
        return;
    // Taken once, so that the request, the question and the saved value all carry the same
    // quality.
    const QString quality = zip_num.value_or(QStringLiteral("92"));
    JobRequest request = folder_request(JobKind::Compress, pdf_dir2);
    request.width_model = width_model;
    request.picture_type = picture_type;
    request.quality_text = quality;
    // Prepared before the question, so the user is not asked to confirm a job that would then be
    // refused.
    std::optional<Job> prepared = prepare_or_warn(request);
    if (!prepared)
        return;
    // The values are shown as rich text; a folder name must not be read as markup.
    const QString question =
        QStringLiteral("你的当前配置是：宽度模式：<b>“%1”</b>, 格式: <b>“%2”</b>， 压缩比：<b>“%3%”</b><br>"
                       "路径：<b>“%4”</b><br>是否确认？")
            .arg(width_model.toHtmlEscaped(), picture_type.toHtmlEscaped(), quality.toHtmlEscaped(),
                 pdf_dir2->toHtmlEscaped());
    // All four values went in through a single arg() call: with chained calls, a folder name
    // containing "%1" or the like could itself be taken for a placeholder.
    const int reply = warning_box(QStringLiteral("提示"), question);
    print_line(QString::number(reply));
    if (reply == QMessageBox::No)
        return;
    // Reached only after the confirmation, so declining leaves the previously saved settings
    // untouched.
    write_data_dict(QStringLiteral("width_model"), width_model);
    write_data_dict(QStringLiteral("picture_type"), picture_type);
    write_data_dict(QStringLiteral("zip_num"), quality);
    write_data_dict(QStringLiteral("pdf_dir2"), *pdf_dir2);
    start_job(my_dialog3, QStringLiteral("正在压缩图片, 请稍后"), [&] { return take_worker<ZipPng>(*prepared); });
}
