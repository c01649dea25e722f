#include "boxes.h"

#include "look.h"
#include "native_path.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QWindow>

int warning_box(QWidget *window, const QString &title, const QString &text, ButtonSet set)
{
    // Default and escape buttons are set explicitly so that Enter and Escape
    // answer the same on every platform's button order.
    // A name that is not UTF-8 shows its bytes as "\xB1", not as stand-in marks.
    QMessageBox box(QMessageBox::Warning, title, readable_text(text), QMessageBox::Yes | QMessageBox::No, window);
    box.setDefaultButton(set == ButtonSet::Conversion ? QMessageBox::No : QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec();
}

std::shared_ptr<QProgressDialog> new_progress_dialog(QWidget *window, const Look &look, const QString &text)
{
    // No widget parent: a window of its own, which must not keep the program
    // alive once the main window closes.
    auto dialog = std::make_shared<QProgressDialog>();
    dialog->setObjectName(QStringLiteral("progress_dialog"));
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size:%1px; font-weight:normal").arg(look.scaled(12)));
    // The dialog lays its own label out above the bar, at any font size.
    dialog->setLabel(label);
    const QSize size(look.scaled(250), look.scaled(100));
    dialog->resize(size);
    dialog->setWindowIcon(tool_icon());
    dialog->setMinimumSize(size);
    dialog->setWindowTitle(QStringLiteral("进度条"));
    dialog->setRange(0, 100);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->move(window->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
    // Kept above the main window by the window manager, not always on top.
    dialog->winId();
    if (QWindow *own = dialog->windowHandle())
        own->setTransientParent(window->windowHandle());
    return dialog;
}
