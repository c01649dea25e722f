/*
 * Holds the command line's help texts, picks their language from the environment and prints error
 * lines. The Chinese strings in the code are also the keys by which a translation is found, so
 * without a match the Chinese is shown. use_locale_language() has to run before a text is asked
 * for, because each one is looked up at the moment of the call. Its translator also swaps
 * typographic marks for ASCII when the terminal is not taken to be UTF-8.
 */
#include "cli_text.h"

#include "native_path.h"
#include "stitch_parts.h"
#include "text.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <vips/vips8>

namespace {

// QT_TRANSLATE_NOOP only marks the string for extraction; usage_text() does the lookup. Any change
// to the wording changes the key, so the English entry must change with it.
const char *const kUsage = QT_TRANSLATE_NOOP(
    "Text",
    "用法：lumarel-cli [选项] 命令 [数值] 输入...\n"
    "\n"
    "  convert FILE.pdf...                 把PDF的每一页导出到它旁边的 导出图片/page_N.png\n"
    "  long DIR...                         把文件夹里所有png和jpg图片叠成一张长图 一键长图/page_0.png\n"
    "  column N DIR...                     每N张图片拼成一张长图，放进 单列长图\n"
    "  grid ROWS COLUMNS GAP DIR...        每 ROWS 行 COLUMNS 列拼成一张图，间隙 GAP 像素，放进 矩阵长图\n"
    "  long | column N | grid ROWS COLUMNS GAP  FILE.pdf...\n"
    "                                      把PDF的页面直接拼成长图，不写出页面图片；\n"
    "                                      输出文件夹在PDF旁边\n"
    "  compress MODE TYPE QUALITY DIR...   压缩文件夹里的每张图片，放进\n"
    "                                      普通图(压缩后)、720P图(压缩后) 或 1080P图(压缩后)\n"
    "        MODE：普通（或 normal）、720p、1080p   TYPE：jpg、png   QUALITY：整数\n"
    "        （720P、1080P、jpeg 也可以，大小写均可）\n"
    "  --help | --version\n"
    "\n"
    "文件夹里的图片：文件名以 .png、.jpg 或 .jpeg 结尾（大小写均可）的png或jpg图片；\n"
    "带EXIF方向的照片按看图软件显示的样子摆正。输入和 -o 也可以是文件管理器复制的 file:// 网址。\n");

// help_text() fills %1 and %2 with the limits of --max-height, so a translation has to keep both
// places.
const char *const kMore = QT_TRANSLATE_NOOP(
    "Text",
    "\n"
    "输出文件夹建在输入的旁边，和 Lumarel 窗口一样，或用 -o 放进 DIR。任务只删除同类任务以前写下、\n"
    "之后没人改过的文件（拼接和压缩在开始时，转换在转完全部页面后）；你的其他文件都不动。\n"
    "多个输入依次处理；一个输入失败不影响其余的，最后列出汇总。\n"
    "\n"
    "选项：\n"
    "  -o, --output DIR  每个输入的结果放进 DIR/<输入的名字（去掉 .pdf）>/ 里各任务自己的文件夹\n"
    "                  （导出图片、一键长图、单列长图、矩阵长图、720P图(压缩后)……），\n"
    "                  而不是输入旁边；DIR 不存在时会创建\n"
    "      --dpi N     convert，以及对PDF的 long/column/grid：按 N dpi 渲染页面\n"
    "                  （18 到 1200；不给时 144）\n"
    "      --pages LIST  同上：只用这些页，从1数起：3、2-5、1,4,7-\n"
    "      --format png|jpg  convert：页面文件的格式；long、column、grid：拼接结果的格式，\n"
    "                  page_N.jpg 透明处垫白、16位降为8位；jpg 可用 --quality Q（1 到 100，默认90）。\n"
    "                  高于 65500 像素（JPEG的上限）的图切成几张，名字同 --max-height，并提示一次\n"
    "      --max-height N  long、column：每张图最多 N 像素高（%1 到 %2），更高的切成几张，\n"
    "                  拼回去就是整张图。每张切在它最后四分之一里最后一行空白（整行同一颜色）之后，\n"
    "                  不会把一行字切开；那里没有空白行就切在第 N 行。long 切成 page_0、page_1……；\n"
    "                  column 的第 X 张切成 page_X_0、page_X_1……，不用切的也叫 page_X_0\n"
    "      --max-size SIZE  compress：每张输出不超过 SIZE（500K、2M 或字节数，至少 1K），\n"
    "                  办法同 普通：先降画质，再缩小尺寸；普通 就是 --max-size 1M\n"
    "      --password PW       加密PDF的密码，照输入的样子给出\n"
    "      --password-file FILE  同上，密码是 FILE 的第一行（- 表示从标准输入读，\n"
    "                  这样密码不会出现在进程列表里）\n"
    "  -q, --quiet     只显示错误\n"
    "  -v, --verbose   每写完一个文件，在标准输出打印它的路径，一行一个（供脚本接着处理）\n"
    "      --stats     每个任务结束后在标准输出打印 \"JOB steps=N wall_ms=T peak_rss_kb=K\"\n"
    "                  （peak_rss_kb：整个进程到此为止的内存峰值）\n"
    "  -h, --help      显示本帮助\n"
    "  -V, --version   显示版本\n"
    "  --              其后不再有选项（用于以 \"--\" 开头的输入名）\n"
    "\n"
    "进度显示在标准错误上：在终端里每个任务一行，不断刷新；否则每写完一个文件打印一行。\n"
    "Ctrl-C（或 SIGTERM）会很快停止任务，正在渲染的页面也会中断；写下的每个文件都是完整的。\n"
    "\n"
    "退出状态：0 全部完成，1 有输入失败，2 用法错误，130 被 Ctrl-C 或 SIGTERM 停止。\n");

// The first of LC_ALL, LC_MESSAGES and LANG that is set decides, as for any program.
QString messages_locale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        // A variable set to nothing counts as unset: with LC_ALL empty and LANG=zh_CN.UTF-8 the
        // answer is zh_CN.UTF-8. With none set the result is empty, which chinese_locale() takes
        // as not Chinese.
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return QString();
}

// Whether the locale's character set (LC_ALL, else LC_CTYPE, else LANG) is
// UTF-8; not so in the C locale. The name says it even where that locale is
// not installed on this machine.
bool utf8_terminal()
{
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            continue;
        const QByteArray locale = QByteArray(value).toLower();
        // Tested before the plain C locale, so "C.UTF-8" counts as UTF-8 while "C" does not.
        if (locale.contains("utf-8") || locale.contains("utf8"))
            return true;
        if (locale == "c" || locale == "posix")
            return false;
        // The first variable that is set decides alone; a name without a character set, such as
        // "en_US", goes on to the C library's answer and not to the next variable.
        break;
    }
    const char *codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// The English texts; in a locale that is not UTF-8 their typographic marks
// become ASCII, which any terminal shows. Names in them keep their own letters.
class PlainTranslator : public QTranslator {
public:
    explicit PlainTranslator(bool plain) : plain_(plain) {}

    // Works on the translated pattern, before arg() puts names and numbers into it, which is why a
    // file name keeps its own marks. An empty result means no translation was found and is passed
    // on as it is, so that Qt falls back to the source text.
    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (!plain_ || text.isEmpty())
            return text;
        // For example, “a” → b… comes out as "a" -> b...
        static const std::pair<char16_t, const char *> marks[] = {
            {0x201C, "\""}, {0x201D, "\""}, {0x2018, "'"},  {0x2019, "'"}, {0x2192, "->"},
            {0x00D7, "x"},  {0x2026, "..."}, {0x2013, "-"},  {0x2014, "-"},
        };
        for (const auto &[mark, ascii] : marks)
            text.replace(QChar(mark), QLatin1String(ascii));
        return text;
    }

private:
    bool plain_;
};

}  // namespace

bool chinese_locale()
{
    // A prefix test, so zh_CN, zh_TW and a bare zh all count.
    return messages_locale().startsWith(QLatin1String("zh"));
}

void use_locale_language()
{
    if (chinese_locale())
        return;  // the texts are written in Chinese
    // Registers the embedded resources explicitly, since a linker may drop them from a static
    // library; the ":/i18n" path below cannot be opened without them.
    Q_INIT_RESOURCE(translations);
    // Static because installTranslator() does not take ownership: the object must stay alive as
    // long as texts are looked up. If loading fails nothing is installed and the texts stay
    // Chinese.
    static PlainTranslator english(!utf8_terminal());
    if (english.load(QStringLiteral(":/i18n/lumarel_en.qm")))
        QCoreApplication::installTranslator(&english);
}

QString usage_text()
{
    return Text::tr(kUsage);
}

QString help_text()
{
    // The two arg() calls apply to the second part only, the first filling %1 and the second %2.
    return usage_text() + Text::tr(kMore).arg(kLeastPartRows).arg(VIPS_MAX_COORD);
}

void print_error_line(const QString &line)
{
    // A name that is not UTF-8 shows its bytes as "\xB1", never raw bytes a terminal would garble.
    const QByteArray bytes = readable_text(line).toUtf8() + '\n';
    // The newline is already in the buffer, so a single call writes the whole line.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
