// The stitching panel: the image folder in force and the one-click long image,
// driven through their widgets.
#include "stitch_panel_support.h"
#include "support_gui.h"
#include "tool.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

namespace {

// The whole text of the success box. Tests compare against it exactly, and the tall-image test
// appends its extra sentence to it, so a change of wording in the program must be copied here.
const QString kOneClickDone = QStringLiteral("长图生成成功，请到pdf同路径的“一键长图”文件夹查看");

// The override cursor at the moment each message box is shown (-1: none).
class CursorAtBoxes : public QObject {
public:
    // A filter on the application object sees the events of the other objects too, so a box is
    // caught without a pointer to it, even one created deep inside a click.
    CursorAtBoxes() { qApp->installEventFilter(this); }
    ~CursorAtBoxes() override { qApp->removeEventFilter(this); }
    // One entry for each Show event of a box, in order, so the length of the list also tells how
    // many times a box was shown.
    QList<int> shapes;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(object)) {
            // overrideCursor() gives the cursor on top of the override stack, or null when the
            // stack is empty. Qt's cursor shapes start at 0, so -1 cannot be mistaken for one.
            const QCursor *cursor = QGuiApplication::overrideCursor();
            shapes << (cursor ? int(cursor->shape()) : -1);
        }
        // False passes the event on; with true the box would never receive its own Show event.
        return false;
    }
};

// Replaces the whole text of a field by typing, as the user would.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    // With everything selected, the first key typed replaces the old text instead of adding to it.
    field->selectAll();
    // keyClicks with an empty string sends no key at all, so the old text would stay. Backspace
    // deletes the selection instead.
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

// Looks the field up afresh at each call, so a test that switches panels holds no pointer from
// before the switch.
QLineEdit *folder_field(MainWindow &window)
{
    return in_panel<QLineEdit>(window, "folder_field");
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own App and finds its files through app.work, so
// tests share no members.
class StitchPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---------------------------------------------------------------- folder in force

    void default_folder_from_saved_pdf()
    {
        App app;
        // The path is saved before the panel is opened, and only its text matters: the test
        // creates neither the PDF nor the folder. D:/books/a.pdf gives D:/books/导出图片, a folder
        // beside the PDF.
        save_pdf_path(QStringLiteral("D:/books/a.pdf"));
        go_to(app.window, QStringLiteral("图片拼接"));
        QCOMPARE(folder_field(app.window)->text(), QStringLiteral("D:/books/导出图片"));
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(QStringLiteral("D:/books/导出图片")));
    }

    void chosen_folder_after_panel_switch_data()
    {
        QTest::addColumn<bool>("saved_pdf");
        QTest::newRow("pdf_path saved") << true;
        QTest::newRow("nothing saved") << false;
    }
    // Leaving the panel and coming back treats a chosen folder in two ways: with a saved PDF path
    // the folder derived from it takes over again, and with none saved the choice stays.
    void chosen_folder_after_panel_switch()
    {
        QFETCH(bool, saved_pdf);
        App app;
        const QString scans = app.work.file(QStringLiteral("scans"));
        QVERIFY(QDir().mkpath(scans));
        if (saved_pdf)
            save_pdf_path(QStringLiteral("D:/books/a.pdf"));
        go_to(app.window, QStringLiteral("图片拼接"));
        // The answer is lined up before the press, because the chooser opens during the click and
        // has to find its answer waiting.
        app.answers.choose(scans);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QCOMPARE(folder_field(app.window)->text(), scans);
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(scans));

        go_to(app.window, QStringLiteral("格式转换"));
        go_to(app.window, QStringLiteral("图片拼接"));
        const QString expected = saved_pdf ? QStringLiteral("D:/books/导出图片") : scans;
        QCOMPARE(folder_field(app.window)->text(), expected);
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(expected));
        // The choice lasts only in memory: the folder's name must not turn up in the stored data,
        // even after the panel switch.
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))).contains("scans"), false);
    }

    void cancelled_chooser_keeps_folder()
    {
        App app;
        const QString scans = app.work.file(QStringLiteral("scans"));
        QVERIFY(QDir().mkpath(scans));
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.choose(scans);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        // An empty path is what Qt's folder chooser returns when it is cancelled.
        app.answers.choose(QString());
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        // An unchanged folder alone would also fit a second press that opened no chooser, so the
        // queued answers are checked first.
        QVERIFY(app.answers.idle());
        QCOMPARE(folder_field(app.window)->text(), scans);
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(scans));
    }

    void typed_folder_in_force()
    {
        App app;
        // The two folders hold different numbers of pages, so the height of the result shows which
        // was read: three pages of 80 rows make 240, two would make 160.
        make_pages(app.work.file(QStringLiteral("导出图片")), 2);
        const QString typed = app.work.file(QStringLiteral("other/scans"));
        make_pages(typed, 3);
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        retype(folder_field(app.window), typed);
        // The value follows the keystrokes themselves: retype sends no Enter and does not move the
        // focus away.
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(typed));

        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        QCOMPARE(app.answers.texts(), QStringList{kOneClickDone});
        // The output goes beside the image folder in force, not beside the saved PDF: other/scans
        // gives other/一键长图, and nothing appears next to a.pdf.
        QVERIFY(!QFileInfo::exists(app.work.file(QStringLiteral("一键长图"))));
        const QString out_dir = app.work.file(QStringLiteral("other/一键长图"));
        QCOMPARE(entries(out_dir), QStringList{QStringLiteral("page_0.png")});
        QCOMPARE(image_info(out_dir + QStringLiteral("/page_0.png")).height, 3 * 80);

        // The custom stitching dialogs read the same folder.
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        // Two pages to an image: the three typed pages make one image of two and one of the single
        // page left over, hence the two files expected below.
        QTest::keyClick(in_stitch_dialog<QLineEdit>(app.window, "count_field"), Qt::Key_2);
        press(stitch_dialog(app.window), QStringLiteral("开始单列拼接"));
        QVERIFY(jobs_settled(app.window));
        const GenLongPng *column = job_of<GenLongPng>(app.window, JobKind::Column);
        // QVERIFY leaves the test on failure, so the pointer is not dereferenced when no such job
        // is found.
        QVERIFY(column);
        QCOMPARE(column->png_dir, typed);
        QCOMPARE(entries(app.work.file(QStringLiteral("other/单列长图"))).size(), 2);

        // An emptied field: no folder chosen.
        retype(folder_field(app.window), QString());
        QCOMPARE(folder_field(app.window)->text(), QString());
        // Empty text becomes no value at all rather than an empty path, and the panel does not
        // fall back to the folder of the PDF, which is still saved.
        QVERIFY(!app.window.values().stitch_folder);
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.texts().last(), kNoFolder);
        // One box for the success and one for the missing folder; the column stitching in between
        // adds none.
        QCOMPARE(app.answers.boxes.size(), 2);
        QCOMPARE(app.answers.unexpected, 0);
    }

    // ---------------------------------------------------------------- one-click long image

    void one_click_stacks_every_page_data()
    {
        // With Thumbs.db present the expected result is the same, so a file that is no image by
        // name must be skipped without failing the run.
        QTest::addColumn<bool>("thumbs");
        QTest::newRow("pages only") << false;
        QTest::newRow("with Thumbs.db") << true;
    }
    void one_click_stacks_every_page()
    {
        QFETCH(bool, thumbs);
        App app;
        const QString pages = app.work.file(QStringLiteral("导出图片"));
        make_pages(pages, 10);
        if (thumbs)
            write_bytes(pages + QStringLiteral("/Thumbs.db"), "x");
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(pages));

        // Taken once the path is saved and the panel is open, so a difference at the end can only
        // come from the runs.
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        const QString out_dir = app.work.file(QStringLiteral("一键长图"));
        // The second run finds the output of the first. It must again leave a single page_0.png of
        // the same size, not a second file or a taller image.
        for (int run = 0; run < 2; ++run) {
            app.answers.answer(ModalAnswerer::Enter);
            press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
            QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
            QCOMPARE(app.answers.titles().last(), QStringLiteral("恭喜"));
            QCOMPARE(app.answers.texts().last(), kOneClickDone);
            QCOMPARE(entries(out_dir), QStringList{QStringLiteral("page_0.png")});
            const PixelSample image = image_info(out_dir + QStringLiteral("/page_0.png"));
            QCOMPARE(image.width, 60);
            // Ten pages of 80 rows, stacked without gaps; the width stays that of one page.
            QCOMPARE(image.height, 800);
        }
        QCOMPARE(app.answers.boxes.size(), 2);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
    }

    // A long image taller than most viewers open: the closing box says so,
    // with its height and what helps; one just within their limit is not told.
    void one_click_taller_than_viewers_open_data()
    {
        QTest::addColumn<int>("page_height");
        QTest::addColumn<bool>("told");
        // Five pages are stacked: 5 × 13107 = 65535 is the last height without the notice, and 5 ×
        // 13108 = 65540 is past it.
        QTest::newRow("65535 rows") << 13107 << false;
        QTest::newRow("65540 rows") << 13108 << true;
    }
    void one_click_taller_than_viewers_open()
    {
        QFETCH(int, page_height);
        QFETCH(bool, told);
        App app;
        const QString pages = app.work.file(QStringLiteral("导出图片"));
        // Pages only 3 pixels wide keep these very tall images small.
        make_pages(pages, 5, 3, page_height);
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        const QString tall = QStringLiteral("\n\n这张长图高 %1 像素，很多看图软件和聊天软件打不开超过 65535 像素高的图片。"
                                            "可以用“单列拼接”每张少放几页。")
                                 .arg(5 * page_height);
        // Comparing the whole text also proves that nothing is added in the row at the limit.
        QCOMPARE(app.answers.texts().last(), kOneClickDone + (told ? tall : QString()));
        // The notice is only advice: the image is still written at its full height.
        QCOMPARE(image_info(app.work.file(QStringLiteral("一键长图/page_0.png"))).height, 5 * page_height);
    }

    // Camera and phone pictures stitch; a file whose content is no image is
    // named, whatever its name says.
    void one_click_phone_pictures_data()
    {
        QTest::addColumn<bool>("lying");
        QTest::newRow("IMG_0001.JPG and Screenshot_2.PNG") << false;
        QTest::newRow("text named IMG_0003.JPG among them") << true;
    }
    void one_click_phone_pictures()
    {
        QFETCH(bool, lying);
        App app;
        const QString photos = app.work.file(QStringLiteral("photos"));
        QVERIFY(QDir().mkpath(photos));
        // The endings are in capitals on purpose, since cameras and phones write them so. Two
        // pictures of 30 rows give the height of 60 checked below.
        make_image(photos + QStringLiteral("/IMG_0001.JPG"), 40, 30);
        make_image(photos + QStringLiteral("/Screenshot_2.PNG"), 40, 30);
        if (lying)
            write_bytes(photos + QStringLiteral("/IMG_0003.JPG"), "not a picture");
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.choose(photos);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        // No PDF path is saved here, so the place of the output follows from the chosen folder
        // alone.
        const QString out = app.work.file(QStringLiteral("一键长图"));
        if (lying) {
            QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("错误")});
            const QString text = app.answers.texts().value(0);
            QVERIFY2(text.contains(QStringLiteral("IMG_0003.JPG")) && text.contains(QStringLiteral("不是png或jpg图片")),
                     qPrintable(text));
            // One bad file stops the whole run: no long image of the good pictures is left behind.
            QCOMPARE(entries(out), QStringList());
        } else {
            QCOMPARE(app.answers.texts(), QStringList{kOneClickDone});
            QCOMPARE(image_info(out + QStringLiteral("/page_0.png")).height, 60);
        }
    }

    // The run freezes the window: a wait cursor, gone on every way out and before any box.
    void one_click_busy_cursor_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }
    void one_click_busy_cursor()
    {
        QFETCH(bool, fails);
        App app;
        const QString pages = app.work.file(QStringLiteral("导出图片"));
        make_pages(pages, 4);
        // The name passes as an image, so the failure comes from the content, once the run has
        // begun.
        if (fails)
            write_bytes(pages + QStringLiteral("/page_4.png"), "not a picture");
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        // Establishes that opening the panel leaves no override cursor, so the later checks speak
        // of the run alone.
        QVERIFY(!QGuiApplication::overrideCursor());

        CursorAtBoxes cursor;
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{fails ? QStringLiteral("错误") : QStringLiteral("恭喜")});
        // Exactly one box, shown when the override cursor had already been taken off.
        QCOMPARE(cursor.shapes, QList<int>{-1});
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void one_click_refused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");  // the box's text, or a part of it
        QTest::newRow("no folder in force") << "none" << kNoFolder;
        // The two skipped items are notes.txt and a.gif; the message names one of them and gives
        // the count.
        QTest::newRow("no image in folder")
            << "notes" << kNoImage + QStringLiteral("（只认文件名以 .png、.jpg 或 .jpeg 结尾的图片，大小写均可；已跳过“a.gif”等 2 项）");
        QTest::newRow("folder missing") << "missing" << QStringLiteral("不存在或无法打开");
        QTest::newRow("image folder is the output folder") << "output" << QStringLiteral("一键长图");
    }
    void one_click_refused()
    {
        QFETCH(QString, setup);
        QFETCH(QString, text);
        App app;
        QString folder = app.work.file(setup == QLatin1String("output") ? QStringLiteral("一键长图")
                                                                        : QStringLiteral("导出图片"));
        if (setup == QLatin1String("notes")) {
            QVERIFY(QDir().mkpath(folder));
            write_bytes(folder + QStringLiteral("/notes.txt"), "notes");
            write_bytes(folder + QStringLiteral("/a.gif"), "not counted");
        } else if (setup == QLatin1String("output")) {
            make_pages(folder, 3);
        }
        // Saving the PDF path is what puts a folder in force. For "missing" that folder is never
        // created, and for "none" there is no path to derive one from.
        if (setup != QLatin1String("none"))
            save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        // The PDF path leads to 导出图片, so the output folder can only come into force by being
        // chosen.
        if (setup == QLatin1String("output")) {
            app.answers.choose(folder);
            press(app.window.centralWidget(), QStringLiteral("自定义路径"));
            QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(folder));
        }
        const QStringList before = entries(folder);

        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        // Refusals are titled 警告, unlike the 错误 of a run that fails on a bad file.
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        // Two messages are fixed and compared whole; for the others only a telling part is looked
        // for.
        if (setup == QLatin1String("none") || setup == QLatin1String("notes"))
            QCOMPARE(app.answers.texts().first(), text);
        else
            QVERIFY2(app.answers.texts().first().contains(text), qPrintable(app.answers.texts().first()));
        // Here the output folder existed beforehand with the pages in it, so its entries must be
        // unchanged. In the other cases a refusal must not even create it.
        if (setup == QLatin1String("output"))
            QCOMPARE(entries(folder), before);  // the pages are still there
        else
            QVERIFY(!QFileInfo::exists(app.work.file(QStringLiteral("一键长图"))));
    }
};

// Supplies main() with the application object that qApp and the widgets need. The .moc file is
// included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(StitchPanelTest)
#include "test_stitch_panel.moc"
