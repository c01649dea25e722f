#include "number_field.h"

#include "boxes.h"
#include "folder_listing.h"
#include "job_checks.h"
#include "whole_number.h"

#include <QLineEdit>

bool accept_number(QWidget *window, QLineEdit *field, const QString &text,
                   const std::optional<QString> &counted_folder, std::optional<QString> &value)
{
    // Erasing the field to type a new number: no value in force, and no complaint.
    if (text.isEmpty()) {
        value.reset();
        return true;
    }
    if (!is_whole_number(text) || text.contains(QLatin1Char('.'))) {
        warning_box(window, kWarningTitle, QStringLiteral("亲！只能输入整数"));
        if (field)
            field->clear();
        return false;
    }
    // Without a folder to count, the number is taken; the start reports the folder.
    const auto listing = counted_folder ? list_folder(*counted_folder) : std::nullopt;
    if (listing) {
        const long long entries = listing->size();
        if (above_entries(text, entries)) {
            warning_box(window, kWarningTitle,
                        QStringLiteral("亲！最大不能超过图片数量，当前文件夹只有%1张图片。").arg(entries));
            if (field)
                field->clear();
            return false;
        }
    }
    value = text;
    return true;
}
