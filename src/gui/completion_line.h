#pragma once
// The line under the window's panel after a job that wrote files: what it
// wrote and where, and a button that opens that folder in the desktop's file
// manager. Not a modal box: it stays until the next job or a panel change.
#include "own_files.h"

#include <QStatusBar>
#include <QString>
#include <QUrl>

class QFont;
class QPushButton;
class ElidedLabel;

// What the line says after a job of kind wrote files into folder: the count
// and the folder's last two names ("报告/导出图片"), bytes that are not UTF-8
// shown as "\xB1".
QString completion_text(JobKind kind, int files, const QString &folder);

// The file:// URL of folder made from its exact bytes: a name that is not
// UTF-8 reaches the file manager percent-encoded byte for byte.
QUrl folder_url(const QString &folder);

class CompletionLine : public QStatusBar {
    Q_OBJECT
public:
    // font: the window's own, so the line matches the panel above it.
    explicit CompletionLine(const QFont &font, QWidget *parent = nullptr);

    // Shows text and keeps folder for the button.
    void show_done(const QString &text, const QString &folder);
    // Hides the line and forgets the folder.
    void clear();
    QString folder() const { return folder_; }

private:
    void open_folder() const;

    ElidedLabel *text_ = nullptr;
    QPushButton *button_ = nullptr;
    QString folder_;
};
