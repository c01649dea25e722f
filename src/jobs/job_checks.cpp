/*
 * Turns what the user typed or chose into values a job can use, or into a Failure whose text is
 * shown to the user. The tests in a function run in order and the first refusal ends it, so their
 * order decides which message appears. Numbers go through to_whole_number, which gives nothing for
 * a number too large to hold. Each caller settles for itself what that means: a refusal, "above
 * the limit", or an extreme value. No state is kept between calls.
 */
#include "job_checks.h"

#include "folder_listing.h"
#include "native_path.h"
#include "output_names.h"
#include "page_order.h"
#include "paths.h"
#include "regular_file.h"
#include "text.h"
#include "whole_number.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <limits>

Result<QStringList> check_image_folder(const std::optional<QString> &folder, const QString &output_name,
                                       const QString &busy_folder, const QString &output_dir)
{
    auto refuse = [](const QString &why) { return Result<QStringList>(Failure(why)); };
    if (!folder)
        return refuse(Text::tr("亲！你还没有选择图片所在文件夹"));
    // Its pages are still coming: a job now would see only part of them.
    if (!busy_folder.isEmpty() && same_folder(*folder, busy_folder))
        return refuse(Text::tr("pdf还在转换成图片，正在写入文件夹“%1”，请等转换完成后再开始").arg(*folder));
    auto listing = list_folder(*folder);
    if (!listing)
        return refuse(Text::tr("文件夹“%1”不存在或无法打开").arg(*folder));
    // Images are known by name alone here; no file is opened, so a damaged picture still passes.
    if (std::none_of(listing->begin(), listing->end(), is_image_name)) {
        QString refusal = Text::tr("你当前路径下没有任何png或者jpg图片");
        // Say what was passed over, so a folder of .heic or .webp pictures explains itself.
        if (!listing->isEmpty()) {
            // Only the first name is needed, so a minimum is taken instead of a sort. The message
            // then names the same entry whatever order the listing came in.
            const auto by_name = [](const QString &a, const QString &b) { return compare_names(a, b) < 0; };
            const QString first = *std::min_element(listing->begin(), listing->end(), by_name);
            refusal += Text::tr("（只认文件名以 .png、.jpg 或 .jpeg 结尾的图片，大小写均可；已跳过“%1”%2）")
                           .arg(first, listing->size() > 1 ? Text::tr("等 %1 项").arg(listing->size()) : QString());
        }
        return refuse(refusal);
    }
    // Its earlier results would be removed from among the images to be read.
    if (same_folder(*folder, output_dir.isEmpty() ? sibling_output_folder(*folder, output_name) : output_dir))
        return refuse(Text::tr("图片文件夹不能同时作为它自己的输出文件夹“%1”，请换一个文件夹").arg(output_name));
    // Every entry is handed back, not just the images, because the size of this list is the entry
    // count that later limits are compared with.
    return std::move(*listing);
}

Failure check_pdf_name(const QString &path)
{
    if (file_extension(path).toUpper() != QLatin1String(".PDF"))
        return Failure(Text::tr("亲，你选择的不是pdf文件"));
    return Failure();
}

bool starts_as_pdf(const QString &path)
{
    // The file is opened through RegularFile, and one that does not open counts as no PDF instead
    // of an error.
    const RegularFile file(native_path(path));
    if (!file.is_open())
        return false;
    char head[5];
    // The length is tested first: a file shorter than five bytes leaves part of head unset, and
    // memcmp must not read that part.
    const bool pdf = ::read(file.fd(), head, sizeof head) == ssize_t(sizeof head) && std::memcmp(head, "%PDF-", 5) == 0;
    return pdf;
}

Result<long long> check_column_count(const std::optional<QString> &count, long long entries)
{
    if (!count)
        return Failure(
            Text::tr("亲！还没有输入<b>“拼接数量”</b>呢？最大不能超过图片总数<b>%1</b>哦").arg(entries));
    // A count above the entries passes here; above_entries() is the separate test for that.
    const auto number = to_whole_number(*count);
    if (!number || *number <= 0)
        return Failure(Text::tr("拼接数量必须是大于0的整数，也不能太大"));
    return *number;
}

bool above_entries(const QString &count, long long entries)
{
    const auto number = to_whole_number(count);
    // Without a parsed number only the sign is left to go by. With 12 entries, "13" is above and
    // "12" is not; a 30-digit number is above, while the same with a minus sign is not and is left
    // to the checks that demand a positive number.
    return number ? *number > entries : !count.trimmed().startsWith(QLatin1Char('-'));
}

Result<GridNumbers> check_grid_numbers(const std::optional<QString> &rows, const std::optional<QString> &columns,
                                       const std::optional<QString> &gap, long long entries)
{
    if (!rows || !columns || !gap)
        return Failure(Text::tr("亲！还有三个空没填全，没法开始"));
    const auto row_number = to_whole_number(*rows);
    const auto column_number = to_whole_number(*columns);
    const auto gap_number = to_whole_number(*gap);
    if (!row_number || *row_number <= 0)
        return Failure(Text::tr("拼接行数必须是大于0的整数，也不能太大"));
    if (!column_number || *column_number <= 0)
        return Failure(Text::tr("拼接列数必须是大于0的整数，也不能太大"));
    // Unlike rows and columns, a gap of 0 is accepted.
    if (!gap_number || *gap_number < 0)
        return Failure(Text::tr("拼接间隙不能是负数，也不能太大"));
    // The tests above guarantee at least one column, so the division below cannot be by zero. With
    // 7 entries and 2 columns it gives 3: 3 rows (6 cells) set no flag, 4 rows (8 cells) do.
    GridNumbers grid;
    grid.rows = *row_number;
    grid.columns = *column_number;
    grid.gap = *gap_number;
    // rows x columns > N exactly when rows > N / columns; no product that could overflow.
    grid.leaves_blanks = grid.rows > entries / grid.columns;
    return grid;
}

long long zip_quality(const QString &text)
{
    // A number that parses is returned as it is, even outside 1 to 100: "150" gives 150.
    if (const auto number = to_whole_number(text))
        return *number;
    return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min()
                                             : std::numeric_limits<long long>::max();
}
