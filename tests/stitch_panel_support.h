#pragma once
// What the stitching panel's tests share: the refusals they expect and the
// custom stitching dialogs on screen.
#include "main.h"

#include <QDialog>
#include <QList>
#include <QProgressDialog>
#include <QString>

const QString kNoFolder = QStringLiteral("亲！你还没有选择图片所在文件夹");
const QString kNoImage = QStringLiteral("你当前路径下没有任何png或者jpg图片");

inline QList<QDialog *> visible_dialogs(PdfMain &window)
{
    QList<QDialog *> shown;
    for (QDialog *dialog : window.findChildren<QDialog *>())
        if (dialog->isVisible() && !qobject_cast<QProgressDialog *>(dialog))
            shown << dialog;
    return shown;
}
