#include "cli_args.h"

#include "cli_text.h"
#include "whole_number.h"

#include <optional>

namespace {

struct Command {
    const char *name;
    QStringList value_names;  // what the values before the inputs are called in messages
};

const QList<Command> &commands()
{
    static const QList<Command> all = {
        {"convert", {}},
        {"long", {}},
        {"column", {QStringLiteral("N")}},
        {"grid", {QStringLiteral("ROWS"), QStringLiteral("COLUMNS"), QStringLiteral("GAP")}},
        {"compress", {QStringLiteral("MODE"), QStringLiteral("TYPE"), QStringLiteral("QUALITY")}},
    };
    return all;
}

// Sets the flag of a known option; false for an unknown one.
bool take_option(const QString &argument, CliRequest &request)
{
    if (argument == QLatin1String("-q") || argument == QLatin1String("--quiet"))
        request.quiet = true;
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

bool is_option_like(const QString &argument)
{
    return argument.startsWith(QLatin1String("--")) || argument == QLatin1String("-q")
           || argument == QLatin1String("-h") || argument == QLatin1String("-V") || argument.startsWith(QLatin1String("-o"));
}

// An option that takes a value: "-o DIR", "-oDIR", "--output DIR" or "--output=DIR".
// Gives the value written into the argument itself, or nothing when the next argument holds it.
std::optional<QString> output_value(const QString &argument)
{
    if (argument == QLatin1String("-o") || argument == QLatin1String("--output"))
        return QString();
    if (argument.startsWith(QLatin1String("--output=")))
        return argument.mid(9);
    if (argument.startsWith(QLatin1String("-o")) && !argument.startsWith(QLatin1String("--")))
        return argument.mid(2);
    return std::nullopt;
}

Failure not_whole(const QString &name, const QString &value)
{
    return Failure(say("%1 must be a whole number, not “%2”", "%1 必须是整数，而不是“%2”").arg(name, value));
}

// The values the window's fields and boxes could hold; numbers are checked
// further, per input, by the job's own start checks.
Failure check_values(const QString &command, const QStringList &names, CliRequest &request)
{
    const QStringList &values = request.values;
    if (command == QLatin1String("compress")) {
        const QString mode = values[0] == QLatin1String("normal") ? QStringLiteral("普通") : values[0];
        if (mode != QStringLiteral("普通") && mode != QLatin1String("720p") && mode != QLatin1String("1080p"))
            return Failure(say("MODE must be 普通 (or normal), 720p or 1080p, not “%1”",
                               "MODE 必须是 普通（或 normal）、720p 或 1080p，而不是“%1”")
                               .arg(values[0]));
        if (values[1] != QLatin1String("jpg") && values[1] != QLatin1String("png"))
            return Failure(say("TYPE must be jpg or png, not “%1”", "TYPE 必须是 jpg 或 png，而不是“%1”").arg(values[1]));
        if (!is_whole_number(values[2]))
            return not_whole(names[2], values[2]);
        request.width_model = mode;
        return Failure();
    }
    for (int i = 0; i < values.size(); ++i)
        if (!is_whole_number(values[i]))
            return not_whole(names[i], values[i]);
    return Failure();
}

}  // namespace

CliRequest parse_cli_arguments(const QStringList &arguments)
{
    CliRequest request;
    QStringList words;
    bool options_end = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const std::optional<QString> output = options_end ? std::nullopt : output_value(argument);
        if (!options_end && argument == QLatin1String("--")) {
            options_end = true;
        } else if (output) {
            if (!output->isEmpty())
                request.output_base = *output;
            else if (i + 1 < arguments.size())
                request.output_base = arguments[++i];
            if (request.output_base.isEmpty() && !request.usage)
                request.usage = Failure(say("“%1” needs a folder", "“%1”后面要给出一个文件夹").arg(argument));
        } else if (!options_end && is_option_like(argument)) {
            if (!take_option(argument, request) && !request.usage)
                request.usage = Failure(say("unknown option “%1”", "未知选项“%1”").arg(argument));
        } else {
            words << argument;
        }
    }
    if (request.usage || request.help || request.version)
        return request;
    if (words.isEmpty()) {
        request.usage = Failure(say("no command given", "没有给出命令"));
        return request;
    }
    request.command = words.takeFirst();
    const Command *command = nullptr;
    for (const Command &known : commands())
        if (request.command == QLatin1String(known.name))
            command = &known;
    if (!command) {
        request.usage = Failure(say("unknown command “%1”", "未知命令“%1”").arg(request.command));
        return request;
    }
    const int value_count = command->value_names.size();
    if (words.size() <= value_count) {
        request.usage = Failure(value_count == 0
                                    ? say("“%1” needs at least one input", "“%1”需要至少一个输入").arg(request.command)
                                    : say("“%1” needs %2 and at least one input", "“%1”需要 %2 和至少一个输入")
                                          .arg(request.command, command->value_names.join(QLatin1Char(' '))));
        return request;
    }
    request.values = words.mid(0, value_count);
    request.inputs = words.mid(value_count);
    request.usage = check_values(request.command, command->value_names, request);
    return request;
}
