/*
 * Turns the command line into a CliRequest. A first pass sorts the arguments into options, whose
 * values are stored as typed, and plain words; the first word then picks a row of the command
 * table, which says how many of the next words are values and which options are allowed. The row's
 * take_values function and the check functions after it turn the typed texts into fields of
 * request.job. Errors are not thrown or printed but left in request.usage, and the first one found
 * is the one that stays, so the checks run one after another and stop at a failure.
 */
#include "cli_args.h"

#include "cli_text.h"
#include "stitch_parts.h"
#include "text.h"
#include "whole_number.h"

#include <limits>
#include <optional>
#include <vips/vips8>

namespace {

// Declared ahead because TakeValues takes a Command and Command holds a TakeValues.
struct Command;
using TakeValues = Failure (*)(const Command &command, CliRequest &request);

// One command: its name, its job, the values it takes before the inputs and
// the options it allows. take_values checks the values as typed and puts
// them into the request's job.
struct Command {
    const char *name;
    JobKind kind;
    QStringList value_names;  // what the values before the inputs are called in messages
    // A count from the front of value_names: 1 covers column's N, 2 covers grid's ROWS and COLUMNS
    // but not GAP.
    int limited;              // the first of them that may not exceed the entries to stitch
    TakeValues take_values;
    bool pages;               // --dpi, --pages, --format, --quality and a password
    bool max_height;          // --max-height
    bool max_size;            // --max-size
};

// Declared here because the table below points to both functions, which are defined further down.
Failure take_counts(const Command &command, CliRequest &request);
Failure take_compression(const Command &command, CliRequest &request);

// The table is built on the first call and lives until the program ends, so parse_cli_arguments
// can keep a pointer to one of its rows.
const QList<Command> &commands()
{
    static const QList<Command> all = {
        {"convert", JobKind::Convert, {}, 0, take_counts, true, false, false},
        {"long", JobKind::Long, {}, 0, take_counts, true, true, false},
        {"column", JobKind::Column, {QStringLiteral("N")}, 1, take_counts, true, true, false},
        {"grid", JobKind::Grid, {QStringLiteral("ROWS"), QStringLiteral("COLUMNS"), QStringLiteral("GAP")}, 2,
         take_counts, true, false, false},
        {"compress", JobKind::Compress, {QStringLiteral("MODE"), QStringLiteral("TYPE"), QStringLiteral("QUALITY")}, 0,
         take_compression, false, false, true},
    };
    return all;
}

// Sets the flag of a known option; false for an unknown one.
bool take_option(const QString &argument, CliRequest &request)
{
    if (argument == QLatin1String("-q") || argument == QLatin1String("--quiet"))
        request.quiet = true;
    else if (argument == QLatin1String("-v") || argument == QLatin1String("--verbose"))
        request.verbose = true;
    else if (argument == QLatin1String("--stats"))
        request.stats = true;
    else if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
        request.help = true;
    else if (argument == QLatin1String("-V") || argument == QLatin1String("--version"))
        request.version = true;
    else
        return false;
    return true;
}

// Asked once value_option has found no match, to tell a flag from a word. Anything that starts
// with two dashes counts, so a misspelt long option is reported instead of becoming an input. A
// single dash with other letters, as in "-scan.pdf" or "-qv", stays a word.
bool is_option_like(const QString &argument)
{
    return argument.startsWith(QLatin1String("--")) || argument == QLatin1String("-q") || argument == QLatin1String("-v")
           || argument == QLatin1String("-h") || argument == QLatin1String("-V") || argument.startsWith(QLatin1String("-o"));
}

// The options that take a value, as "-o DIR", "-oDIR", "--output DIR" or "--output=DIR".
struct ValueOption {
    const char *short_name;  // null when there is none
    const char *long_name;
    // Which field of CliRequest receives the text, so that the parser can store any of these
    // options with the same line.
    QString CliRequest::*value;
    // Only marked for translation in the table; the parser translates it when it builds the
    // message.
    const char *what;  // what the value is, for "needs a …"
};

const QList<ValueOption> &value_options()
{
    static const QList<ValueOption> all = {
        {"-o", "--output", &CliRequest::output_text, QT_TRANSLATE_NOOP("Text", "文件夹")},
        {nullptr, "--password", &CliRequest::password_text, QT_TRANSLATE_NOOP("Text", "密码")},
        {nullptr, "--password-file", &CliRequest::password_file, QT_TRANSLATE_NOOP("Text", "文件")},
        {nullptr, "--dpi", &CliRequest::dpi_text, QT_TRANSLATE_NOOP("Text", "分辨率")},
        {nullptr, "--pages", &CliRequest::pages_text, QT_TRANSLATE_NOOP("Text", "页码")},
        {nullptr, "--format", &CliRequest::format_text, QT_TRANSLATE_NOOP("Text", "格式")},
        {nullptr, "--quality", &CliRequest::quality_text, QT_TRANSLATE_NOOP("Text", "质量")},
        {nullptr, "--max-size", &CliRequest::max_size_text, QT_TRANSLATE_NOOP("Text", "大小")},
        {nullptr, "--max-height", &CliRequest::max_height_text, QT_TRANSLATE_NOOP("Text", "高度")},
    };
    return all;
}

// The option argument names, and the value written into the argument
// itself (a null string when the next argument holds it).
std::optional<std::pair<const ValueOption *, QString>> value_option(const QString &argument)
{
    for (const ValueOption &option : value_options()) {
        const QLatin1String long_name(option.long_name);
        // The null string is a signal, not a value: it tells the parser to take the next argument.
        if (argument == long_name || (option.short_name && argument == QLatin1String(option.short_name)))
            return std::make_pair(&option, QString());
        // The "=" belongs to the comparison, so "--password-file=x" is not taken for "--password".
        // "--dpi=150" gives mid(6), "150"; "--dpi=" gives an empty string that is not null, so the
        // next argument is left alone and the value is reported as missing.
        if (argument.startsWith(long_name + QLatin1Char('=')))
            return std::make_pair(&option, argument.mid(long_name.size() + 1));
        // Everything after the two characters is the value: "-oout" gives "out", and "-o=out"
        // gives "=out" with its sign.
        if (option.short_name && argument.startsWith(QLatin1String(option.short_name))
            && !argument.startsWith(QLatin1String("--")))
            return std::make_pair(&option, argument.mid(2));
    }
    return std::nullopt;
}

Failure not_whole(const QString &name, const QString &value)
{
    return Failure(Text::tr("%1 必须是整数，而不是“%2”").arg(name, value));
}

// The values the window's fields and boxes could hold, each in the range the
// window's own checks allow. Counts above an input's images are refused per
// input, by the job's own start checks.
Failure take_counts(const Command &command, CliRequest &request)
{
    // parse_cli_arguments has cut values to the length of value_names, so the indexes here and
    // below are in range. For convert and long both lists are empty and the loop does nothing.
    const QStringList &values = request.values;
    const QStringList &names = command.value_names;
    for (int i = 0; i < values.size(); ++i) {
        // Tested apart from the range, so that "abc" and "0" get different messages.
        if (!is_whole_number(values[i]))
            return not_whole(names[i], values[i]);
        // A grid's gap may be 0; every count starts at 1.
        const bool gap = command.kind == JobKind::Grid && i == 2;
        const std::optional<long long> number = to_whole_number(values[i]);
        if (!number || *number < (gap ? 0 : 1))
            return Failure((gap ? Text::tr("%1 必须是0或更大的整数，而不是“%2”")
                                : Text::tr("%1 必须是大于0的整数，而不是“%2”"))
                               .arg(names[i], values[i]));
    }
    JobRequest &job = request.job;
    // The job gets the text as typed; the number above served only for the check.
    if (command.kind == JobKind::Column)
        job.count = values[0];
    if (command.kind == JobKind::Grid) {
        job.rows = values[0];
        job.columns = values[1];
        job.gap = values[2];
    }
    // Names the values that the job's start checks may have to report: N for column, ROWS and
    // COLUMNS for grid, none for convert and long.
    job.limited_names = names.mid(0, command.limited);
    return Failure();
}

// The width mode, type and quality; the window's folder-name spellings
// (720P, 1080P) and "jpeg" count as well.
Failure take_compression(const Command &command, CliRequest &request)
{
    const QStringList &values = request.values;
    JobRequest &job = request.job;
    // Lower case makes "1080P" and "1080p" the same, and the lower-case form is what the job
    // receives.
    const QString mode = values[0].toLower();
    if (mode == QLatin1String("normal") || values[0] == QStringLiteral("普通"))
        job.width_model = QStringLiteral("普通");
    else if (mode == QLatin1String("720p") || mode == QLatin1String("1080p"))
        job.width_model = mode;
    else
        return Failure(Text::tr("MODE 必须是 普通（或 normal）、720p 或 1080p，而不是“%1”")
                           .arg(values[0]));
    const QString type = values[1].toLower();
    if (type != QLatin1String("jpg") && type != QLatin1String("jpeg") && type != QLatin1String("png"))
        return Failure(Text::tr("TYPE 必须是 jpg 或 png，而不是“%1”").arg(values[1]));
    // "jpeg" becomes "jpg" here, so the job sees just two spellings.
    job.picture_type = type == QLatin1String("png") ? type : QStringLiteral("jpg");
    // Only the form is checked, not the range: 500 passes here and goes on as text.
    if (!is_whole_number(values[2]))
        return not_whole(command.value_names[2], values[2]);
    job.quality_text = values[2];
    return Failure();
}

// --dpi and --pages: for convert, and for long, column and grid of a PDF;
// --format and --quality: for convert, long, column and grid; each in its range.
Failure check_page_options(const Command &command, CliRequest &request)
{
    // An option that was not given has an empty text and leaves the job's field at its default.
    JobRequest &job = request.job;
    if ((!request.format_text.isEmpty() || !request.quality_text.isEmpty()) && !command.pages)
        return Failure(Text::tr("--format 和 --quality 只用于 convert、long、column 和 grid"));
    if ((!request.dpi_text.isEmpty() || !request.pages_text.isEmpty()) && !command.pages)
        return Failure(Text::tr("--dpi 和 --pages 只用于 convert、long、column 和 grid"));
    if (!request.dpi_text.isEmpty()) {
        const std::optional<long long> dpi = to_whole_number(request.dpi_text);
        if (!dpi || *dpi < 18 || *dpi > 1200)
            return Failure(Text::tr("--dpi 必须是 18 到 1200 之间的整数，而不是“%1”")
                               .arg(request.dpi_text));
        // The range check above makes the narrowing to int lossless.
        job.dpi = int(*dpi);
    }
    if (!request.pages_text.isEmpty()) {
        const std::optional<PageList> pages = parse_page_list(request.pages_text);
        if (!pages)
            return Failure(Text::tr("--pages 要给出从1开始的页码，例如 3、2-5 或 1,4,7-，而不是“%1”")
                               .arg(request.pages_text));
        job.pages = *pages;
    }
    if (!request.format_text.isEmpty()) {
        const QString format = request.format_text.toLower();
        if (format != QLatin1String("png") && format != QLatin1String("jpg") && format != QLatin1String("jpeg"))
            return Failure(Text::tr("--format 必须是 png 或 jpg，而不是“%1”")
                               .arg(request.format_text));
        job.jpeg = format != QLatin1String("png");
    }
    if (!request.quality_text.isEmpty()) {
        const std::optional<long long> quality = to_whole_number(request.quality_text);
        // Relies on --format having been handled above, whatever the order on the command line. It
        // comes before the range check, so "--format png --quality 500" is told that the option
        // does not apply.
        if (!job.jpeg)
            return Failure(Text::tr("--quality 只用于 --format jpg"));
        if (!quality || *quality < 1 || *quality > 100)
            return Failure(Text::tr("--quality 必须是 1 到 100 之间的整数，而不是“%1”")
                               .arg(request.quality_text));
        job.quality = int(*quality);
    }
    return Failure();
}

// The least limit --max-size takes: below it even a tiny image's headers
// would hardly fit.
constexpr long long kLeastMaxSize = 1024;

// --max-size: bytes, or K, M or G of 1024 (a "B" or "iB" after them is
// allowed), for compress only.
Failure check_max_size(const Command &command, CliRequest &request)
{
    if (request.max_size_text.isEmpty())
        return Failure();
    if (!command.max_size)
        return Failure(Text::tr("--max-size 只用于 compress"));
    QString text = request.max_size_text.trimmed().toUpper();
    // "IB" is tried before "B": the other way round "2MIB" would lose its B alone and end in "I",
    // which is no unit. One tail is removed at most, and the size test keeps a bare "B" from
    // becoming an empty text.
    for (const QLatin1String tail : {QLatin1String("IB"), QLatin1String("B")}) {
        if (text.endsWith(tail) && text.size() > tail.size()) {
            text.chop(tail.size());
            break;
        }
    }
    int shift = 0;
    if (text.endsWith(QLatin1Char('K')))
        shift = 10;
    else if (text.endsWith(QLatin1Char('M')))
        shift = 20;
    else if (text.endsWith(QLatin1Char('G')))
        shift = 30;
    if (shift > 0)
        text.chop(1);
    // Only plain digits may remain, so "1.5M", "-2M", "2 M" and a lone "K" are refused.
    bool digits = !text.isEmpty();
    for (const QChar c : text)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const std::optional<long long> number = digits ? to_whole_number(text) : std::nullopt;
    // The largest number that can still be shifted without overflow; for G it is 8589934591. The
    // condition below tests it before it shifts, so that order matters.
    const long long most = std::numeric_limits<long long>::max() >> shift;
    if (!number || *number > most || (*number << shift) < kLeastMaxSize)
        return Failure(Text::tr("--max-size 要给出至少 1K 的大小，例如 500K、2M 或 300000（字节），而不是“%1”")
                           .arg(request.max_size_text));
    // "500K" gives 500 * 1024 = 512000 bytes; without a unit the shift is 0 and the number stands
    // as bytes.
    request.job.max_size = *number << shift;
    return Failure();
}

// --max-height: only for long and column, from the fewest rows a part may
// have up to the tallest image libvips makes.
Failure check_max_height(const Command &command, CliRequest &request)
{
    if (request.max_height_text.isEmpty())
        return Failure();
    if (!command.max_height)
        return Failure(Text::tr("--max-height 只用于 long 和 column"));
    const std::optional<long long> rows = to_whole_number(request.max_height_text);
    // Both ends are allowed.
    if (!rows || *rows < kLeastPartRows || *rows > VIPS_MAX_COORD)
        return Failure(Text::tr("--max-height 必须是 %1 到 %2 之间的整数，而不是“%3”")
                           .arg(kLeastPartRows)
                           .arg(VIPS_MAX_COORD)
                           .arg(request.max_height_text));
    request.job.max_height = *rows;
    return Failure();
}

}  // namespace

// Always returns a request; the caller must look at help, version and usage before it runs the
// job. With one of these set, the job may be filled in only partly or not at all.
CliRequest parse_cli_arguments(const QStringList &arguments)
{
    CliRequest request;
    QStringList words;
    bool options_end = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // After a "--" nothing is looked up as an option, so an input whose name begins with
        // dashes can be given.
        const auto option = options_end ? std::nullopt : value_option(argument);
        if (!options_end && argument == QLatin1String("--")) {
            // The "--" itself is dropped; a second one would be a word.
            options_end = true;
        } else if (option) {
            QString &value = request.*(option->first->value);
            // An option given twice keeps its last value.
            value = option->second;
            // The next argument is taken whatever it looks like: "-o --quiet" names a folder
            // "--quiet".
            if (value.isEmpty() && option->second.isNull() && i + 1 < arguments.size())
                value = arguments[++i];
            if (value.isEmpty() && !request.usage)
                request.usage = Failure(Text::tr("“%1”后面要给出一个%2")
                                            .arg(argument, Text::tr(option->first->what)));
        } else if (!options_end && is_option_like(argument)) {
            if (!take_option(argument, request) && !request.usage)
                request.usage = Failure(Text::tr("未知选项“%1”").arg(argument));
        } else {
            words << argument;
        }
    }
    // The whole line has been read by now, so --help is noticed even after an unknown option, and
    // cli_main answers it before it looks at usage. Neither help nor version needs a command.
    if (request.usage || request.help || request.version)
        return request;
    if (words.isEmpty()) {
        request.usage = Failure(Text::tr("没有给出命令"));
        return request;
    }
    request.command = words.takeFirst();
    const Command *command = nullptr;
    for (const Command &known : commands())
        if (request.command == QLatin1String(known.name))
            command = &known;
    if (!command) {
        request.usage = Failure(Text::tr("未知命令“%1”").arg(request.command));
        return request;
    }
    const int value_count = command->value_names.size();
    // Equal is too few as well, because at least one input must follow the values: grid takes 3
    // values and so needs 4 words.
    if (words.size() <= value_count) {
        request.usage = Failure(value_count == 0
                                    ? Text::tr("“%1”需要至少一个输入").arg(request.command)
                                    : Text::tr("“%1”需要 %2 和至少一个输入")
                                          .arg(request.command, command->value_names.join(QLatin1Char(' '))));
        return request;
    }
    // "grid 2 3 10 a b" leaves 2, 3 and 10 as values and a and b as inputs.
    request.values = words.mid(0, value_count);
    request.inputs = words.mid(value_count);
    request.job.kind = command->kind;
    request.job.output_base = request.output_text;
    request.job.password = request.password_text;
    request.job.pdf_pages = command->pages;
    request.usage = command->take_values(*command, request);
    if (request.usage)
        return request;
    // The file is only named here; cli_main reads it once the whole command line has passed, and
    // puts its first line into job.password.
    if (!request.password_text.isEmpty() && !request.password_file.isEmpty())
        request.usage = Failure(Text::tr("--password 和 --password-file 只能给出一个"));
    else if ((!request.password_text.isEmpty() || !request.password_file.isEmpty()) && !command->pages)
        request.usage = Failure(Text::tr("密码只用于PDF文件：“%1”不需要密码")
                                    .arg(request.command));
    else
        request.usage = check_page_options(*command, request);
    // Each further check assigns usage, so it may run only while there is no failure; otherwise a
    // success would wipe out the earlier message.
    if (!request.usage)
        request.usage = check_max_size(*command, request);
    if (!request.usage)
        request.usage = check_max_height(*command, request);
    return request;
}
