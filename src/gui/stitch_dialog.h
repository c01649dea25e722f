#pragma once
// What the two custom stitching dialogs share: the window's size, icon and
// font, the switch to the other dialog, and the start of their job.
#include <QDialog>
#include <optional>

class JobRunner;
class QLineEdit;
struct JobPlan;
struct JobRequest;
struct Look;
struct WindowValues;

class StitchDialog : public QDialog {
    Q_OBJECT
public:
    StitchDialog(QWidget *window, const Look &look, const QString &title, WindowValues &values, JobRunner &jobs);

Q_SIGNALS:
    // The other dialog was asked for.
    void switch_asked();

protected:
    // A number field at a rectangle of the design whose edits go through the
    // number check; limited: none above the folder's entries.
    QLineEdit *number_field(const char *name, const QRect &design, bool limited, std::optional<QString> &value);
    // The switch to the other dialog, which Enter never presses.
    void add_switch(const char *name, const QString &caption, const QRect &design);
    // The start button, which Enter presses.
    void add_start(const char *name, const QString &caption, const QRect &design);
    // Starts the dialog's job with the values in force.
    virtual void start() = 0;

    const Look &look;
    WindowValues &values;
    JobRunner &jobs;
};

// Which of the two dialogs.
enum class StitchDialogKind { Column, Grid };
