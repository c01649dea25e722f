/*
 * Builds the text and window of the menus' read-only dialogs. show_info_dialog() picks a table row
 * by the enum value, calls that row's text function and puts the result into a label. The texts
 * carry HTML tags, and three of the four are put together by lines().
 */
#include "info_dialogs.h"

#include "look.h"

#include <QDialog>
#include <QLabel>
#include <QStringList>

#ifndef LUMAREL_FEEDBACK_GROUP
// A build may define another value; it must be a string literal, since QStringLiteral below takes
// nothing else.
#define LUMAREL_FEEDBACK_GROUP "1049622453"
#endif

namespace {

// join() puts a line end between items but none after the last, and tail follows directly: items
// "a" and "b" with tail "!" give "a", a line end, then "b!".
QString lines(std::initializer_list<const char *> items, const char *tail)
{
    QStringList joined;
    for (const char *item : items)
        joined << QString::fromUtf8(item);
    return joined.join(QLatin1Char('\n')) + QString::fromUtf8(tail);
}

const char *const kEightBlanks = "\n        ";

QString instructions()
{
    // In rich text a line end shows as a blank, so the visible breaks come from the br tags. The
    // heading has none, and the first sentence follows it on the same line.
    return                 lines({"<b>使用说明</b>：",
                       "主要功能有格式转换、图片拼接，图片压缩三项<br>",
                       "<b>格式转换</b>：目前只支持pdf转png<br>",
                       "<b>图片拼接</b>：<br>",
                       "1.支持自定义拼接路径。<br>",
                       "2.默认路径是你转成png图片后的路径。<br>",
                       "3.可以设置为一键拼接成一张长图。<br>",
                       "4.自定义拼接还可以按单列拼成长图，或者按矩阵进行拼接。<br>",
                       "5.单列拼接指的是按多张图拼接成一张图，比如15张图，<br>",
                       "  可以按5张图拼成一张长图，这样就获得了3张长图。<br>",
                       "6.矩阵拼接类似微信的九宫格，比如3行三列为一张长图，<br>",
                       "  中间可以设置10像素的间隙，然后可以获得多张这样的长图。<br>",
                       "7.矩阵拼接兼容单列拼接，即列为1，间隙为0时即为单列拼接。<br>",
                       "<b>图片压缩</b>：<br>",
                       "1.关于宽度<br>",
                       "  普通模式即自动压缩成1M以内，<br>",
                       "  720p和1080p则自动压缩图片为这个宽度<br>",
                       "2.关于格式<br>",
                       "  即压缩后图片的格式是jpg还是png<br>",
                       "3.关于压缩比<br>",
                       "  即压缩成jpg格式时，图片的质量百分比。"},
                      kEightBlanks);
}

QString changes()
{
    return                 lines({"<b>V1.1版更新记录：</b><br>",
                       "1.增加窗口抽屉功能,将图片转换、图片拼接、图片压缩功能拆分。<br>",
                       "2.增加更多自定义功能,可以自定义图片文件夹来源,<br>",
                       "还可以自定义拼接方式了。<br>",
                       "3.优化了压缩图片算法的一个小bug,增加了压缩图片的最终格式自定义，<br>",
                       "可以选择压缩为jpg或者png。<br>",
                       "4.自定义拼接中，单列拼接与矩阵拼接多了一个翻转的过度动画。<br>",
                       "5.加入操作历史记录保留，自动保留上次的操作的方式<br>",
                       "注意，只会保留你的最后一次转图片、拼接图片、压缩图片的记录，<br>",
                       "选择文件的记录不在此列<br>",
                       "6.导出路径更改为与原pdf路径同级<br>",
                       "7.导出图片时自动删除上次导出的图片<br>",
                       "7.其他更新请阅读使用说明<br>",
                       "<br>",
                       "<b>V1.0版更新记录：</b><br>",
                       "1.界面改用Qt5重新制作<br>",
                       "2.增加了进度条，减少等待时间<br>",
                       "3.选择pdf文件时，默认上次的路径<br>",
                       "4.增加了二次确认操作<br>",
                       "5.使用多线程，提高了软件速度<br>",
                       "6.美化了GUI，变得好看了<br>"},
                      kEightBlanks);
}

QString feedback()
{
    return                 QStringLiteral("qq群：<b>") + QStringLiteral(LUMAREL_FEEDBACK_GROUP) + QStringLiteral("</b><br>") +
                    QString::fromUtf8(kEightBlanks);
}

QString version()
{
    // Version and date are fixed text, so they change only when edited here.
    return                 lines({"        版本号：<b>V1.1</b><br>", "        编译日期：2020年6月3日<br>", "                "},
                      "");
}

}  // namespace

void show_info_dialog(QWidget *window, const Look &look, InfoDialog which)
{
    struct Shape {
        const char *title;
        int width;
        int height;
        QString (*text)();
    };
    // Indexed by the enum's value, so the rows must keep InfoDialog's order: Feedback is 2 and
    // takes the third row. A new enumerator needs a row here, as the index is not checked.
    static const Shape shapes[] = {
        {"使用说明", 500, 450, instructions},
        {"更新记录", 500, 450, changes},
        {"我要反馈", 500, 50, feedback},
        {"关于", 500, 50, version},
    };
    const Shape &shape = shapes[int(which)];
    auto *dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("info_dialog"));
    dialog->resize(look.scaled(shape.width), look.scaled(shape.height));
    // The minimum wins over resize(): a row 50 high grows to the height of window_size() if that
    // is larger.
    dialog->setMinimumSize(look.window_size());
    dialog->setWindowTitle(QString::fromUtf8(shape.title));
    // The label detects rich text by itself from a tag before the first line end; a text without
    // one there would show its tags as plain characters.
    auto *label = new QLabel(shape.text(), dialog);
    label->setObjectName(QStringLiteral("info_text"));
    label->setFont(look.font_9);
    dialog->show();
}
