#pragma once
// What the window keeps of its last jobs in data.json, and the values in
// force that the panels and dialogs share while the program runs.
#include <QString>
#include <optional>

// The store's values, read in one go. Under the keys the store has always
// had, so an older data.json keeps its meaning.
struct SavedValues {
    std::optional<QString> pdf_path;
    std::optional<QString> width_model;
    std::optional<QString> picture_type;
    std::optional<QString> zip_num;
    std::optional<QString> pdf_dir2;
    std::optional<QString> column_count;  // "dialog_line_edit1_value"
    std::optional<QString> grid_rows;     // "dialog_line_edit2_value"
    std::optional<QString> grid_columns;  // "dialog_line_edit3_value"
    std::optional<QString> grid_gap;      // "dialog_line_edit4_value"

    // Interface thread only; the store is read afresh, as the user may edit it.
    static SavedValues read(const QString &path = QStringLiteral("./data.json"));
};

// The one way the window writes the store: every value that changes holds,
// written in the order of the fields above.
void remember(const SavedValues &changes, const QString &path = QStringLiteral("./data.json"));

// What a start uses, apart from the text a field shows: set by choosers,
// drops, typing and the saved values the panels load; kept across panel visits.
struct WindowValues {
    std::optional<QString> pdf_path;
    std::optional<QString> stitch_folder;
    std::optional<QString> compression_folder;
    std::optional<QString> column_count;
    std::optional<QString> grid_rows;
    std::optional<QString> grid_columns;
    std::optional<QString> grid_gap;
    QString width_model = QStringLiteral("普通");
    QString picture_type = QStringLiteral("jpg");
    std::optional<QString> quality;
    // The saved width mode and picture type are loaded at the first visit of
    // the compression panel; later visits show the ones in force.
    bool compression_choices_loaded = false;
};
