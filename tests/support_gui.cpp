/*
 * Plays the user for the window's tests: a timer looks for an open modal dialog and answers it
 * with the next scripted step, while other helpers press buttons and wait for jobs. A dialog
 * opened with exec() blocks its caller but still runs an event loop, so the timer goes on firing;
 * steps must therefore be queued before the action that opens the dialog. Each poll deals with one
 * dialog at most. jobs_settled also waits while a dialog is open, so it counts on something to
 * answer it.
 */
#include "support_gui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

ModalAnswerer::ModalAnswerer()
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer->start(20);
}

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
        // A chooser that the script did not expect is counted and cancelled, so the test goes on;
        // the step in front stays for its own dialog.
        if (queue_.isEmpty() || !queue_.first().chooser) {
            ++unexpected;
            chooser->reject();
            return;
        }
        const Step step = queue_.takeFirst();
        if (step.path.isEmpty()) {
            chooser->reject();
        } else {
            chooser->selectFile(step.path);
            // selectFile leaves the name field alone while it has focus; then the
            // chooser would answer with its current folder instead.
            if (auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(step.path);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(chooser, "accept");
        }
        return;
    }
    if (modal->objectName() == QLatin1String("password_prompt")) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        const auto *text = modal->findChild<QLabel *>(QStringLiteral("password_text"));
        boxes.append({modal->windowTitle(), text ? text->text() : QString()});
        if (queue_.isEmpty() || !queue_.first().password) {
            ++unexpected;
            dialog->reject();
            return;
        }
        const Step step = queue_.takeFirst();
        // A null text means Escape, whereas an empty but non-null one types nothing and presses
        // Return, which submits an empty password.
        if (step.path.isNull()) {
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        auto *field = modal->findChild<QLineEdit *>(QStringLiteral("password_field"));
        field->setFocus();
        // Real key events pass through the field's own input handling, which setText would bypass.
        QTest::keyClicks(field, step.path);
        QTest::keyClick(field, Qt::Key_Return);
        return;
    }
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (!box)
        return;
    boxes.append({box->windowTitle(), box->text()});
    if (queue_.isEmpty() || queue_.first().chooser) {
        ++unexpected;
        QTest::keyClick(box, Qt::Key_Escape);
        return;
    }
    // Yes and No need a box that has these buttons; Enter leaves the choice to its default button.
    switch (queue_.takeFirst().reply) {
    case Yes: box->button(QMessageBox::Yes)->click(); break;
    case No: box->button(QMessageBox::No)->click(); break;
    case Enter: QTest::keyClick(box, Qt::Key_Return); break;
    case Escape: QTest::keyClick(box, Qt::Key_Escape); break;
    case Close: box->close(); break;
    }
}

QStringList ModalAnswerer::titles() const
{
    QStringList list;
    for (const Box &box : boxes)
        list << box.title;
    return list;
}

QStringList ModalAnswerer::texts() const
{
    QStringList list;
    for (const Box &box : boxes)
        list << box.text;
    return list;
}

QString ModalAnswerer::failures() const
{
    QStringList list;
    for (const Box &box : boxes)
        if (box.title == QStringLiteral("错误"))
            list << box.text;
    return list.join(QStringLiteral(" | "));
}

void press(QWidget *parent, const QString &caption)
{
    QPushButton *button = child_with_text<QPushButton>(parent, caption);
    // On failure the macro returns from press only: the test is marked as failed, but its caller
    // carries on.
    QVERIFY2(button, qPrintable(caption));
    button->click();
}

void go_to(MainWindow &window, const QString &caption)
{
    press(window.centralWidget(), caption);
}

bool jobs_settled(MainWindow &window)
{
    QElapsedTimer clock;
    clock.start();
    // A box over the window (a refusal, a question) holds the job until answered.
    while ((window.busy() || QApplication::activeModalWidget()) && clock.elapsed() < 60000)
        QTest::qWait(20);
    QTest::qWait(150);
    return !window.busy();
}

QDialog *stitch_dialog(MainWindow &window)
{
    // Closed dialogs may still be children of the window, so only a visible one counts.
    for (StitchDialog *dialog : window.findChildren<StitchDialog *>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}
