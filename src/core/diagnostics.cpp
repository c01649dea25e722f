#include "diagnostics.h"

#include "print_line.h"

#include <mutex>

// Warnings only by default: a process that did not ask prints no diagnostic line.
Q_LOGGING_CATEGORY(lumarel_diagnostics, "lumarel.diagnostics", QtWarningMsg)

namespace {

// Keeps each line whole when workers on several threads write at once, and
// the earlier handler read only once it is known.
std::mutex guard;
QtMessageHandler earlier_handler = nullptr;

void write_diagnostics(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, lumarel_diagnostics().categoryName()) == 0) {
        const std::lock_guard<std::mutex> lock(guard);
        print_line(message);
        return;
    }
    QtMessageHandler earlier = nullptr;
    {
        const std::lock_guard<std::mutex> lock(guard);
        earlier = earlier_handler;
    }
    earlier(type, context, message);
}

}  // namespace

void diagnostic(const QString &line)
{
    qCInfo(lumarel_diagnostics).noquote() << line;
}

void send_diagnostics_to_stdout()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // A rule of the program's own: QT_LOGGING_RULES is read after it, so it still decides.
        QLoggingCategory::setFilterRules(QStringLiteral("lumarel.diagnostics.info=true"));
        const std::lock_guard<std::mutex> lock(guard);
        earlier_handler = qInstallMessageHandler(write_diagnostics);
    });
}
