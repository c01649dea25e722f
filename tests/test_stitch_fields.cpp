// The custom stitching dialogs' number fields: what they accept, their limits,
// Enter, and the single-column start, driven through their widgets.
#include "main.h"
#include "settings.h"
#include "stitch_panel_support.h"
#include "support_gui.h"
#include "tool.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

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

const QString kNotWhole = QStringLiteral("亲！只能输入整数");

// The text as if pasted: one edit carrying the whole text.
void paste(QLineEdit *field, const QString &text)
{
    field->setText(text);
    Q_EMIT field->textEdited(text);
}

}  // namespace

class StitchFieldsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
                 field == 1 ? QStringLiteral("亲！还没有输入<b>“拼接数量”</b>呢？最大不能超过图片总数<b>6</b>哦")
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
                 QStringList{QStringLiteral("亲！还没有输入<b>“拼接数量”</b>呢？最大不能超过图片总数<b>15</b>哦")});
        QVERIFY(!app.window.my_dialog2_1);
        QVERIFY(!app.window.progress);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
    }
};

QTEST_MAIN(StitchFieldsTest)
#include "test_stitch_fields.moc"
