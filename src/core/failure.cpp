/*
 * Turns errno values into failures the user can read. from_errno() picks the advice and marks the
 * failure as the system's, and about() puts the action and path in front of it.
 */
#include "failure.h"

#include "text.h"

#include <cerrno>
#include <cstring>

namespace {

// What an errno value means for the user, with what to do; the system's own
// words follow on a last line.
QString system_error_text(int error_number)
{
    QString what;
    switch (error_number) {
    case EACCES:
    case EPERM:
        what = Text::tr("没有权限。请检查文件和文件夹的权限，或换一个文件夹");
        break;
    case EROFS:
        what = Text::tr("磁盘是只读的。请换一个可以写入的文件夹");
        break;
    case ENOSPC:
#ifdef EDQUOT
    // Guarded because not every system defines EDQUOT; a used-up quota reads like a full disk.
    case EDQUOT:
#endif
        what = Text::tr("磁盘空间不足。请清理磁盘后再试");
        break;
    case EFBIG:  // a file size limit, such as FAT32's 4 GB
        what = Text::tr("文件太大，这个磁盘或系统不允许写入这么大的文件。请换一个磁盘上的文件夹，或把图片分成几张");
        break;
    case ENOENT:
        what = Text::tr("文件或文件夹不存在，它可能已被移动、改名或删除");
        break;
    case ENOTDIR:
        what = Text::tr("路径中有一项不是文件夹");
        break;
    case EISDIR:
        what = Text::tr("这是一个文件夹，不是文件");
        break;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        what = Text::tr("系统资源不足。请关闭其他程序后再试");
        break;
    case ENAMETOOLONG:
        what = Text::tr("路径太长。请换一个路径较短的文件夹");
        break;
    case EIO:
        what = Text::tr("读写磁盘出错。请检查磁盘或换一个文件夹");
        break;
    default:
        what = Text::tr("系统报告了一个错误。请检查文件和磁盘后再试");
        break;
    }
    // Zero is no error, so there are no system words to add.
    if (error_number == 0)
        return what;
    return what + QStringLiteral("\n(") + QString::fromLocal8Bit(std::strerror(error_number)) + QLatin1Char(')');
}

}  // namespace

Failure Failure::from_errno(int error_number)
{
    Failure failure(system_error_text(error_number));
    failure.system_ = true;
    return failure;
}

Failure Failure::from_errno(const QString &action, const QString &path, int error_number)
{
    return from_errno(error_number).about(action, path);
}

Failure Failure::about(const QString &action, const QString &path) const
{
    // A copy, so the system and locked marks stay with the new wording.
    Failure told = *this;
    // Both values go in with one arg() call: a path that itself contains "%1" or "%2" is not
    // filled in again. The old reason is added afterwards for the same protection.
    told.reason_ = Text::tr("%1“%2”：").arg(action, path) + reason_;
    return told;
}
