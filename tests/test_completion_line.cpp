// The line after a job: what it says for each kind of job, shown until
// cleared, elided rather than widening the window, and its button handing
// the folder's exact bytes to the desktop as a file:// URL.
#include "cli_support.h"
#include "completion_line.h"
#include "native_path.h"
#include "support_gui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Family and style come from the application font; the size is fixed, since the space the text
// needs within 340 pixels depends on it.
QFont window_font()
{
    QFont font = QApplication::font();
    font.setPointSize(9);
    return font;
}

// The window as it will hold the line: fixed at its narrow width.
struct Window {
    QMainWindow main;
    // setStatusBar hands the line over to the main window, which deletes it; the pointer is valid
    // as long as main is.
    CompletionLine *line = new CompletionLine(window_font());
    Window()
    {
        main.setCentralWidget(new QWidget);
        main.setStatusBar(line);
        main.setFixedWidth(340);
        main.show();
    }
    // Found by object name, so renaming the child in CompletionLine yields null here.
    // shown_until_cleared checks both lookups.
    QLabel *label() const { return line->findChild<QLabel *>(QStringLiteral("completion_text")); }
    QPushButton *button() const { return line->findChild<QPushButton *>(QStringLiteral("open_folder_button")); }
};

}  // namespace

class CompletionLineTest : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Offscreen, Qt has no launcher at all (its services there are the
    // empty base), so the URL is taken where openUrl hands it on.
    void record_url(const QUrl &url) { write_record(url.toEncoded()); }

private Q_SLOTS:
    // Runs once, before the other tests. Both ways of catching an opened folder end in the file
    // record_, which button_opens_the_folder waits for.
    void initTestCase()
    {
        QVERIFY(tools_.isValid());
        record_ = tools_.filePath(QStringLiteral("opened"));
        // The desktop's opener, first on PATH before Qt looks for it once.
        const QString opener = tools_.filePath(QStringLiteral("xdg-open"));
        // The script writes to a .part file and renames it, so once record_ exists it is complete.
        // printf adds no newline, which would spoil the comparison of the URL's end. The path of
        // record_ is built into the script and must be set before this.
        write_bytes(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(record_) + ".part' && mv '"
                                + QFile::encodeName(record_) + ".part' '" + QFile::encodeName(record_) + "'\n");
        QVERIFY(::chmod(QFile::encodeName(opener).constData(), 0755) == 0);
        // The old PATH is kept behind the new entry, because the script itself needs mv.
        qputenv("PATH", QFile::encodeName(tools_.path()) + ':' + qgetenv("PATH"));
        // Qt calls the handler by its name, so the string must match a slot of this class.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "record_url");
    }

    void texts_data()
    {
        QTest::addColumn<JobKind>("kind");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        // The text keeps the last two parts of the path: /home/me/报告/导出图片 becomes 报告/导出图片.
        QTest::newRow("conversion") << JobKind::Convert << 117 << "/home/me/报告/导出图片" << "已导出 117 页 → 报告/导出图片";
        // A one-click job gives a single image, so its text has no count, while a column job with
        // one file still says 1.
        QTest::newRow("long image") << JobKind::Long << 1 << "/home/me/报告/长图" << "已生成长图 → 报告/长图";
        QTest::newRow("column") << JobKind::Column << 3 << "/data/扫描/单列拼接" << "已生成 3 张长图 → 扫描/单列拼接";
        QTest::newRow("grid") << JobKind::Grid << 2 << "/data/扫描/矩阵拼接" << "已生成 2 张长图 → 扫描/矩阵拼接";
        QTest::newRow("compression") << JobKind::Compress << 40 << "/home/me/相册/压缩" << "已压缩 40 张图片 → 相册/压缩";
        // The bytes B1 A8 are not valid UTF-8 and are shown as the visible escapes \xB1\xA8
        // instead of replacement characters.
        QTest::newRow("name not UTF-8") << JobKind::Convert << 2 << path_from_native("/tmp/a/\xb1\xa8/pages")
                                        << "已导出 2 页 → \\xB1\\xA8/pages";
        // The path is cleaned before it is cut: /srv/x/out/../书/ is /srv/x/书, which gives x/书.
        QTest::newRow("dots and trailing separator") << JobKind::Compress << 1 << "/srv/x/out/../书/" << "已压缩 1 张图片 → x/书";
        QTest::newRow("folder below the root") << JobKind::Column << 1 << "/out" << "已生成 1 张长图 → out";
        // A folder name may look like a placeholder. Were the name put in first and the count
        // afterwards with QString::arg, the %1 of the name would be replaced.
        QTest::newRow("percent signs kept") << JobKind::Convert << 5 << "/m/%1 %2/100%" << "已导出 5 页 → %1 %2/100%";
    }
    void texts()
    {
        QFETCH(JobKind, kind);
        QFETCH(int, files);
        QFETCH(QString, folder);
        QFETCH(QString, text);
        QCOMPARE(completion_text(kind, files, folder), text);
    }

    // The command line's English counts its files.
    void english_counts()
    {
        // The English lasts as long as this object; the tests after it expect Chinese again.
        EnglishTexts english;
        QVERIFY(english.loaded());
        QCOMPARE(completion_text(JobKind::Convert, 1, "/a/b/c"), QStringLiteral("Exported 1 page → b/c"));
        QCOMPARE(completion_text(JobKind::Convert, 117, "/a/b/c"), QStringLiteral("Exported 117 pages → b/c"));
        QCOMPARE(completion_text(JobKind::Grid, 2, "/a/b/c"), QStringLiteral("Made 2 long images → b/c"));
        QCOMPARE(completion_text(JobKind::Compress, 1, "/a/b/c"), QStringLiteral("Compressed 1 image → b/c"));
    }

    void shown_until_cleared()
    {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.main));
        QVERIFY(window.label() && window.button());
        QCOMPARE(window.button()->text(), QStringLiteral("打开文件夹"));
        // The line stays hidden although its window is shown, until show_done is called.
        QVERIFY(!window.line->isVisible());
        QVERIFY(!window.line->isSizeGripEnabled());

        const QString folder = QStringLiteral("/home/me/报告/导出图片");
        const QString text = completion_text(JobKind::Convert, 117, folder);
        window.line->show_done(text, folder);
        QVERIFY(window.line->isVisible());
        // Polled because the label's text may be set only after layout, when its width is known.
        // This text is short enough to appear uncut.
        QTRY_COMPARE(window.label()->text(), text);
        // The label has just the last two parts of the path, so the tooltip is where the full
        // folder can be read.
        QVERIFY(window.label()->toolTip().contains(folder));
        QCOMPARE(window.line->folder(), folder);

        window.line->clear();
        QVERIFY(!window.line->isVisible());
        QVERIFY(window.line->folder().isEmpty());

        // The next job's line replaces it whole.
        const QString next = completion_text(JobKind::Compress, 3, QStringLiteral("/p/q"));
        window.line->show_done(next, QStringLiteral("/p/q"));
        QTRY_COMPARE(window.label()->text(), next);
        QCOMPARE(window.line->folder(), QStringLiteral("/p/q"));
    }

    // A long name is cut in its middle: the window keeps its width, the
    // button stays whole, the start and end of the text stay readable.
    void long_text_elided()
    {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.main));
        // The sixty-character name is the second to last part of the path, so it belongs to the
        // text and cannot fit in 340 pixels.
        const QString folder = QStringLiteral("/home/me/") + QString(60, QChar(0x62A5)) + QStringLiteral("/导出图片末尾");
        const QString text = completion_text(JobKind::Convert, 117, folder);
        window.line->show_done(text, folder);
        QTRY_VERIFY(window.label()->text().contains(QChar(0x2026)));
        // Kept for the last check, which compares the lengths before and after widening.
        const QString shown = window.label()->text();
        QVERIFY2(shown.startsWith(QStringLiteral("已导出")) && shown.endsWith(QStringLiteral("导出图片末尾")), qPrintable(shown));
        QCOMPARE(window.main.width(), 340);
        QVERIFY(window.line->geometry().right() < window.main.width());
        QVERIFY(window.button()->geometry().right() <= window.line->width());
        // Any shortage of room must be taken from the label: a button below its minimum hint would
        // cut its own caption.
        QVERIFY(window.button()->width() >= window.button()->minimumSizeHint().width());
        QVERIFY(window.label()->toolTip().contains(text));

        // Widened, it shows more of the same text.
        window.main.setFixedWidth(900);
        // Even 900 pixels may not hold the whole text, so the test asks for more characters and
        // not for all of them.
        QTRY_VERIFY(window.label()->text().size() > shown.size());
    }

    void button_opens_the_folder_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<bool>("removed");
        QTest::newRow("plain") << QByteArray("pages") << QByteArray("/pages") << false;
        // Each UTF-8 byte is encoded by itself, so two characters of three bytes give six escapes.
        QTest::newRow("Chinese") << QByteArray("报告") << QByteArray("/%E6%8A%A5%E5%91%8A") << false;
        // The lone byte B1 must arrive as %B1; a detour through ordinary text decoding would lose
        // it.
        QTest::newRow("byte not UTF-8") << QByteArray("a\xb1") << QByteArray("/a%B1") << false;
        // A space would split the opener's command line, "#" start a fragment.
        QTest::newRow("space, hash, percent") << QByteArray("a b#%c") << QByteArray("/a%20b%23%25c") << false;
        QTest::newRow("removed since") << QByteArray("gone") << QByteArray("/gone") << true;
    }
    void button_opens_the_folder()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, encoded);
        QFETCH(bool, removed);
        QTemporaryDir work;
        // The folder is made with mkdir from raw bytes, as a name that is not UTF-8 might not
        // survive QString and QDir.
        const QByteArray bytes = QFile::encodeName(work.path()) + "/" + name;
        QVERIFY(::mkdir(bytes.constData(), 0755) == 0);
        const QString folder = path_from_native(bytes);
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.main));
        window.line->show_done(completion_text(JobKind::Convert, 1, folder), folder);
        // Removed only after the line is shown, as when a user deletes the folder before clicking.
        // The URL must be handed on all the same, with no error box.
        if (removed)
            QVERIFY(::rmdir(bytes.constData()) == 0);
        ::unlink(QFile::encodeName(record_).constData());

        // The record of the previous row has been deleted by now, so a record that appears comes
        // from this click.
        QTest::mouseClick(window.button(), Qt::LeftButton);
        // Outside the offscreen platform the opener is a separate process, so its record may
        // arrive some time after the click.
        QTRY_VERIFY(QFile::exists(record_));
        const QByteArray url = read_bytes(record_);
        QVERIFY2(url.startsWith("file:///") && url.endsWith(encoded), url.constData());
        QCOMPARE(QByteArray::fromPercentEncoding(url.mid(7)), bytes);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(window.line->isVisible());
    }

private:
    // Needs no .part file: the handler runs in this thread, so the write is finished before the
    // test looks for the record.
    void write_record(const QByteArray &bytes) { write_bytes(record_, bytes); }

    // Lives as long as the test object, so the opener stays on PATH for all rows; the folders to
    // open are in a separate directory per row.
    QTemporaryDir tools_;
    QString record_;
};

QTEST_MAIN(CompletionLineTest)
#include "test_completion_line.moc"
