#pragma once
// The window's look: its two fonts, and the ratio by which every fixed size
// of the design grows with them.
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <utility>

class QWidget;

// The fixed geometry was drawn for font_8 at 96 dpi with the default fonts:
// lines this many pixels high, an em of this many pixels.
constexpr double kDesignFontHeight = 14.0;
constexpr double kDesignFontPixels = 11.0;

// How much the fixed geometry grows for font: its line height over the
// design height, or its em over the design em when that grows more (small
// sizes round their heights up, so texts widen faster than lines grow);
// never below 1, as a smaller font fits the drawn size as it is.
double font_ratio(const QFont &font);

// The window icon, from tools.png in the working folder when that is a regular file.
QIcon tool_icon();

struct Look {
    QFont font_8;
    QFont font_9;
    double ratio = 1.0;  // font_ratio(font_8), applied to every fixed size

    // The application's font at 8 and 9 points.
    static Look of_application();
    int scaled(int pixels) const;
    QRect scaled(const QRect &rect) const;
    QSize window_size() const { return {scaled(340), scaled(150)}; }

    // A new widget on parent, named, with its text and font, at a rectangle of the design.
    template <class W>
    W *place(QWidget *parent, const char *name, const QString &text, const QFont &font, const QRect &design) const
    {
        auto *widget = new W(parent);
        widget->setObjectName(QString::fromLatin1(name));
        if constexpr (has_text<W>(0))
            widget->setText(text);
        widget->setFont(font);
        widget->setGeometry(scaled(design));
        return widget;
    }

private:
    template <class W>
    static constexpr auto has_text(int) -> decltype(std::declval<W>().setText(QString()), true)
    {
        return true;
    }
    template <class W>
    static constexpr bool has_text(...)
    {
        return false;
    }
};
