#pragma once
// A failed system call told to the user: what it means and what to do.
#include <QString>

// What a failed system call means for the user, in Chinese, with what to do,
// for an errno value; the system's own text follows on a last line.
// "无法写入“D:/x/page_0.png”：没有权限……\n(Permission denied)"
QString system_error_text(int error_number);

// "action“path”：" followed by system_error_text(error_number).
QString file_error(const QString &action, const QString &path, int error_number);
