/*
 * Collects rows, columns and a gap and starts the job that lays out the folder's pictures in
 * grids. The constructor loads the saved numbers into both the fields and the shared window
 * values; start() reads only the latter, so the two must be set together. JobRunner prepares the
 * job, and the plan's accept step then warns about blank cells and saves the numbers.
 */
#include "grid_dialog.h"

#include "job_runner.h"
#include "look.h"
#include "saved_values.h"
#include "whole_number.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

GridDialog::GridDialog(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values,
                       JobRunner &jobs)
    : StitchDialog(window, look, QStringLiteral("矩阵拼接"), values, jobs)
{
    add_switch("column_switch_button", QStringLiteral("单列拼接"), {40, 10, 70, 29});
    look.place<QLabel>(this, "grid_label", QStringLiteral("矩阵拼接"), look.font_8, {40, 70, 70, 29})
        ->setAlignment(Qt::AlignCenter);
    look.place<QLabel>(this, "rows_label", QStringLiteral("拼接行数"), look.font_8, {160, 20, 51, 20});
    look.place<QLabel>(this, "columns_label", QStringLiteral("拼接列数"), look.font_8, {160, 45, 51, 20});
    look.place<QLabel>(this, "gap_label", QStringLiteral("拼接间隙"), look.font_8, {160, 70, 51, 20});
    look.place<QLabel>(this, "rows_unit_label", QStringLiteral("行"), look.font_8, {260, 20, 41, 20});
    look.place<QLabel>(this, "columns_unit_label", QStringLiteral("列"), look.font_8, {260, 50, 41, 20});
    look.place<QLabel>(this, "gap_unit_label", QStringLiteral("px"), look.font_8, {260, 70, 41, 20});
    QLineEdit *rows_field = number_field("rows_field", {220, 20, 30, 20}, true, values.grid_rows);
    QLineEdit *columns_field = number_field("columns_field", {220, 45, 30, 20}, true, values.grid_columns);
    QLineEdit *gap_field = number_field("gap_field", {220, 70, 30, 20}, false, values.grid_gap);
    add_start("grid_start_button", QStringLiteral("开始矩阵拼接"), {160, 100, 93, 25});

    // Rows as saved; columns and gap as saved, else one column without a gap.
    const auto number = [](const std::optional<QString> &text) { return text && is_whole_number(*text); };
    // Rows have no fallback: without a usable saved number the field and values.grid_rows are left
    // as they were, whereas columns and gap are overwritten in either case.
    if (number(saved.grid_rows)) {
        rows_field->setText(*saved.grid_rows);
        values.grid_rows = saved.grid_rows;
    }
    values.grid_columns = number(saved.grid_columns) ? *saved.grid_columns : QStringLiteral("1");
    columns_field->setText(*values.grid_columns);
    values.grid_gap = number(saved.grid_gap) ? *saved.grid_gap : QStringLiteral("0");
    gap_field->setText(*values.grid_gap);
}

void GridDialog::start()
{
    if (jobs.refuse_if_running(JobKind::Grid))
        return;
    JobRequest request = jobs.folder_request(JobKind::Grid, values.stitch_folder);
    request.rows = values.grid_rows;
    request.columns = values.grid_columns;
    request.gap = values.grid_gap;
    JobPlan plan;
    plan.progress_text = QStringLiteral("正在将图片拼接成多张长图, 请稍后");
    // A note that is not empty leads to the question about blank cells: 3 rows by 4 columns make
    // 12 cells, so 10 pictures would leave 2 empty. The callback holds a copy of the request and
    // the parent window's pointer, so it does not use the dialog itself when preparation ends.
    plan.accept = [box_parent = parentWidget(), request](const Job &job) {
        if (!job.note.isEmpty()
            && warning_box(box_parent, kWarningTitle,
                           QStringLiteral("行与列之积大于总图片数量，将会产生较多空白，是否继续？"))
                   == QMessageBox::No)
            return false;
        // Saved after the question, so a declined grid leaves the earlier numbers in place.
        SavedValues changes;
        changes.grid_rows = request.rows;
        changes.grid_columns = request.columns;
        changes.grid_gap = request.gap;
        remember(changes);
        return true;
    };
    jobs.run(request, std::move(plan));
}
