// The custom stitching dialogs' number fields: what they accept, their limits,
// Enter, and the single-column start, driven through their widgets.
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
QLineEdit *dialog_field(MainWindow &window, int field)
{
    // The order here must match in_force in dialog_value: field 3 is columns_field in this list
    // and grid_columns in that one. The number has to be 1 to 4, as field - 1 indexes the array
    // with no check.
    const char *const names[] = {"count_field", "rows_field", "columns_field", "gap_field"};
    return in_stitch_dialog<QLineEdit>(window, names[field - 1]);
}

// Gives a reference, not a copy. Tests take it once and compare it again after later edits, so it
// has to follow the window's current value; the window must outlive it.
const std::optional<QString> &dialog_value(const MainWindow &window, int field)
{
    const WindowValues &values = window.values();
    const std::optional<QString> *in_force[] = {&values.column_count, &values.grid_rows, &values.grid_columns,
                                                &values.grid_gap};
    return *in_force[field - 1];
}

const QString kNotWhole = QStringLiteral("亲！只能输入整数");

// The text as if pasted: one edit carrying the whole text.
void paste(QLineEdit *field, const QString &text)
{
    // QLineEdit emits textChanged for setText but not textEdited, which is kept for edits by the
    // user, so that signal is sent by hand. Handlers then see one edit with the whole text, where
    // keyClicks would give them one edit per character.
    field->setText(text);
    Q_EMIT field->textEdited(text);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Every test and every row builds its own App, so pages and the
// saved PDF path are set up again each time.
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
        // This character and ½ below have a numeric meaning in Unicode but are not decimal digits,
        // so they are refused. The full-width １２ further down are decimal digits and pass.
        QTest::newRow("numeral character") << QStringLiteral("五") << false;
        QTest::newRow("fraction character") << QStringLiteral("½") << false;
        QTest::newRow("lone sign") << "-" << false;
        QTest::newRow("blank inside") << "1 2" << false;
        QTest::newRow("plus sign") << "+3" << true;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << true;
        // The folder gets 12 pages, so 12 sits exactly on the limit: the limit itself is still
        // allowed.
        QTest::newRow("equal to entry count") << "12" << true;
    }
    void pasted_text_in_rows_field()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 12);
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        QLineEdit *rows = in_stitch_dialog<QLineEdit>(app.window, "rows_field");
        // Puts 2 in force first, so that a refused paste has an earlier value to leave untouched.
        QTest::keyClick(rows, Qt::Key_2);
        QCOMPARE(app.window.values().grid_rows, std::optional<QString>(QStringLiteral("2")));

        // The answer is lined up before the edit because the warning opens while the edit is being
        // handled, before paste returns. Accepted texts must leave it unused, hence the check for
        // zero boxes.
        app.answers.answer(ModalAnswerer::Enter);
        paste(rows, text);
        if (accepted) {
            QCOMPARE(app.answers.boxes.size(), 0);
            QCOMPARE(rows->text(), text);
            // The value in force is the text as entered, not a tidied number: "+3" stays "+3" and
            // full-width digits are not turned into ASCII ones.
            QCOMPARE(app.window.values().grid_rows, std::optional<QString>(text));
        } else {
            QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
            QCOMPARE(app.answers.texts(), QStringList{kNotWhole});
            QCOMPARE(rows->text(), QString());
            // A refusal empties the field but not the value behind it, so the two differ on
            // purpose here: the field shows nothing while 2 stays in force.
            QCOMPARE(app.window.values().grid_rows, std::optional<QString>(QStringLiteral("2")));
        }
    }

    void typing_past_the_limit_data()
    {
        // The numbers are those dialog_field takes. Field 4 is left out because the gap has no
        // upper limit, which gap_has_no_limit covers.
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
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        // The custom dialog opens in single-column mode, so only fields 2 and up need the switch
        // to the grid. The lookup has to follow the switch, as the grid dialog is not there before
        // it.
        if (field > 1)
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        QLineEdit *edit = dialog_field(app.window, field);
        const std::optional<QString> &value = dialog_value(app.window, field);
        // The columns field opens with a default, and digits typed after it would make another
        // number than the one meant.
        edit->clear();

        app.answers.answer(ModalAnswerer::Enter);
        // Each key is an edit of its own. "1" is within the limit and comes into force; "13" is
        // above the 12 entries (11 pages and one sub-folder), so the second key brings the box,
        // empties the field and leaves 1 in force.
        QTest::keyClicks(edit, QStringLiteral("13"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QCOMPARE(app.answers.texts(),
                 QStringList{QStringLiteral("亲！最大不能超过图片数量，当前文件夹只有12张图片。")});
        QCOMPARE(edit->text(), QString());
        QCOMPARE(value, std::optional<QString>(QStringLiteral("1")));

        // Typing works straight on from the emptied field: "1" and then "12" both pass. The count
        // of boxes stays at 1, which is the earlier warning.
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
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        // Count and rows have no default, so they get saved values before the dialog opens;
        // columns and gap bring their own. This way all four fields start filled.
        QVERIFY(settings_write(QStringLiteral("dialog_line_edit1_value"), QStringLiteral("3"), QStringLiteral("./data.json")));
        QVERIFY(settings_write(QStringLiteral("dialog_line_edit2_value"), QStringLiteral("2"), QStringLiteral("./data.json")));
        // Taken after the last write of the setup and compared again after the refused start, to
        // show that such a start saves nothing.
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (field > 1)
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        QLineEdit *edit = dialog_field(app.window, field);
        const std::optional<QString> &value = dialog_value(app.window, field);
        QVERIFY(value);  // saved, or the default of columns and gap
        // One Backspace removes one character, so the test depends on a single-digit start value.
        QCOMPARE(edit->text().size(), 1);
        edit->setFocus();
        // Moves the cursor behind the digit without selecting it. With the cursor in front of the
        // digit, Backspace would delete nothing.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(app.answers.boxes.size(), 0);
        // The optional itself must be empty; one holding an empty string would still count as a
        // value and fail this check.
        QVERIFY(!value);

        app.answers.answer(ModalAnswerer::Enter);
        press(field == 1 ? stitch_dialog(app.window) : stitch_dialog(app.window),
              field == 1 ? QStringLiteral("开始单列拼接") : QStringLiteral("开始矩阵拼接"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        // The single-column text names the limit, here the 6 pages. The grid text is the same
        // whichever of rows, columns and gap is empty.
        QCOMPARE(app.answers.texts().first(),
                 field == 1 ? QStringLiteral("亲！还没有输入<b>“拼接数量”</b>呢？最大不能超过图片总数<b>6</b>哦")
                            : QStringLiteral("亲！还有三个空没填全，没法开始"));
        QVERIFY(!job_of<GenLongPng>(app.window, JobKind::Column));
        QVERIFY(!job_of<GenLongPng2>(app.window, JobKind::Grid));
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
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        // Only count or rows has to be typed: columns and gap already hold defaults, so the grid
        // can start once rows is filled.
        if (field == 1) {
            QTest::keyClick(in_stitch_dialog<QLineEdit>(app.window, "count_field"), Qt::Key_2);
        } else {
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
            QTest::keyClick(in_stitch_dialog<QLineEdit>(app.window, "rows_field"), Qt::Key_2);
        }
        QDialog *dialog = field == 1 ? stitch_dialog(app.window) : stitch_dialog(app.window);
        QLineEdit *edit = dialog_field(app.window, field);
        edit->setFocus();
        // In a QDialog, Return in a line edit can press the default button or an auto-default one,
        // so the mode switch could be what it triggers. That is the case this key press rules out.
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.boxes.size(), 0);
        // The dialog noted before the key press must still be the one on show, and alone, which
        // fails if Enter changed the mode or closed it.
        QCOMPARE(visible_dialogs(app.window), QList<QDialog *>{dialog});
        if (field == 1) {
            QCOMPARE(app.window.findChildren<StitchDialog *>().size(), 1);  // the grid dialog never came
            QVERIFY(job_of<GenLongPng>(app.window, JobKind::Column));
            // The LL suffix makes the literal a long long like png_num; QCOMPARE needs both sides
            // to have the same type.
            QCOMPARE(job_of<GenLongPng>(app.window, JobKind::Column)->png_num, 2LL);
        } else {
            QVERIFY(!job_of<GenLongPng>(app.window, JobKind::Column));
            QVERIFY(job_of<GenLongPng2>(app.window, JobKind::Grid));
            // This is the 2 typed into rows, also when Enter is pressed in columns or gap.
            QCOMPARE(job_of<GenLongPng2>(app.window, JobKind::Grid)->png_row, 2LL);
        }
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
    }

    void gap_has_no_limit()
    {
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 3);
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        // Removes the default gap, so that the text becomes exactly 500. With only 3 pages in the
        // folder, a limit by entry count would have refused it.
        in_stitch_dialog<QLineEdit>(app.window, "gap_field")->clear();
        QTest::keyClicks(in_stitch_dialog<QLineEdit>(app.window, "gap_field"), QStringLiteral("500"));
        QCOMPARE(app.answers.boxes.size(), 0);
        QCOMPARE(app.window.values().grid_gap, std::optional<QString>(QStringLiteral("500")));
    }

    void unlistable_folder_does_not_limit()
    {
        App app;
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));  // default folder does not exist
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        // No pages are made here, so there is no entry count to compare with. 99 must pass without
        // a box rather than be measured against zero.
        QTest::keyClicks(in_stitch_dialog<QLineEdit>(app.window, "count_field"), QStringLiteral("99"));
        QCOMPARE(app.answers.boxes.size(), 0);
        QCOMPARE(app.window.values().column_count, std::optional<QString>(QStringLiteral("99")));
    }

    // ---------------------------------------------------------------- single-column start

    void typed_count_starts_job_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("outputs");
        // Twelve pages are made for each row: at 3 an output they give 4 files, and at 12 an
        // output a single one.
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
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        // Sent as one edit, so the plus sign is never in the field on its own.
        paste(in_stitch_dialog<QLineEdit>(app.window, "count_field"), count);
        press(stitch_dialog(app.window), QStringLiteral("开始单列拼接"));
        QVERIFY(jobs_settled(app.window));

        QVERIFY(job_of<GenLongPng>(app.window, JobKind::Column));
        QCOMPARE(job_of<GenLongPng>(app.window, JobKind::Column)->png_num, static_cast<long long>(number));
        // The job gets the parsed number, while the store keeps the text as entered: "+3" is saved
        // as "+3" although png_num is 3.
        QCOMPARE(SavedValues::read().column_count, std::optional<QString>(count));
        QVERIFY(stitch_dialog(app.window)->isVisible());
        QCOMPARE(in_stitch_dialog<QLineEdit>(app.window, "count_field")->text(), count);
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        QCOMPARE(entries(app.work.file(QStringLiteral("单列长图"))).size(), outputs);
    }

    void count_in_force_across_mode_switch()
    {
        App app;
        make_pages(app.work.file(QStringLiteral("导出图片")), 10);
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        QTest::keyClick(in_stitch_dialog<QLineEdit>(app.window, "count_field"), Qt::Key_4);
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        press(stitch_dialog(app.window), QStringLiteral("单列拼接"));
        // Coming back to the single-column mode shows an empty field although 4 is still in force.
        // The start below must therefore go by the value and not by the text on show.
        QCOMPARE(in_stitch_dialog<QLineEdit>(app.window, "count_field")->text(), QString());

        press(stitch_dialog(app.window), QStringLiteral("开始单列拼接"));

        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.boxes.size(), 0);
        QVERIFY(job_of<GenLongPng>(app.window, JobKind::Column));
        QCOMPARE(job_of<GenLongPng>(app.window, JobKind::Column)->png_num, 4LL);
        QCOMPARE(job_of<GenLongPng>(app.window, JobKind::Column)->out_dir, app.work.file(QStringLiteral("单列长图")));
        QCOMPARE(SavedValues::read().column_count,
                 std::optional<QString>(QStringLiteral("4")));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        const QString out_dir = app.work.file(QStringLiteral("单列长图"));
        // Ten pages at 4 an output make groups of 4, 4 and 2, hence three files. The last one
        // holds two pages of 80 pixels each, so it is 160 high.
        QCOMPARE(entries(out_dir), (QStringList{"page_0.png", "page_1.png", "page_2.png"}));
        QCOMPARE(image_info(out_dir + QStringLiteral("/page_2.png")).height, 2 * 80);
    }

    void single_column_without_count()
    {
        App app;
        const QString pages = app.work.file(QStringLiteral("导出图片"));
        make_pages(pages, 14);
        // The limit counts entries and not images: 14 pages and this text file give the 15 in the
        // message.
        write_bytes(pages + QStringLiteral("/notes.txt"), "notes");
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        app.answers.answer(ModalAnswerer::Enter);
        press(stitch_dialog(app.window), QStringLiteral("开始单列拼接"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QCOMPARE(app.answers.texts(),
                 QStringList{QStringLiteral("亲！还没有输入<b>“拼接数量”</b>呢？最大不能超过图片总数<b>15</b>哦")});
        QVERIFY(!job_of<GenLongPng>(app.window, JobKind::Column));
        // The start is refused before a job or its progress dialog exists, and the store below is
        // unchanged too.
        QVERIFY(!app.window.jobs().progress_dialog());
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
    }
};

// The Q_OBJECT class sits in a .cpp file, so the moc output has to be included here, after the
// class it refers to.
QTEST_MAIN(StitchFieldsTest)
#include "test_stitch_fields.moc"
