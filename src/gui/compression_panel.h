#pragma once
// The compression panel: an image folder, the width mode, picture type and
// quality, and the folder's images shrunk and encoded again at a press.
#include "panel.h"

class JobRunner;
class QLineEdit;
struct SavedValues;
struct WindowValues;

class CompressionPanel : public Panel {
    Q_OBJECT
public:
    CompressionPanel(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values,
                     JobRunner &jobs);

Q_SIGNALS:
    void quit_asked();

private:
    void choose_folder();
    void take_folder(const QString &folder);
    void take_dropped(const QString &path) override { take_folder(path); }
    void quality_edited(const QString &text);
    void compress();

    WindowValues &values_;
    JobRunner &jobs_;
    QLineEdit *folder_field_;
    QLineEdit *quality_field_;
};
