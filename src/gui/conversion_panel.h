#pragma once
// The conversion panel: a PDF's path, and its pages written as PNG files
// into the page-image folder beside it.
#include "panel.h"

class JobRunner;
class QLineEdit;
struct SavedValues;
struct WindowValues;

class ConversionPanel : public Panel {
    Q_OBJECT
public:
    ConversionPanel(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values,
                    JobRunner &jobs);

Q_SIGNALS:
    void quit_asked();

private:
    void choose_file();
    void take_pdf(const QString &path);
    void take_dropped(const QString &path) override { take_pdf(path); }
    void convert();

    WindowValues &values_;
    JobRunner &jobs_;
    QLineEdit *pdf_path_field_;
};
