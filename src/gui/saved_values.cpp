/*
 * Moves the saved values between their struct and the store. Reading and writing both walk
 * each_key, so the pairing of key and field is stated once.
 */
#include "saved_values.h"

#include "settings.h"

namespace {

// Each field with its key, in the order new keys are written.
template <class Values, class Visit>
void each_key(Values &values, Visit visit)
{
    // A new field needs a line here, or it is neither read nor written.
    visit("pdf_path", values.pdf_path);
    visit("width_model", values.width_model);
    visit("picture_type", values.picture_type);
    visit("zip_num", values.zip_num);
    visit("pdf_dir2", values.pdf_dir2);
    visit("dialog_line_edit1_value", values.column_count);
    visit("dialog_line_edit2_value", values.grid_rows);
    visit("dialog_line_edit3_value", values.grid_columns);
    visit("dialog_line_edit4_value", values.grid_gap);
}

}  // namespace

SavedValues SavedValues::read(const QString &path)
{
    QStringList keys;
    SavedValues values;
    each_key(values, [&](const char *key, std::optional<QString> &) { keys << QString::fromLatin1(key); });
    const std::vector<std::optional<QString>> read = settings_read_all(keys, path);
    size_t next = 0;
    // The second walk takes the results in the order in which the first gathered the keys, so
    // read[0] goes to pdf_path.
    each_key(values, [&](const char *, std::optional<QString> &value) { value = read[next++]; });
    return values;
}

void remember(const SavedValues &changes, const QString &path)
{
    // A field without a value is skipped, so remember() can change one key without touching the
    // others.
    each_key(changes, [&](const char *key, const std::optional<QString> &value) {
        if (value)
            settings_write(QString::fromLatin1(key), *value, path);
    });
}
