#pragma once
// The grid dialog: rows, columns and a gap, and the folder's pages laid out
// in as many grids as that makes.
#include "stitch_dialog.h"

struct SavedValues;

class GridDialog : public StitchDialog {
    Q_OBJECT
public:
    GridDialog(QWidget *window, const Look &look, const SavedValues &saved, WindowValues &values, JobRunner &jobs);

private:
    void start() override;
};
