#include "look.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <algorithm>

QIcon tool_icon()
{
    // Loaded at each use, as the user may replace it; only from a regular
    // file, since reading a pipe of that name would hang the window.
    const QString path = QStringLiteral("tools.png");
    return QFileInfo(path).isFile() ? QIcon(path) : QIcon();
}

double font_ratio(const QFont &font)
{
    const double lines = QFontMetricsF(font).height() / kDesignFontHeight;
    const double em = QFontInfo(font).pixelSize() / kDesignFontPixels;
    return std::max({1.0, lines, em});
}

Look Look::of_application()
{
    Look look;
    look.font_8 = QApplication::font();
    look.font_8.setPointSize(8);
    look.font_9 = QApplication::font();
    look.font_9.setPointSize(9);
    look.ratio = font_ratio(look.font_8);
    return look;
}

int Look::scaled(int pixels) const
{
    return qRound(pixels * ratio);
}

QRect Look::scaled(const QRect &rect) const
{
    // Edges rather than sizes, so that widgets that touch still touch.
    const int left = scaled(rect.x());
    const int top = scaled(rect.y());
    return QRect(left, top, scaled(rect.x() + rect.width()) - left, scaled(rect.y() + rect.height()) - top);
}
