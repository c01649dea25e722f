/*
 * Runs the stitching panel: it keeps the image folder in the shared values and starts the
 * long-image job on it. The folder can come from the last converted PDF, the chooser, a drop or
 * typing, and each of these ends in values_.stitch_folder, which is what the job reads. Custom
 * stitching is only signalled to the window.
 */
#include "stitch_panel.h"

#include "job_runner.h"
#include "look.h"
#include "native_path.h"
#include "output_names.h"
#include "saved_values.h"
#include "stitch.h"
#include "text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

StitchPanel::StitchPanel(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values,
                         JobRunner &jobs)
    : Panel(window, look, PanelIndex::Stitching), values_(values), jobs_(jobs)
{
    look.place<QLabel>(this, "folder_label", QStringLiteral("文件夹路径"), look.font_8, {15, 40, 80, 20});
    folder_field_ = look.place<QLineEdit>(this, "folder_field", QString(), look.font_8, {90, 40, 220, 26});
    // Each visit starts from the pages of the last converted PDF.
    if (saved.pdf_path)
        values_.stitch_folder = sibling_output_folder(*saved.pdf_path, kPageImageFolder);
    // The field shows a readable form of the path, while the path itself stays in values_. Without
    // a saved PDF, the folder from an earlier visit is shown again.
    if (values_.stitch_folder)
        folder_field_->setText(readable_text(*values_.stitch_folder));
    auto *choose_folder_button = look.place<QPushButton>(this, "choose_folder_button", QStringLiteral("自定义路径"),
                                                         look.font_9, {10, 95, 93, 29});
    auto *long_image_button =
        look.place<QPushButton>(this, "long_image_button", QStringLiteral("一键长图"), look.font_9, {115, 95, 93, 29});
    auto *custom_stitch_button = look.place<QPushButton>(this, "custom_stitch_button", QStringLiteral("自定义拼接"),
                                                         look.font_9, {220, 95, 93, 29});
    accept_drops(folder_field_, DropKind::Folder);
    // textEdited fires for typing but not for setText(), so the readable form shown in the field
    // never replaces the real path.
    connect(folder_field_, &QLineEdit::textEdited, this,
            [this](const QString &text) { values_.stitch_folder = typed_path(text); });
    connect(choose_folder_button, &QPushButton::clicked, this, &StitchPanel::choose_folder);
    connect(long_image_button, &QPushButton::clicked, this, &StitchPanel::long_image);
    connect(custom_stitch_button, &QPushButton::clicked, this, &StitchPanel::custom_stitch_asked);
}

void StitchPanel::choose_folder()
{
    if (const auto folder = chosen_folder())
        take_folder(*folder);
}

// The common end of the chooser and of drops.
void StitchPanel::take_folder(const QString &folder)
{
    folder_field_->setText(readable_text(folder));
    values_.stitch_folder = folder;
}

void StitchPanel::long_image()
{
    // Asked first, so that nothing is prepared when the runner refuses.
    if (jobs_.refuse_if_running(JobKind::Long))
        return;
    JobPlan plan;
    // Holds the window rather than the panel, because the panel may have been replaced by the time
    // the job ends.
    plan.succeeded = [box_parent = window()](const Worker &worker) {
        // A worker of another type leaves the height at 0, and so adds no note.
        const auto *stitch = dynamic_cast<const StitchJob *>(&worker);
        const long long height = stitch ? stitch->result().tallest : 0;
        // The base message is always shown. A height of 65535 adds nothing; 65536 adds the note
        // with the number filled in.
        QString done = QStringLiteral("长图生成成功，请到pdf同路径的“一键长图”文件夹查看");
        // Most viewers and chat programs stop at 65,535 rows: say so, and what helps.
        if (height > 65535)
            done += QStringLiteral("\n\n")
                    + Text::tr("这张长图高 %1 像素，很多看图软件和聊天软件打不开超过 65535 像素高的图片。"
                               "可以用“单列拼接”每张少放几页。")
                          .arg(height);
        warning_box(box_parent, QStringLiteral("恭喜"), done);
    };
    jobs_.run(jobs_.folder_request(JobKind::Long, values_.stitch_folder), std::move(plan));
}
