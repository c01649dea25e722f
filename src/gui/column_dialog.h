#pragma once
// The single-column dialog: a number of pages a long image, and the folder's
// pages stacked into as many long images as that makes.
#include "stitch_dialog.h"

struct SavedValues;

class ColumnDialog : public StitchDialog {
    Q_OBJECT
public:
    ColumnDialog(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values, JobRunner &jobs);

private:
    void start() override;
};
