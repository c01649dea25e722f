/*
 * Builds the controls for shrinking a folder of images and turns a press of the start button into
 * a job. The controls write what the user enters into the shared WindowValues, and compress()
 * reads from there, not from the widgets. It hands one request to JobRunner, which prepares the
 * job on another thread and then calls the plan's accept step. That step asks the user to confirm
 * and saves the settings before the worker starts.
 */
#include "compression_panel.h"

#include "job_runner.h"
#include "look.h"
#include "native_path.h"
#include "number_field.h"
#include "output_names.h"
#include "diagnostics.h"
#include "saved_values.h"
#include "whole_number.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The quality when none is entered: the saved one, else 92.
QString default_quality(const SavedValues &saved)
{
    // A saved text that is_whole_number() refuses counts as none saved, and 92 takes its place.
    return saved.zip_num && is_whole_number(*saved.zip_num) ? *saved.zip_num : QStringLiteral("92");
}

}  // namespace

CompressionPanel::CompressionPanel(QWidget *window, const Look &look, const SavedValues &saved,
                                   WindowValues &values, JobRunner &jobs)
    : Panel(window, look, PanelIndex::Compression), values_(values), jobs_(jobs)
{
    look.place<QLabel>(this, "folder_label", QStringLiteral("文件夹路径"), look.font_8, {15, 40, 80, 20});
    folder_field_ = look.place<QLineEdit>(this, "folder_field", QString(), look.font_8, {90, 40, 220, 26});
    look.place<QLabel>(this, "width_label", QStringLiteral("宽度"), look.font_8, {10, 80, 35, 20});
    auto *width_box = look.place<QComboBox>(this, "width_box", QString(), look.font_8, {45, 80, 60, 25});
    width_box->addItems({QStringLiteral("普通"), QStringLiteral("720p"), QStringLiteral("1080p")});
    auto *picture_type_box = look.place<QComboBox>(this, "picture_type_box", QString(), look.font_8, {155, 80, 50, 25});
    picture_type_box->addItems({QStringLiteral("jpg"), QStringLiteral("png")});
    look.place<QLabel>(this, "picture_type_label", QStringLiteral("格式"), look.font_8, {120, 80, 40, 20});
    look.place<QLabel>(this, "quality_label", QStringLiteral("压缩比"), look.font_8, {220, 80, 51, 20});
    quality_field_ = look.place<QLineEdit>(this, "quality_field", QString(), look.font_8, {265, 80, 25, 25});
    look.place<QLabel>(this, "percent_label", QStringLiteral("%"), look.font_8, {295, 80, 14, 20});
    auto *choose_folder_button = look.place<QPushButton>(this, "choose_folder_button", QStringLiteral("自定义路径"),
                                                         look.font_9, {10, 115, 93, 29});
    auto *compress_button =
        look.place<QPushButton>(this, "compress_button", QStringLiteral("一键压缩"), look.font_9, {115, 115, 93, 29});
    auto *quit_button =
        look.place<QPushButton>(this, "quit_button", QStringLiteral("我要退出"), look.font_9, {220, 115, 93, 29});

    // The folder: the saved one, else the columns of the last converted PDF.
    if (saved.pdf_path)
        values_.compression_folder = sibling_output_folder(*saved.pdf_path, kColumnFolder);
    // Assigned second so that a folder saved by an earlier compression wins over the one derived
    // from the PDF. With neither saved, the folder already in values_ stays.
    if (saved.pdf_dir2)
        values_.compression_folder = saved.pdf_dir2;
    if (values_.compression_folder)
        folder_field_->setText(readable_text(*values_.compression_folder));
    values_.quality = default_quality(saved);
    quality_field_->setText(*values_.quality);
    // Loaded once for a WindowValues: a panel built later shows the choices made since then
    // instead of putting the saved ones back over them. The folder and quality above have no such
    // guard.
    if (!values_.compression_choices_loaded) {
        // A saved value the box cannot show is left out: the box must show the value in force.
        if (saved.width_model && width_box->findText(*saved.width_model) >= 0)
            values_.width_model = *saved.width_model;
        if (saved.picture_type && picture_type_box->findText(*saved.picture_type) >= 0)
            values_.picture_type = *saved.picture_type;
        values_.compression_choices_loaded = true;
    }
    width_box->setCurrentText(values_.width_model);
    picture_type_box->setCurrentText(values_.picture_type);

    accept_drops(folder_field_, DropKind::Folder);
    // textEdited comes from the user's typing, not from setText(), so the readable text that
    // take_folder() shows does not replace the exact path it stores.
    connect(folder_field_, &QLineEdit::textEdited, this,
            [this](const QString &text) { values_.compression_folder = typed_path(text); });
    connect(choose_folder_button, &QPushButton::clicked, this, &CompressionPanel::choose_folder);
    connect(width_box, &QComboBox::textActivated, this, [this](const QString &text) {
        values_.width_model = text;
        diagnostic(text);
    });
    connect(picture_type_box, &QComboBox::textActivated, this, [this](const QString &text) {
        values_.picture_type = text;
        diagnostic(text);
    });
    connect(quality_field_, &QLineEdit::textEdited, this, &CompressionPanel::quality_edited);
    connect(compress_button, &QPushButton::clicked, this, &CompressionPanel::compress);
    connect(quit_button, &QPushButton::clicked, this, &CompressionPanel::quit_asked);
}

void CompressionPanel::choose_folder()
{
    if (const auto folder = chosen_folder())
        take_folder(*folder);
}

// Chooser and drop both end here. The field gets the readable form and values_ the exact path; the
// two differ for a name that is not UTF-8.
void CompressionPanel::take_folder(const QString &folder)
{
    folder_field_->setText(readable_text(folder));
    values_.compression_folder = folder;
}

void CompressionPanel::quality_edited(const QString &text)
{
    // An emptied field means no quality entered: the one the panel starts with.
    if (text.isEmpty()) {
        // Read afresh, so a quality saved by a job since the panel was built counts. The field
        // stays empty while values_.quality holds, say, 92, and compress() uses that.
        values_.quality = default_quality(SavedValues::read());
        return;
    }
    accept_number(window(), quality_field_, text, std::nullopt, values_.quality);
}

void CompressionPanel::compress()
{
    if (jobs_.refuse_if_running(JobKind::Compress))
        return;
    // Copied at the press, before the job is prepared on another thread: the question shows and
    // accept saves these values even if the user edits a field meanwhile.
    SavedValues chosen;
    chosen.width_model = values_.width_model;
    chosen.picture_type = values_.picture_type;
    chosen.zip_num = values_.quality.value_or(QStringLiteral("92"));
    chosen.pdf_dir2 = values_.compression_folder.value_or(QString());
    JobRequest request = jobs_.folder_request(JobKind::Compress, values_.compression_folder);
    request.width_model = *chosen.width_model;
    request.picture_type = *chosen.picture_type;
    request.quality_text = *chosen.zip_num;
    JobPlan plan;
    plan.progress_text = QStringLiteral("正在压缩图片, 请稍后");
    // Runs on the window's thread once preparation has succeeded, after compress() has returned,
    // hence the copies in the capture. The four texts go through one arg() call, which fills all
    // places in a single pass: a folder named "%1" is shown as it is, not replaced by the width
    // mode.
    plan.accept = [box_parent = window(), chosen](const Job &) {
        // The values are shown as rich text; a folder name must not be read as markup.
        const QString question =
            QStringLiteral("你的当前配置是：宽度模式：<b>“%1”</b>, 格式: <b>“%2”</b>， 压缩比：<b>“%3%”</b><br>"
                           "路径：<b>“%4”</b><br>是否确认？")
                .arg(chosen.width_model->toHtmlEscaped(), chosen.picture_type->toHtmlEscaped(),
                     chosen.zip_num->toHtmlEscaped(), chosen.pdf_dir2->toHtmlEscaped());
        const int reply = warning_box(box_parent, QStringLiteral("提示"), question);
        diagnostic(QString::number(reply));
        // False makes JobRunner drop the prepared job; the settings saved earlier stay, since
        // remember() comes after this test.
        if (reply == QMessageBox::No)
            return false;
        remember(chosen);
        return true;
    };
    jobs_.run(request, std::move(plan));
}
