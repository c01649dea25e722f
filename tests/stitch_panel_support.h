#pragma once
// What the stitching panel's tests share: the refusals they expect, the
// custom stitching dialogs on screen and the PDF the store names.
#include "main_window.h"
#include "saved_values.h"

#include <QDialog>
#include <QList>
#include <QProgressDialog>
#include <QString>

const QString kNoFolder = QStringLiteral("亲！你还没有选择图片所在文件夹");
const QString kNoImage = QStringLiteral("你当前路径下没有任何png或者jpg图片");

inline QList<QDialog *> visible_dialogs(MainWindow &window)
{
    QList<QDialog *> shown;
    for (QDialog *dialog : window.findChildren<QDialog *>())
        if (dialog->isVisible() && !qobject_cast<QProgressDialog *>(dialog))
            shown << dialog;
    return shown;
}

// The store names path as the PDF converted last; the stitching panel starts from its pages.
inline void save_pdf_path(const QString &path)
{
    SavedValues saved;
    saved.pdf_path = path;
    remember(saved);
}
