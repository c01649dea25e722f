/*
 * Turns a JobRequest into a Job holding a worker, the output path and perhaps a note, or returns
 * the first Failure met. Conversions branch off early. The other kinds share one path: the input
 * is opened as a PDF or listed as a folder, that gives the number of entries, the typed numbers
 * are checked against it, and the worker is built last. The input therefore has to be read before
 * any count can be judged. Calling the worker's run() is left to the caller.
 */
#include "prepare_job.h"

#include "compress.h"
#include "job_checks.h"
#include "output_names.h"
#include "paths.h"
#include "pdf_pages.h"
#include "stitch.h"
#include "stitch_pdf.h"
#include "text.h"

namespace {

// The PDF opened for a job that takes the pages asked for, or why it may not be used.
Result<PdfDocument> open_pdf(const JobRequest &request)
{
    Result<PdfDocument> opened = PdfDocument::open(request.input, request.password);
    if (!opened)
        return opened;
    // Both callers pass the list to page_indexes() afterwards, so a page the PDF lacks is refused
    // first: naming page 8 of a 5-page PDF ends here.
    const int highest = highest_named_page(request.pages);
    const int count = opened.value.page_count();
    if (highest > count)
        return Failure(Text::tr("PDF文件“%1”只有%2页，没有第%3页").arg(request.input).arg(count).arg(highest));
    return opened;
}

QString output_folder_name(const JobRequest &request)
{
    // There is no default, so a compiler can warn when a new kind is not handled. Compress leaves
    // the switch because its folder name depends on the width model.
    switch (request.kind) {
    case JobKind::Convert:
        return kPageImageFolder;
    case JobKind::Long:
        return kOneClickFolder;
    case JobKind::Column:
        return kColumnFolder;
    case JobKind::Grid:
        return kGridFolder;
    case JobKind::Compress:
        break;
    }
    return zip_output_folder_name(request.width_model);
}

Result<Job> prepare_conversion(const JobRequest &request, const QString &chosen_base)
{
    // Passing either test is enough. A file called report.bin that begins as a PDF goes on, and so
    // does report.pdf with other first bytes, in which case open_pdf() has the last word.
    const QString &path = request.input;
    // A script's PDF may have any name: the content decides.
    if (!starts_as_pdf(path))
        if (Failure refusal = check_pdf_name(path))
            return refusal;
    Result<PdfDocument> pdf = open_pdf(request);
    if (!pdf)
        return pdf.failure;
    ConvertSettings settings;
    settings.output = output_place(path, true, kPageImageFolder, chosen_base);
    settings.format = PageFormat {request.dpi.value_or(144), request.jpeg, request.quality};
    // An empty list is left empty instead of being filled with every index: Pdf2Png removes stale
    // pages only when its list is empty, so filling it would turn that cleaning off.
    if (!request.pages.empty())
        settings.pages = page_indexes(request.pages, pdf.value.page_count());
    settings.render_threads = request.threads;
    settings.band_bytes = request.band_bytes;
    settings.page_memory = request.page_memory;
    Job job;
    job.output_dir = settings.output.path();
    // The document moves into the worker, so what is needed from it, such as page_count() above,
    // must be read before this.
    job.worker = std::make_unique<Pdf2Png>(std::move(pdf.value), settings);
    return job;
}

}  // namespace

Result<Job> prepare(const JobRequest &request)
{
    const QString &path = request.input;
    // -o DIR: each job kind in its own folder under DIR/<the input's name>, DIR made as needed.
    QString chosen_base;
    // With no folder asked for, chosen_base stays empty and the output goes beside the input.
    if (!request.output_base.isEmpty()) {
        chosen_base = absolute_path(pasted_path(request.output_base, false));
        // Any result but 0 means the folder could not be made.
        if (make_folder_path(chosen_base) != 0)
            return Failure(Text::tr("无法创建输出文件夹“%1”：请检查这个位置是否存在、是否可以写入")
                               .arg(chosen_base));
    }
    if (request.kind == JobKind::Convert)
        return prepare_conversion(request, chosen_base);

    // long, column and grid take a PDF too, known by its content: its pages are drawn straight into them.
    const bool pdf_stitch = request.pdf_pages && request.kind != JobKind::Compress && starts_as_pdf(path);
    const QString output_name = output_folder_name(request);
    Job job;
    long long entries = 0;  // of the folder, or the PDF's pages to stitch
    StitchSettings stitch;
    if (pdf_stitch) {
        // Nothing is written beside the PDF but the output: no page-image folder is made.
        Result<PdfDocument> pdf = open_pdf(request);
        if (!pdf)
            return pdf.failure;
        stitch.output = output_place(path, true, output_name, chosen_base);
        // Unlike a conversion, a stitch gets its pages spelled out even when all are wanted,
        // because the length of this list becomes the entry count. The range {1, 0} runs from page
        // 1 to the end. This has to come before the document is moved away below.
        stitch.pdf.indexes =
            page_indexes(request.pages.empty() ? PageList {{1, 0}} : request.pages, pdf.value.page_count());
        stitch.pdf.pdf = std::make_shared<StitchPdf>(std::move(pdf.value), request.dpi.value_or(144));
        entries = static_cast<long long>(stitch.pdf.indexes.size());
    } else {
        // An empty path is let through, so that check_image_folder() can answer that no folder was
        // chosen instead of this message about PDF options.
        if (!path.isEmpty() && (request.dpi || !request.pages.empty() || !request.password.isEmpty()))
            return Failure(Text::tr("“%1”不是PDF文件：--dpi、--pages 和密码只用于PDF文件").arg(path));
        // Worked out before the check, which compares the image folder with the place the output
        // really goes.
        stitch.output = output_place(path, false, output_name, chosen_base);
        const Result<QStringList> listing =
            check_image_folder(path.isEmpty() ? std::nullopt : std::optional<QString>(path), output_name,
                               request.busy_folder, stitch.output.path());
        if (!listing)
            return listing.failure;
        // Counts everything listed: 9 pictures and a text file make 10 entries.
        entries = listing.value.size();
    }
    job.output_dir = stitch.output.path();
    stitch.png_dir = path;
    stitch.kind = request.kind;
    stitch.format = StitchFormat {request.jpeg, request.quality, request.max_height};

    // The order must match limited_names: first a grid's rows or a column's count, then the
    // columns.
    const std::optional<QString> limited[] = {request.kind == JobKind::Grid ? request.rows : request.count,
                                              request.columns};
    // The bound of 2 keeps the index inside the array above, and an empty limited_names checks
    // nothing. A value not given is passed over here; the checks below refuse it where the kind
    // needs it.
    for (int i = 0; i < request.limited_names.size() && i < 2; ++i) {
        if (limited[i] && above_entries(*limited[i], entries))
            return Failure((pdf_stitch ? Text::tr("%1 不能超过要拼接的页数 %2，现在是 %3")
                                       : Text::tr("%1 不能超过文件夹里的项数 %2，现在是 %3"))
                               .arg(request.limited_names[i])
                               .arg(entries)
                               .arg(*limited[i]));
    }
    switch (request.kind) {
    case JobKind::Long:
    case JobKind::Column: {
        // Long is handled as a Column job whose count is the full number of entries, so it needs
        // no typed count and shares the same worker class.
        const Result<long long> count =
            request.kind == JobKind::Long ? Result<long long>(entries) : check_column_count(request.count, entries);
        if (!count)
            return count.failure;
        job.worker = std::make_unique<GenLongPng>(count.value, stitch);
        break;
    }
    case JobKind::Grid: {
        const Result<GridNumbers> checked = check_grid_numbers(request.rows, request.columns, request.gap, entries);
        if (!checked)
            return checked.failure;
        const GridNumbers &grid = checked.value;
        // Blanks lead to a note, not a refusal. For 10 entries in 3 rows of 4, 10 / 4 gives 2 and
        // 3 is above it, so the note is set and the job is still built.
        if (grid.leaves_blanks)
            job.note = (pdf_stitch ? Text::tr("行与列之积大于总页数（%1），将会产生较多空白")
                                   : Text::tr("行与列之积大于总图片数量（%1），将会产生较多空白"))
                           .arg(entries);
        job.worker = std::make_unique<GenLongPng2>(grid.rows, grid.columns, grid.gap, stitch);
        break;
    }
    // Only Compress arrives here, as Convert returned earlier. It is never a PDF stitch, so path
    // is the image folder that was checked above.
    default: {
        CompressSettings settings;
        settings.width_model = request.width_model;
        settings.picture_type = request.picture_type;
        // This cannot fail: a quality that does not parse becomes the largest or smallest integer.
        settings.zip_num = zip_quality(request.quality_text);
        settings.png_dir = path;
        settings.threads = request.threads;
        // The stitch settings serve a compression only as the carrier of this output place, so it
        // writes to the same place that was checked against the input folder.
        settings.output = stitch.output;
        settings.most_bytes = request.max_size;
        job.worker = std::make_unique<ZipPng>(settings);
        break;
    }
    }
    return job;
}
