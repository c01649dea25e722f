#pragma once
// The program's one way of telling the user something or asking, and the
// progress dialog of a running job.
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;
struct Look;

const QString kWarningTitle = QStringLiteral("警告");
const QString kErrorTitle = QStringLiteral("错误");

// The conversion set answers No to Enter; the common set answers Yes.
enum class ButtonSet { Conversion, Common };

// A modal warning box with Yes and No over window; its reply (QMessageBox::Yes or No).
int warning_box(QWidget *window, const QString &title, const QString &text, ButtonSet set = ButtonSet::Common);

// A new progress dialog showing a job's text: a window of its own, kept
// above window, not shown yet.
std::shared_ptr<QProgressDialog> new_progress_dialog(QWidget *window, const Look &look, const QString &text);
