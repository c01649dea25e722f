/*
 * Checks the text by whole code points, then gathers its digits into an unsigned magnitude and
 * applies the sign last.
 */
#include "whole_number.h"

#include <QVector>
#include <limits>

bool is_whole_number(const QString &text)
{
    const QVector<uint> chars = text.toUcs4();
    int i = 0;
    if (!chars.isEmpty() && (chars[0] == '+' || chars[0] == '-'))
        i = 1;
    if (i == chars.size())
        return false;
    for (; i < chars.size(); ++i)
        if (QChar::category(chars[i]) != QChar::Number_DecimalDigit)
            return false;
    return true;
}

std::optional<long long> to_whole_number(const QString &text)
{
    if (!is_whole_number(text))
        return std::nullopt;
    const QVector<uint> chars = text.toUcs4();
    const bool negative = chars[0] == '-';
    const int first = (chars[0] == '+' || chars[0] == '-') ? 1 : 0;
    unsigned long long magnitude = 0;
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (int i = first; i < chars.size(); ++i) {
        const unsigned digit = unsigned(QChar::digitValue(chars[i]));
        // Tested before multiplying, so nothing wraps: for a positive number, magnitude
        // 922337203685477580 admits a digit 7 but not 8, since (limit - 8) / 10 is one less.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The lowest value's magnitude, 2^63, does not fit in a long long, so it cannot be cast and
    // then negated.
    if (negative)
        return magnitude == limit ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
    return static_cast<long long>(magnitude);
}
