/*
 * Takes a PDF path from typed text, a file chooser or a drop and starts its conversion. All three
 * store the path in WindowValues, where convert() looks for it; only if none is there does it
 * offer the saved one. The request then goes to JobRunner, which prepares it on another thread,
 * asks for a password if the PDF is locked, and calls accept just before the worker starts.
 */
#include "conversion_panel.h"

#include "job_checks.h"
#include "job_runner.h"
#include "look.h"
#include "native_path.h"
#include "saved_values.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

// The saved path is only shown: values_.pdf_path stays unset, and that is how convert() knows to
// ask before using it.
ConversionPanel::ConversionPanel(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values,
                                 JobRunner &jobs)
    : Panel(window, look, PanelIndex::Conversion), values_(values), jobs_(jobs)
{
    look.place<QLabel>(this, "pdf_path_label", QStringLiteral("pdf路径"), look.font_8, {15, 40, 69, 20})
        ->setAlignment(Qt::AlignCenter);
    // The path in force when one is chosen, else the saved one, which a press
    // of "pdf转png" offers to use again.
    const QString shown = values_.pdf_path.value_or(saved.pdf_path.value_or(QString()));
    pdf_path_field_ = look.place<QLineEdit>(this, "pdf_path_field", readable_text(shown), look.font_8,
                                            {90, 40, 220, 26});
    auto *choose_file_button =
        look.place<QPushButton>(this, "choose_file_button", QStringLiteral("选择文件"), look.font_9, {10, 95, 93, 29});
    auto *convert_button =
        look.place<QPushButton>(this, "convert_button", QStringLiteral("pdf转png"), look.font_9, {115, 95, 93, 29});
    auto *quit_button =
        look.place<QPushButton>(this, "quit_button", QStringLiteral("退出软件"), look.font_9, {220, 95, 93, 29});
    accept_drops(pdf_path_field_, DropKind::PdfFile);
    // An emptied field stores no path, so the next convert() falls back to the saved one and its
    // question.
    connect(pdf_path_field_, &QLineEdit::textEdited, this,
            [this](const QString &text) { values_.pdf_path = typed_path(text); });
    connect(choose_file_button, &QPushButton::clicked, this, &ConversionPanel::choose_file);
    connect(convert_button, &QPushButton::clicked, this, &ConversionPanel::convert);
    connect(quit_button, &QPushButton::clicked, this, &ConversionPanel::quit_asked);
}

void ConversionPanel::choose_file()
{
    QFileDialog chooser(window(), QStringLiteral("选择文件"));
    chooser.setWindowIcon(tool_icon());
    chooser.setFileMode(QFileDialog::ExistingFile);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString chosen = chooser.selectedFiles().first();
    if (!chosen.isEmpty())
        take_pdf(chosen);
}

void ConversionPanel::take_pdf(const QString &path)
{
    pdf_path_field_->setText(readable_text(path));
    values_.pdf_path = path;
}

void ConversionPanel::convert()
{
    QWidget *box_parent = window();
    if (jobs_.refuse_if_running(JobKind::Convert))
        return;
    if (!values_.pdf_path) {
        const auto saved = SavedValues::read().pdf_path;
        if (!saved) {
            warning_box(box_parent, kErrorTitle, QStringLiteral("亲，你还没有选择文件路径"), ButtonSet::Conversion);
            return;
        }
        if (warning_box(box_parent, kErrorTitle, QStringLiteral("亲，确认使用上次的路径？"), ButtonSet::Conversion)
            == QMessageBox::No)
            return;
        // From here on the path counts as entered: the next press does not ask again but runs the
        // name check below.
        values_.pdf_path = saved;
    } else if (const Failure refusal = check_pdf_name(*values_.pdf_path)) {
        warning_box(box_parent, kErrorTitle, refusal.reason(), ButtonSet::Conversion);
        return;
    }
    // folder_request() is not used: the busy folder it adds is that of a running conversion, and
    // the check at the top has ruled one out.
    JobRequest request;
    request.kind = JobKind::Convert;
    request.input = *values_.pdf_path;
    JobPlan plan;
    plan.refusal_title = kErrorTitle;
    plan.progress_text = QStringLiteral("正在将pdf转成单张图片, 请稍后");
    plan.asks_password = true;
    // Only a PDF that opens is remembered: a refused one must not come back as the last path.
    plan.accept = [path = request.input](const Job &) {
        // An unset saved path differs from any path, so the first one is saved too; the same path
        // again causes no new write.
        if (SavedValues::read().pdf_path != path) {
            SavedValues changes;
            changes.pdf_path = path;
            remember(changes);
        }
        return true;
    };
    jobs_.run(request, std::move(plan));
}
