#pragma once
// The stitching panel: an image folder, its pages in one long image at a
// press, and the custom stitching dialogs.
#include "panel.h"

class JobRunner;
class QLineEdit;
struct SavedValues;
struct WindowValues;

class StitchPanel : public Panel {
    Q_OBJECT
public:
    StitchPanel(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values, JobRunner &jobs);

Q_SIGNALS:
    void custom_stitch_asked();

private:
    void choose_folder();
    void take_folder(const QString &folder);
    void take_dropped(const QString &path) override { take_folder(path); }
    void long_image();

    WindowValues &values_;
    JobRunner &jobs_;
    QLineEdit *folder_field_;
};
