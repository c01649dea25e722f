#pragma once
// Whole numbers as the number fields take them: any script's decimal digits.
#include <QString>
#include <optional>

// A whole number: optional "+" or "-", then one or more characters that
// Unicode classes as decimal digits. Nothing else, no ".".
bool is_whole_number(const QString &text);

// The value of a whole number read digit by digit; nothing when the text is
// not one or the value does not fit in a long long.
std::optional<long long> to_whole_number(const QString &text);
