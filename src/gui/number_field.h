#pragma once
// The check every number field runs on each edit.
#include <QString>
#include <optional>

class QLineEdit;
class QWidget;

// Takes text as field's value in force, or refuses it with a box over window
// and clears the field: only whole numbers, and when counted_folder is given,
// none above the entries of that folder. An emptied field leaves no value, quietly.
bool accept_number(QWidget *window, QLineEdit *field, const QString &text,
                   const std::optional<QString> &counted_folder, std::optional<QString> &value);
