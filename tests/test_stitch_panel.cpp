// The stitching panel, the one-click long image and the custom stitching
// dialogs, driven through their widgets.
#include "main.h"
#include "settings.h"
#include "support_gui.h"
#include "tool.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>
#include <map>

namespace {

// The custom dialogs' number field `field` (1 to 4) and the value in force behind it.
QLineEdit *dialog_field(PdfMain &window, int field)
{
    const QPointer<QLineEdit> fields[] = {window.dialog_line_edit1, window.dialog_line_edit2,
                                          window.dialog_line_edit3, window.dialog_line_edit4};
    return fields[field - 1].data();
}

std::optional<QString> &dialog_value(PdfMain &window, int field)
{
    std::optional<QString> *values[] = {&window.dialog_line_edit1_value, &window.dialog_line_edit2_value,
                                        &window.dialog_line_edit3_value, &window.dialog_line_edit4_value};
    return *values[field - 1];
}


const QString kOneClickDone = QStringLiteral("长图生成成功，请到pdf同路径的”一键长图“文件夹查看");
const QString kNoFolder = QStringLiteral("亲！你还没有选择图片所在文件夹");
const QString kNoImage = QStringLiteral("你当前路径下没有任何png或者jpg图片");
const QString kNotWhole = QStringLiteral("亲！只能输入整数");
const QString kOverCapacity = QStringLiteral("行与列之积大于总图片数量，将会产生较多空白，是否继续？");

// The text as if pasted: one edit carrying the whole text.
void paste(QLineEdit *field, const QString &text)
{
    field->setText(text);
    Q_EMIT field->textEdited(text);
}

QList<QDialog *> visible_dialogs(PdfMain &window)
{
    QList<QDialog *> shown;
    for (QDialog *dialog : window.findChildren<QDialog *>())
        if (dialog->isVisible() && !qobject_cast<QProgressDialog *>(dialog))
            shown << dialog;
    return shown;
}

// The override cursor at the moment each message box is shown (-1: none).
class CursorAtBoxes : public QObject {
public:
    CursorAtBoxes() { qApp->installEventFilter(this); }
    ~CursorAtBoxes() override { qApp->removeEventFilter(this); }
    QList<int> shapes;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(object)) {
            const QCursor *cursor = QGuiApplication::overrideCursor();
            shapes << (cursor ? int(cursor->shape()) : -1);
        }
        return false;
    }
};

// Replaces the whole text of a field by typing, as the user would.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

}  // namespace

class StitchPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---------------------------------------------------------------- folder in force

    void default_folder_from_saved_pdf()
    {
        App app;
        UI::write_data_dict(QStringLiteral("pdf_path"), QStringLiteral("D:/books/a.pdf"));
        go_to(app.window, QStringLiteral("图片拼接"));
        QCOMPARE(app.window.line_edit2_1->text(), QStringLiteral("D:/books/导出图片"));
        QCOMPARE(app.window.pdf_dir1, std::optional<QString>(QStringLiteral("D:/books/导出图片")));
    }

    void chosen_folder_after_panel_switch_data()
    {
        QTest::addColumn<bool>("saved_pdf");
        QTest::newRow("pdf_path saved") << true;
        QTest::newRow("nothing saved") << false;
    }
    void chosen_folder_after_panel_switch()
    {
        QFETCH(bool, saved_pdf);
        App app;
        const QString scans = app.work.file(QStringLiteral("scans"));
        QVERIFY(QDir().mkpath(scans));
        if (saved_pdf)
            UI::write_data_dict(QStringLiteral("pdf_path"), QStringLiteral("D:/books/a.pdf"));
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.choose(scans);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QCOMPARE(app.window.line_edit2_1->text(), scans);
        QCOMPARE(app.window.pdf_dir1, std::optional<QString>(scans));

        go_to(app.window, QStringLiteral("格式转换"));
        go_to(app.window, QStringLiteral("图片拼接"));
        const QString expected = saved_pdf ? QStringLiteral("D:/books/导出图片") : scans;
        QCOMPARE(app.window.line_edit2_1->text(), expected);
        QCOMPARE(app.window.pdf_dir1, std::optional<QString>(expected));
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
        app.answers.choose(QString());
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QVERIFY(app.answers.idle());
        QCOMPARE(app.window.line_edit2_1->text(), scans);
        QCOMPARE(app.window.pdf_dir1, std::optional<QString>(scans));
    }

    void typed_folder_in_force()
    {
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 2);
        const QString typed = app.work.file(QStringLiteral("other/scans"));
        make_pages(typed, 3);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        retype(app.window.line_edit2_1, typed);
        QCOMPARE(app.window.pdf_dir1, std::optional<QString>(typed));

        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        QCOMPARE(app.answers.texts(), QStringList{kOneClickDone});
        QVERIFY(!QFileInfo::exists(app.work.file(QStringLiteral("一键长图"))));
        const QString out_dir = app.work.file(QStringLiteral("other/一键长图"));
        QCOMPARE(entries(out_dir), QStringList{QStringLiteral("page_0.png")});
        QCOMPARE(image_info(out_dir + QStringLiteral("/page_0.png")).height, 3 * 80);

        // The custom stitching dialogs read the same folder.
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        QTest::keyClick(app.window.dialog_line_edit1, Qt::Key_2);
        press(app.window.dialog1, QStringLiteral("开始单列拼接"));
        QVERIFY(app.window.my_dialog2_1);
        QCOMPARE(app.window.my_dialog2_1->png_dir, typed);
        QVERIFY(job_ended(app.window.my_dialog2_1));
        QCOMPARE(entries(app.work.file(QStringLiteral("other/单列长图"))).size(), 2);

        // An emptied field: no folder chosen.
        retype(app.window.line_edit2_1, QString());
        QCOMPARE(app.window.line_edit2_1->text(), QString());
        QVERIFY(!app.window.pdf_dir1);
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QCOMPARE(app.answers.texts().last(), kNoFolder);
        QCOMPARE(app.answers.boxes.size(), 2);
        QCOMPARE(app.answers.unexpected, 0);
    }

    // ---------------------------------------------------------------- one-click long image

    void one_click_stacks_every_page_data()
    {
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
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        QCOMPARE(app.window.pdf_dir1, std::optional<QString>(pages));

        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        const QString out_dir = app.work.file(QStringLiteral("一键长图"));
        for (int run = 0; run < 2; ++run) {
            app.answers.answer(ModalAnswerer::Enter);
            press(app.window.centralWidget(), QStringLiteral("一键长图"));
            QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
            QCOMPARE(app.answers.titles().last(), QStringLiteral("恭喜"));
            QCOMPARE(app.answers.texts().last(), kOneClickDone);
            QCOMPARE(entries(out_dir), QStringList{QStringLiteral("page_0.png")});
            const PixelSample image = image_info(out_dir + QStringLiteral("/page_0.png"));
            QCOMPARE(image.width, 60);
            QCOMPARE(image.height, 800);
        }
        QCOMPARE(app.answers.boxes.size(), 2);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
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
        make_image(photos + QStringLiteral("/IMG_0001.JPG"), 40, 30);
        make_image(photos + QStringLiteral("/Screenshot_2.PNG"), 40, 30);
        if (lying)
            write_bytes(photos + QStringLiteral("/IMG_0003.JPG"), "not a picture");
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.choose(photos);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        const QString out = app.work.file(QStringLiteral("一键长图"));
        if (lying) {
            QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("错误")});
            const QString text = app.answers.texts().value(0);
            QVERIFY2(text.contains(QStringLiteral("IMG_0003.JPG")) && text.contains(QStringLiteral("不是png或jpg图片")),
                     qPrintable(text));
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
        if (fails)
            write_bytes(pages + QStringLiteral("/page_4.png"), "not a picture");
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        QVERIFY(!QGuiApplication::overrideCursor());

        CursorAtBoxes cursor;
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QCOMPARE(app.answers.titles(), QStringList{fails ? QStringLiteral("错误") : QStringLiteral("恭喜")});
        QCOMPARE(cursor.shapes, QList<int>{-1});
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void one_click_refused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");  // the box's text, or a part of it
        QTest::newRow("no folder in force") << "none" << kNoFolder;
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
        if (setup != QLatin1String("none"))
            UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        if (setup == QLatin1String("output")) {
            app.answers.choose(folder);
            press(app.window.centralWidget(), QStringLiteral("自定义路径"));
            QCOMPARE(app.window.pdf_dir1, std::optional<QString>(folder));
        }
        const QStringList before = entries(folder);

        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        if (setup == QLatin1String("none") || setup == QLatin1String("notes"))
            QCOMPARE(app.answers.texts().first(), text);
        else
            QVERIFY2(app.answers.texts().first().contains(text), qPrintable(app.answers.texts().first()));
        if (setup == QLatin1String("output"))
            QCOMPARE(entries(folder), before);  // the pages are still there
        else
            QVERIFY(!QFileInfo::exists(app.work.file(QStringLiteral("一键长图"))));
    }

    // ---------------------------------------------------------------- whole-number fields

    void pasted_text_in_rows_field_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("decimal") << "2.0" << false;
        QTest::newRow("exponent") << "1e3" << false;
        QTest::newRow("inf") << "inf" << false;
        QTest::newRow("numeral character") << QStringLiteral("五") << false;
        QTest::newRow("fraction character") << QStringLiteral("½") << false;
        QTest::newRow("lone sign") << "-" << false;
        QTest::newRow("blank inside") << "1 2" << false;
        QTest::newRow("plus sign") << "+3" << true;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << true;
        QTest::newRow("equal to entry count") << "12" << true;
    }
    void pasted_text_in_rows_field()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 12);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        QLineEdit *rows = app.window.dialog_line_edit2;
        QTest::keyClick(rows, Qt::Key_2);
        QCOMPARE(app.window.dialog_line_edit2_value, std::optional<QString>(QStringLiteral("2")));

        app.answers.answer(ModalAnswerer::Enter);
        paste(rows, text);
        if (accepted) {
            QCOMPARE(app.answers.boxes.size(), 0);
            QCOMPARE(rows->text(), text);
            QCOMPARE(app.window.dialog_line_edit2_value, std::optional<QString>(text));
        } else {
            QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
            QCOMPARE(app.answers.texts(), QStringList{kNotWhole});
            QCOMPARE(rows->text(), QString());
            QCOMPARE(app.window.dialog_line_edit2_value, std::optional<QString>(QStringLiteral("2")));
        }
    }

    void typing_past_the_limit_data()
    {
        QTest::addColumn<int>("field");  // 1 count, 2 rows, 3 columns
        QTest::newRow("count") << 1;
        QTest::newRow("rows") << 2;
        QTest::newRow("columns") << 3;
    }
    void typing_past_the_limit()
    {
        QFETCH(int, field);
        App app;
        const QString pages = app.work.file(QStringLiteral("导出图片"));
        make_pages(pages, 11);
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/sub")));  // a sub-folder counts as an entry
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (field > 1)
            press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        QLineEdit *edit = dialog_field(app.window, field);
        std::optional<QString> &value = dialog_value(app.window, field);
        edit->clear();

        app.answers.answer(ModalAnswerer::Enter);
        QTest::keyClicks(edit, QStringLiteral("13"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QCOMPARE(app.answers.texts(),
                 QStringList{QStringLiteral("亲！最大不能超过图片数量，当前文件夹只有12张图片。")});
        QCOMPARE(edit->text(), QString());
        QCOMPARE(value, std::optional<QString>(QStringLiteral("1")));

        QTest::keyClicks(edit, QStringLiteral("12"));
        QCOMPARE(app.answers.boxes.size(), 1);
        QCOMPARE(value, std::optional<QString>(QStringLiteral("12")));
    }

    // Erasing a field to type a new number: no box, no value in force; the start asks for it.
    void emptied_field_clears_value_data()
    {
        QTest::addColumn<int>("field");  // 1 count, 2 rows, 3 columns, 4 gap
        QTest::newRow("count") << 1;
        QTest::newRow("rows") << 2;
        QTest::newRow("columns") << 3;
        QTest::newRow("gap") << 4;
    }
    void emptied_field_clears_value()
    {
        QFETCH(int, field);
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 6);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        UI::write_data_dict(QStringLiteral("dialog_line_edit1_value"), QStringLiteral("3"));
        UI::write_data_dict(QStringLiteral("dialog_line_edit2_value"), QStringLiteral("2"));
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (field > 1)
            press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        QLineEdit *edit = dialog_field(app.window, field);
        const std::optional<QString> &value = dialog_value(app.window, field);
        QVERIFY(value);  // saved, or the default of columns and gap
        QCOMPARE(edit->text().size(), 1);
        edit->setFocus();
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(app.answers.boxes.size(), 0);
        QVERIFY(!value);

        app.answers.answer(ModalAnswerer::Enter);
        press(field == 1 ? app.window.dialog1 : app.window.dialog2,
              field == 1 ? QStringLiteral("开始单列拼接") : QStringLiteral("开始矩阵拼接"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QCOMPARE(app.answers.texts().first(),
                 field == 1 ? QStringLiteral("亲！还没有输入<b>”拼接数量“</b>呢？最大不能超过图片总数<b>6</b>哦")
                            : QStringLiteral("亲！还有三个空没填全，没法开始"));
        QVERIFY(!app.window.my_dialog2_1);
        QVERIFY(!app.window.my_dialog2_2);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);

        // A new number typed into the emptied field is the one in force.
        QTest::keyClick(edit, Qt::Key_2);
        QCOMPARE(value, std::optional<QString>(QStringLiteral("2")));
    }

    // Enter in a field starts the job of the dialog it is in, never the mode switch.
    void enter_starts_the_dialogs_job_data()
    {
        QTest::addColumn<int>("field");  // 1 count, 2 rows, 3 columns, 4 gap
        QTest::newRow("count") << 1;
        QTest::newRow("rows") << 2;
        QTest::newRow("columns") << 3;
        QTest::newRow("gap") << 4;
    }
    void enter_starts_the_dialogs_job()
    {
        QFETCH(int, field);
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 4);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (field == 1) {
            QTest::keyClick(app.window.dialog_line_edit1, Qt::Key_2);
        } else {
            press(app.window.dialog1, QStringLiteral("矩阵拼接"));
            QTest::keyClick(app.window.dialog_line_edit2, Qt::Key_2);
        }
        QDialog *dialog = field == 1 ? app.window.dialog1.data() : app.window.dialog2.data();
        QLineEdit *edit = dialog_field(app.window, field);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::qWait(10);
        QCOMPARE(app.answers.boxes.size(), 0);
        QCOMPARE(visible_dialogs(app.window), QList<QDialog *>{dialog});
        if (field == 1) {
            QVERIFY(!app.window.dialog2);
            QVERIFY(app.window.my_dialog2_1);
            QCOMPARE(app.window.my_dialog2_1->png_num, 2LL);
            QVERIFY(job_ended(app.window.my_dialog2_1));
        } else {
            QVERIFY(!app.window.my_dialog2_1);
            QVERIFY(app.window.my_dialog2_2);
            QCOMPARE(app.window.my_dialog2_2->png_row, 2LL);
            QVERIFY(job_ended(app.window.my_dialog2_2));
        }
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
    }

    void gap_has_no_limit()
    {
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 3);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        app.window.dialog_line_edit4->clear();
        QTest::keyClicks(app.window.dialog_line_edit4, QStringLiteral("500"));
        QCOMPARE(app.answers.boxes.size(), 0);
        QCOMPARE(app.window.dialog_line_edit4_value, std::optional<QString>(QStringLiteral("500")));
    }

    void unlistable_folder_does_not_limit()
    {
        App app;
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));  // default folder does not exist
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        QTest::keyClicks(app.window.dialog_line_edit1, QStringLiteral("99"));
        QCOMPARE(app.answers.boxes.size(), 0);
        QCOMPARE(app.window.dialog_line_edit1_value, std::optional<QString>(QStringLiteral("99")));
    }

    // ---------------------------------------------------------------- single-column start

    void typed_count_starts_job_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("outputs");
        QTest::newRow("plus sign") << "+3" << 3 << 4;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << 12 << 1;
    }
    void typed_count_starts_job()
    {
        QFETCH(QString, count);
        QFETCH(int, number);
        QFETCH(int, outputs);
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 12);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        paste(app.window.dialog_line_edit1, count);
        press(app.window.dialog1, QStringLiteral("开始单列拼接"));

        QVERIFY(app.window.my_dialog2_1);
        QCOMPARE(app.window.my_dialog2_1->png_num, static_cast<long long>(number));
        QCOMPARE(UI::read_data_dict(QStringLiteral("dialog_line_edit1_value")), std::optional<QString>(count));
        QVERIFY(app.window.dialog1->isVisible());
        QCOMPARE(app.window.dialog_line_edit1->text(), count);
        QVERIFY(job_ended(app.window.my_dialog2_1));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        QCOMPARE(entries(app.work.file(QStringLiteral("单列长图"))).size(), outputs);
    }

    void count_in_force_across_mode_switch()
    {
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 10);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        QTest::keyClick(app.window.dialog_line_edit1, Qt::Key_4);
        press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        press(app.window.dialog2, QStringLiteral("单列拼接"));
        QCOMPARE(app.window.dialog_line_edit1->text(), QString());

        press(app.window.dialog1, QStringLiteral("开始单列拼接"));
        QCOMPARE(app.answers.boxes.size(), 0);
        QVERIFY(app.window.my_dialog2_1);
        QCOMPARE(app.window.my_dialog2_1->png_num, 4LL);
        QCOMPARE(app.window.my_dialog2_1->out_dir, app.work.file(QStringLiteral("单列长图")));
        QCOMPARE(UI::read_data_dict(QStringLiteral("dialog_line_edit1_value")),
                 std::optional<QString>(QStringLiteral("4")));
        QVERIFY(job_ended(app.window.my_dialog2_1));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        const QString out_dir = app.work.file(QStringLiteral("单列长图"));
        QCOMPARE(entries(out_dir), (QStringList{"page_0.png", "page_1.png", "page_2.png"}));
        QCOMPARE(image_info(out_dir + QStringLiteral("/page_2.png")).height, 2 * 80);
    }

    void single_column_without_count()
    {
        App app;
        const QString pages = app.work.file(QStringLiteral("导出图片"));
        make_pages(pages, 14);
        write_bytes(pages + QStringLiteral("/notes.txt"), "notes");
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.dialog1, QStringLiteral("开始单列拼接"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QCOMPARE(app.answers.texts(),
                 QStringList{QStringLiteral("亲！还没有输入<b>”拼接数量“</b>呢？最大不能超过图片总数<b>15</b>哦")});
        QVERIFY(!app.window.my_dialog2_1);
        QVERIFY(!app.window.progress);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
    }

    // ---------------------------------------------------------------- matrix dialog and start

    void dialog_prefill_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QStringList>("shown");  // count, rows, columns, gap
        QTest::newRow("empty store") << QByteArray("{}") << QStringList{"", "", "1", "0"};
        QTest::newRow("saved values")
            << QByteArray("{\"dialog_line_edit1_value\": \"5\", \"dialog_line_edit2_value\": \"+2\", "
                          "\"dialog_line_edit3_value\": \"3\", \"dialog_line_edit4_value\": \"10\"}")
            << QStringList{"5", "+2", "3", "10"};
        QTest::newRow("saved values not whole numbers")
            << QByteArray("{\"dialog_line_edit1_value\": \"x\", \"dialog_line_edit2_value\": \"2.5\", "
                          "\"dialog_line_edit3_value\": \"\", \"dialog_line_edit4_value\": \"1e2\"}")
            << QStringList{"", "", "1", "0"};
    }
    void dialog_prefill()
    {
        QFETCH(QByteArray, store);
        QFETCH(QStringList, shown);
        App app;
        write_bytes(app.work.file(QStringLiteral("data.json")), store);
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        QCOMPARE(app.window.dialog_line_edit1->text(), shown[0]);
        press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        QCOMPARE(app.window.dialog_line_edit2->text(), shown[1]);
        QCOMPARE(app.window.dialog_line_edit3->text(), shown[2]);
        QCOMPARE(app.window.dialog_line_edit4->text(), shown[3]);

        auto in_force = [](const QString &text) {
            return text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text);
        };
        QCOMPARE(app.window.dialog_line_edit1_value, in_force(shown[0]));
        QCOMPARE(app.window.dialog_line_edit2_value, in_force(shown[1]));
        QCOMPARE(app.window.dialog_line_edit3_value, in_force(shown[2]));
        QCOMPARE(app.window.dialog_line_edit4_value, in_force(shown[3]));
        QCOMPARE(app.answers.boxes.size(), 0);
    }

    void matrix_start_without_rows()
    {
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 4);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.dialog2, QStringLiteral("开始矩阵拼接"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QCOMPARE(app.answers.texts(), QStringList{QStringLiteral("亲！还有三个空没填全，没法开始")});
        QVERIFY(!app.window.my_dialog2_2);
        QVERIFY(!app.window.progress);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
    }

    void matrix_over_capacity_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<int>("reply");  // ModalAnswerer::Answer, when asked
        QTest::addColumn<bool>("starts");
        QTest::newRow("3x3 below the entry count") << "3" << "3" << false << 0 << true;
        QTest::newRow("2x5 equal to the entry count") << "2" << "5" << false << 0 << true;
        QTest::newRow("3x4 Yes") << "3" << "4" << true << int(ModalAnswerer::Yes) << true;
        QTest::newRow("3x4 Enter") << "3" << "4" << true << int(ModalAnswerer::Enter) << true;
        QTest::newRow("3x4 No") << "3" << "4" << true << int(ModalAnswerer::No) << false;
        QTest::newRow("3x4 Escape") << "3" << "4" << true << int(ModalAnswerer::Escape) << false;
        QTest::newRow("3x4 closed") << "3" << "4" << true << int(ModalAnswerer::Close) << false;
    }
    void matrix_over_capacity()
    {
        QFETCH(QString, rows);
        QFETCH(QString, columns);
        QFETCH(bool, asks);
        QFETCH(int, reply);
        QFETCH(bool, starts);
        App app;
        // 7 PNG pages, 2 JPEG images and a sub-folder: ten entries.
        const QString pages = app.work.file(QStringLiteral("pages"));
        make_pages(pages, 7);
        make_image(pages + QStringLiteral("/page_7.jpg"), 60, 80);
        make_image(pages + QStringLiteral("/page_8.jpg"), 60, 80);
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/page_9_dir")));
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.choose(pages);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QCOMPARE(app.window.pdf_dir1, std::optional<QString>(pages));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        app.window.dialog_line_edit3->clear();
        QTest::keyClicks(app.window.dialog_line_edit2, rows);
        QTest::keyClicks(app.window.dialog_line_edit3, columns);
        QCOMPARE(app.answers.boxes.size(), 0);
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        QCOMPARE(store, QByteArray("{}"));

        if (asks)
            app.answers.answer(ModalAnswerer::Answer(reply));
        press(app.window.dialog2, QStringLiteral("开始矩阵拼接"));
        QCOMPARE(app.answers.texts(), asks ? QStringList{kOverCapacity} : QStringList());
        if (asks)
            QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QVERIFY(app.window.dialog2->isVisible());
        QCOMPARE(app.window.dialog_line_edit2->text(), rows);
        if (!starts) {
            QVERIFY(!app.window.my_dialog2_2);
            QVERIFY(!app.window.progress);
            QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
            return;
        }
        QVERIFY(app.window.my_dialog2_2);
        QCOMPARE(app.window.my_dialog2_2->png_row, rows.toLongLong());
        QCOMPARE(app.window.my_dialog2_2->png_column, columns.toLongLong());
        QCOMPARE(app.window.my_dialog2_2->png_interval, 0LL);
        QCOMPARE(app.window.my_dialog2_2->png_dir, pages);
        QCOMPARE(app.window.my_dialog2_2->out_dir, app.work.file(QStringLiteral("矩阵长图")));
        QVERIFY(app.window.progress);
        // Stored before the job ran, in this order.
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))),
                 QByteArray("{\"dialog_line_edit2_value\": \"") + rows.toUtf8()
                     + "\", \"dialog_line_edit3_value\": \"" + columns.toUtf8()
                     + "\", \"dialog_line_edit4_value\": \"0\"}");
        QVERIFY(job_ended(app.window.my_dialog2_2));
    }

    void matrix_job_output()
    {
        App app;
        const QString pages = app.work.file(QStringLiteral("pages"));
        make_pages(pages, 7);
        make_image(pages + QStringLiteral("/page_7.jpg"), 60, 80);
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/page_9_dir")));
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.choose(pages);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QCOMPARE(app.window.pdf_dir1, std::optional<QString>(pages));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        QTest::keyClick(app.window.dialog_line_edit2, Qt::Key_3);
        app.window.dialog_line_edit3->clear();
        QTest::keyClick(app.window.dialog_line_edit3, Qt::Key_3);
        app.window.dialog_line_edit4->clear();
        QTest::keyClicks(app.window.dialog_line_edit4, QStringLiteral("10"));
        press(app.window.dialog2, QStringLiteral("开始矩阵拼接"));
        QCOMPARE(app.answers.boxes.size(), 0);
        QVERIFY(job_ended(app.window.my_dialog2_2));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        const QString out_dir = app.work.file(QStringLiteral("矩阵长图"));
        QCOMPARE(entries(out_dir), QStringList{QStringLiteral("page_0.png")});
        const PixelSample grid = image_info(out_dir + QStringLiteral("/page_0.png"));
        QCOMPARE(grid.width, 3 * 60 + 2 * 10);
        QCOMPARE(grid.height, 3 * 80 + 2 * 10);
    }

    void impossible_numbers_refused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("says");
        const QString huge = QStringLiteral("99999999999999999999");
        QTest::newRow("count 0") << "dialog_line_edit1_value" << "0" << QStringLiteral("拼接数量");
        QTest::newRow("count -4") << "dialog_line_edit1_value" << "-4" << QStringLiteral("拼接数量");
        QTest::newRow("count too large") << "dialog_line_edit1_value" << huge << QStringLiteral("太大");
        QTest::newRow("rows 0") << "dialog_line_edit2_value" << "0" << QStringLiteral("拼接行数");
        QTest::newRow("rows too large") << "dialog_line_edit2_value" << huge << QStringLiteral("太大");
        QTest::newRow("columns -1") << "dialog_line_edit3_value" << "-1" << QStringLiteral("拼接列数");
        QTest::newRow("gap -5") << "dialog_line_edit4_value" << "-5" << QStringLiteral("拼接间隙");
        QTest::newRow("gap too large") << "dialog_line_edit4_value" << huge << QStringLiteral("太大");
    }
    void impossible_numbers_refused()
    {
        QFETCH(QString, key);
        QFETCH(QString, saved);
        QFETCH(QString, says);
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 4);
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        const bool single = key == QLatin1String("dialog_line_edit1_value");
        if (!single)
            UI::write_data_dict(QStringLiteral("dialog_line_edit2_value"), QStringLiteral("1"));
        UI::write_data_dict(key, saved);
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (!single)
            press(app.window.dialog1, QStringLiteral("矩阵拼接"));

        app.answers.answer(ModalAnswerer::Enter);
        press(single ? app.window.dialog1 : app.window.dialog2,
              single ? QStringLiteral("开始单列拼接") : QStringLiteral("开始矩阵拼接"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QVERIFY2(app.answers.texts().first().contains(says), qPrintable(app.answers.texts().first()));
        QVERIFY(!app.window.my_dialog2_1);
        QVERIFY(!app.window.my_dialog2_2);
        QVERIFY(!app.window.progress);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
        QVERIFY(!QFileInfo::exists(app.work.file(single ? QStringLiteral("单列长图") : QStringLiteral("矩阵长图"))));
    }

    void start_refusals_data()
    {
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        for (bool matrix : {false, true}) {
            const char *mode = matrix ? "matrix" : "single";
            QTest::addRow("%s, no folder", mode) << matrix << "none" << kNoFolder;
            QTest::addRow("%s, no image", mode) << matrix << "notes" << kNoImage;
            QTest::addRow("%s, output folder", mode) << matrix << "output"
                                                     << (matrix ? QStringLiteral("矩阵长图") : QStringLiteral("单列长图"));
        }
    }
    void start_refusals()
    {
        QFETCH(bool, matrix);
        QFETCH(QString, setup);
        QFETCH(QString, text);
        App app;
        UI::write_data_dict(QStringLiteral("dialog_line_edit1_value"), QStringLiteral("2"));
        UI::write_data_dict(QStringLiteral("dialog_line_edit2_value"), QStringLiteral("2"));
        const QString folder = app.work.file(setup == QLatin1String("output") ? text : QStringLiteral("pages"));
        if (setup == QLatin1String("notes")) {
            QVERIFY(QDir().mkpath(folder));
            write_bytes(folder + QStringLiteral("/notes.txt"), "notes");
        } else if (setup == QLatin1String("output")) {
            make_pages(folder, 3);
        }
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        if (setup != QLatin1String("none")) {
            app.answers.choose(folder);
            press(app.window.centralWidget(), QStringLiteral("自定义路径"));
            QCOMPARE(app.window.pdf_dir1, std::optional<QString>(folder));
        }
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (matrix)
            press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        app.answers.answer(ModalAnswerer::Enter);
        press(matrix ? app.window.dialog2 : app.window.dialog1,
              matrix ? QStringLiteral("开始矩阵拼接") : QStringLiteral("开始单列拼接"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QVERIFY2(app.answers.texts().first().contains(text), qPrintable(app.answers.texts().first()));
        QVERIFY(!app.window.my_dialog2_1);
        QVERIFY(!app.window.my_dialog2_2);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
        if (setup == QLatin1String("output"))
            QCOMPARE(entries(folder).size(), 3);
    }

    // ---------------------------------------------------------------- dialog windows

    void one_dialog_at_a_time()
    {
        App app;
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        QPointer<QDialog> first = app.window.dialog1;
        QVERIFY(first->isVisible());
        QVERIFY(!first->isModal());

        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        QTest::qWait(10);
        QVERIFY(app.window.dialog1 != first);
        QVERIFY(!first || !first->isVisible());
        QCOMPARE(visible_dialogs(app.window), QList<QDialog *>{app.window.dialog1.data()});

        press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        QTest::qWait(10);
        QCOMPARE(visible_dialogs(app.window), QList<QDialog *>{app.window.dialog2.data()});

        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));  // while the matrix dialog is open
        QTest::qWait(10);
        QCOMPARE(visible_dialogs(app.window), QList<QDialog *>{app.window.dialog1.data()});

        go_to(app.window, QStringLiteral("图片压缩"));  // a panel switch leaves it open
        QCOMPARE(visible_dialogs(app.window), QList<QDialog *>{app.window.dialog1.data()});
    }

    void dialog_windows_data()
    {
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<QString>("title");
        QTest::newRow("single column") << false << QStringLiteral("自定义拼接");
        QTest::newRow("matrix") << true << QStringLiteral("矩阵拼接");
    }
    void dialog_windows()
    {
        QFETCH(bool, matrix);
        QFETCH(QString, title);
        App app;
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (matrix)
            press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        QDialog *dialog = matrix ? app.window.dialog2.data() : app.window.dialog1.data();
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->parentWidget(), &app.window);
        QCOMPARE(dialog->size(), QSize(340, 150));
        QCOMPARE(dialog->minimumSize(), QSize(340, 150));
        QCOMPARE(dialog->maximumSize(), QSize(340, 150));
        QCOMPARE(dialog->font().pointSize(), 8);
        QVERIFY(!dialog->windowIcon().isNull());
    }

    void dialog_layout_data()
    {
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<QString>("widget");  // caption, or the handle of a field or start button
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("centred");
        QTest::newRow("single: marker") << false << "单列拼接" << "QLabel" << QRect(40, 10, 70, 29) << true;
        QTest::newRow("single: switch") << false << "矩阵拼接" << "QPushButton" << QRect(40, 70, 70, 29) << false;
        QTest::newRow("single: caption") << false << "拼接数量" << "QLabel" << QRect(150, 20, 51, 20) << false;
        QTest::newRow("single: count") << false << "dialog_line_edit1" << "QLineEdit" << QRect(210, 20, 30, 20) << false;
        QTest::newRow("single: start") << false << "dialog_push_button1" << "QPushButton" << QRect(150, 60, 93, 25) << false;
        QTest::newRow("matrix: switch") << true << "单列拼接" << "QPushButton" << QRect(40, 10, 70, 29) << false;
        QTest::newRow("matrix: marker") << true << "矩阵拼接" << "QLabel" << QRect(40, 70, 70, 29) << true;
        QTest::newRow("matrix: rows caption") << true << "拼接行数" << "QLabel" << QRect(160, 20, 51, 20) << false;
        QTest::newRow("matrix: columns caption") << true << "拼接列数" << "QLabel" << QRect(160, 45, 51, 20) << false;
        QTest::newRow("matrix: gap caption") << true << "拼接间隙" << "QLabel" << QRect(160, 70, 51, 20) << false;
        QTest::newRow("matrix: rows unit") << true << "行" << "QLabel" << QRect(260, 20, 41, 20) << false;
        QTest::newRow("matrix: columns unit") << true << "列" << "QLabel" << QRect(260, 50, 41, 20) << false;
        QTest::newRow("matrix: gap unit") << true << "px" << "QLabel" << QRect(260, 70, 41, 20) << false;
        QTest::newRow("matrix: rows") << true << "dialog_line_edit2" << "QLineEdit" << QRect(220, 20, 30, 20) << false;
        QTest::newRow("matrix: columns") << true << "dialog_line_edit3" << "QLineEdit" << QRect(220, 45, 30, 20) << false;
        QTest::newRow("matrix: gap") << true << "dialog_line_edit4" << "QLineEdit" << QRect(220, 70, 30, 20) << false;
        QTest::newRow("matrix: start") << true << "dialog_push_button2" << "QPushButton" << QRect(160, 100, 93, 25) << false;
    }
    void dialog_layout()
    {
        QFETCH(bool, matrix);
        QFETCH(QString, widget);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(bool, centred);
        App app;
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (matrix)
            press(app.window.dialog1, QStringLiteral("矩阵拼接"));
        QDialog *dialog = matrix ? app.window.dialog2.data() : app.window.dialog1.data();
        const std::map<QString, QWidget *> handles = {
            {"dialog_line_edit1", app.window.dialog_line_edit1}, {"dialog_line_edit2", app.window.dialog_line_edit2},
            {"dialog_line_edit3", app.window.dialog_line_edit3}, {"dialog_line_edit4", app.window.dialog_line_edit4},
            {"dialog_push_button1", app.window.dialog_push_button1},
            {"dialog_push_button2", app.window.dialog_push_button2}};
        QWidget *found = nullptr;
        if (handles.count(widget)) {
            found = handles.at(widget);
        } else if (kind == QLatin1String("QLabel")) {
            found = child_with_text<QLabel>(dialog, widget);
        } else {
            found = child_with_text<QPushButton>(dialog, widget);
        }
        QVERIFY2(found, qPrintable(widget));
        QCOMPARE(found->parentWidget(), dialog);
        QCOMPARE(QString::fromLatin1(found->metaObject()->className()), kind);
        QCOMPARE(found->geometry(), geometry);
        QCOMPARE(found->font().pointSize(), 8);
        if (auto *label = qobject_cast<QLabel *>(found))
            QCOMPARE(label->alignment() == Qt::AlignCenter, centred);
        if (widget == QLatin1String("dialog_push_button1"))
            QCOMPARE(app.window.dialog_push_button1->text(), QStringLiteral("开始单列拼接"));
        if (widget == QLatin1String("dialog_push_button2"))
            QCOMPARE(app.window.dialog_push_button2->text(), QStringLiteral("开始矩阵拼接"));
    }
};

QTEST_MAIN(StitchPanelTest)
#include "test_stitch_panel.moc"
