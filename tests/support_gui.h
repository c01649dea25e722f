#pragma once
// Test helpers for the window: an answerer for modal boxes and choosers, a
// fresh window in a working folder, presses and panel visits.
#include "main_window.h"
#include "start.h"
#include "support.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

// Answers the modal boxes and file choosers that appear, in order.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    enum Answer { Yes, No, Enter, Escape, Close };
    struct Box {
        QString title;
        QString text;
    };

    ModalAnswerer();
    void answer(Answer reply) { queue_.append({false, reply, QString()}); }
    // The next chooser picks path; an empty path cancels it.
    void choose(const QString &path) { queue_.append({true, Escape, path}); }
    // The next password prompt gets password typed and confirmed; a null
    // string cancels it.
    void type_password(const QString &password) { queue_.append({false, Escape, password, true}); }

    QList<Box> boxes;       // every box seen, in order
    QStringList titles() const;
    QStringList texts() const;
    QString failures() const;  // texts of the "错误" boxes, joined
    int unexpected = 0;     // modals that appeared with nothing queued (closed with Escape)
    bool idle() const { return queue_.isEmpty(); }

private:
    void poll();
    struct Step {
        bool chooser;
        Answer reply;
        QString path;  // or the password
        bool password = false;
    };
    QList<Step> queue_;
};

// A fresh working directory with its working files, a box answerer and a window.
struct App {
    TempWorkDir work;
    bool files = (make_working_files(), true);
    ModalAnswerer answers;
    MainWindow window;
};

// Clicks the button of parent with that caption (a failed check when there is none).
void press(QWidget *parent, const QString &caption);
// Presses a cell of the navigation strip, as the user would.
void go_to(MainWindow &window, const QString &caption);

// Waits (a minute at most) until the window prepares no job and runs none,
// and their last reports and boxes have come; false if one still runs.
// Jobs are prepared off the window's thread: a press returns before its
// refusal or question comes.
bool jobs_settled(MainWindow &window);

// The widget of the current panel with that object name.
template <class W = QWidget>
W *in_panel(MainWindow &window, const char *name)
{
    QWidget *panel = window.centralWidget();
    return panel ? panel->findChild<W *>(QString::fromLatin1(name)) : nullptr;
}

// The custom stitching dialog on screen (the single-column or the grid one), if any.
QDialog *stitch_dialog(MainWindow &window);

// The widget with that object name in the custom stitching dialog on screen.
template <class W = QWidget>
W *in_stitch_dialog(MainWindow &window, const char *name)
{
    QDialog *dialog = stitch_dialog(window);
    return dialog ? dialog->findChild<W *>(QString::fromLatin1(name)) : nullptr;
}

// The latest worker of kind, as its own class; nothing before the first.
template <class W>
const W *job_of(MainWindow &window, JobKind kind)
{
    return qobject_cast<const W *>(window.jobs().worker(kind));
}

// The first child of parent of type W whose text is text.
template <class W>
W *child_with_text(QWidget *parent, const QString &text)
{
    if (!parent)
        return nullptr;
    for (W *widget : parent->findChildren<W *>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

