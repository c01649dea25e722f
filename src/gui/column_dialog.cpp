/*
 * Builds the dialog that stacks a folder's pages into long images by a page count, and starts that
 * job. The constructor lays out the controls; start() takes the count and folder from the shared
 * window values, not from the widgets, and hands a request with its plan to the JobRunner.
 */
#include "column_dialog.h"

#include "job_runner.h"
#include "look.h"
#include "saved_values.h"
#include "whole_number.h"

#include <QLabel>
#include <QLineEdit>

ColumnDialog::ColumnDialog(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values,
                           JobRunner &jobs)
    : StitchDialog(window, look, QStringLiteral("自定义拼接"), values, jobs)
{
    look.place<QLabel>(this, "column_label", QStringLiteral("单列拼接"), look.font_8, {40, 10, 70, 29})
        ->setAlignment(Qt::AlignCenter);
    add_switch("grid_switch_button", QStringLiteral("矩阵拼接"), {40, 70, 70, 29});
    look.place<QLabel>(this, "count_label", QStringLiteral("拼接数量"), look.font_8, {150, 20, 51, 20});
    QLineEdit *count_field = number_field("count_field", {210, 20, 30, 20}, true, values.column_count);
    add_start("column_start_button", QStringLiteral("开始单列拼接"), {150, 60, 93, 25});
    // Comes after the field is filled from values, so a valid saved count replaces both; an
    // invalid one leaves them alone.
    if (saved.column_count && is_whole_number(*saved.column_count)) {
        count_field->setText(*saved.column_count);
        values.column_count = saved.column_count;
    }
}

void ColumnDialog::start()
{
    if (jobs.refuse_if_running(JobKind::Column))
        return;
    JobRequest request = jobs.folder_request(JobKind::Column, values.stitch_folder);
    request.count = values.column_count;
    JobPlan plan;
    plan.progress_text = QStringLiteral("正在将图片拼接成多张长图, 请稍后");
    // The count is captured by value, so the callback remembers the one this job was started with.
    plan.accept = [count = request.count](const Job &) {
        SavedValues changes;
        changes.column_count = count;
        remember(changes);
        return true;
    };
    jobs.run(request, std::move(plan));
}
