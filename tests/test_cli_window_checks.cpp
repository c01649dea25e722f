// The start checks the command line shares with the window: one table for
// the window, the check function and the real command line program.
#include "cli_support.h"
#include "job_checks.h"
#include "output_names.h"
#include "saved_values.h"
#include "support_gui.h"
#include "tool.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>
#include <climits>

namespace {

// A page folder of four entries (three pages and a stray file), as the
// window counts them.
QString four_entries(App &app)
{
    // Both output folders looked for in counts_above_entries_as_in_window are siblings of this one
    // under doc/, and so is the doc/a.pdf that open_stitch_dialog saves.
    const QString folder = app.work.file(QStringLiteral("doc/导出图片"));
    make_pages(folder, 3);
    // The stray file is what raises the count from 3 to 4. The limit 4 passed to the check
    // functions and the 4 in the refusal texts both rest on it, so adding or dropping a file here
    // breaks those rows.
    write_bytes(folder + QStringLiteral("/Thumbs.db"), "x");
    return folder;
}

// The text as if pasted into a field: one edit carrying the whole text.
void paste(QLineEdit *field, const QString &text)
{
    QVERIFY(field);
    // QLineEdit::setText emits textChanged but not textEdited, so the signal is sent by hand for
    // slots that react to typing. On a null field QVERIFY leaves just this helper: the failure is
    // recorded, yet the calling test runs on.
    field->setText(text);
    Q_EMIT field->textEdited(text);
}

// The custom stitching dialog of the folder of four_entries, opened on the
// stitching panel with saved numbers (the stored values a dialog starts from).
void open_stitch_dialog(App &app, bool grid, SavedValues saved = {})
{
    // The struct is taken by value, so the caller's numbers stay as they were. No folder is chosen
    // here. The callers still expect stitch_folder to be the folder of four_entries, which the
    // window has to find from this pdf path.
    saved.pdf_path = app.work.file(QStringLiteral("doc/a.pdf"));
    // The values must be stored before the dialog is opened, because it reads them as it starts.
    remember(saved);
    go_to(app.window, QStringLiteral("图片拼接"));
    press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
    // Without this press the dialog stays on the single-column panel, where the column rows find
    // their start button.
    if (grid)
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
}

}  // namespace

// Every test builds its own App and working directory per row, so no row sees another's files or
// saved values. The functions ending in _data supply the rows that QFETCH reads by column name. An
// empty refusal means the input must be accepted.
class CliWindowChecksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One table for the window's one-click start, the check function and the command line.
    void folder_check_as_in_window_data()
    {
        QTest::addColumn<QString>("folder");  // under the working directory; "-": none chosen
        QTest::addColumn<QString>("refusal");
        QTest::newRow("none chosen") << "-" << "亲！你还没有选择图片所在文件夹";
        // The %1 stands for the working directory, which does not exist yet when the rows are
        // built; the test fills it in once App is there.
        QTest::newRow("missing") << "gone" << "文件夹“%1/gone”不存在或无法打开";
        QTest::newRow("no image") << "text"
                                  << "你当前路径下没有任何png或者jpg图片（只认文件名以 .png、.jpg 或 .jpeg 结尾的图片，"
                                     "大小写均可；已跳过“notes.txt”）";
        // With several skipped entries the text names one and gives the total: IMG_1.HEIC and
        // b.webp make “b.webp”等 2 项. The single notes.txt of the row above is named without a
        // count.
        QTest::newRow("other picture formats") << "heic"
                                               << "你当前路径下没有任何png或者jpg图片（只认文件名以 .png、.jpg 或 "
                                                  ".jpeg 结尾的图片，大小写均可；已跳过“b.webp”等 2 项）";
        // Nothing was skipped here, so the refusal ends without the bracketed hint.
        QTest::newRow("empty folder") << "empty" << "你当前路径下没有任何png或者jpg图片";
        QTest::newRow("upper-case names count") << "upper" << "";
        // This folder holds two real pages, so the refusal can come only from its name being equal
        // to kOneClickFolder, not from a lack of images.
        QTest::newRow("own output folder") << "x/一键长图" << "图片文件夹不能同时作为它自己的输出文件夹“一键长图”，请换一个文件夹";
        QTest::newRow("pages") << "doc/导出图片" << "";
    }
    void folder_check_as_in_window()
    {
        QFETCH(QString, folder);
        QFETCH(QString, refusal);
        App app;
        // All the folders are made for every row and the row picks one of them. “gone” is
        // deliberately left out.
        make_pages(app.work.file(QStringLiteral("doc/导出图片")), 2);
        make_pages(app.work.file(QStringLiteral("x/一键长图")), 2);
        QDir().mkpath(app.work.file(QStringLiteral("text")));
        write_bytes(app.work.file(QStringLiteral("text/notes.txt")), "notes");
        QDir().mkpath(app.work.file(QStringLiteral("upper")));
        make_image(app.work.file(QStringLiteral("upper/A.PNG")), 10, 10);
        QDir().mkpath(app.work.file(QStringLiteral("heic")));
        write_bytes(app.work.file(QStringLiteral("heic/IMG_1.HEIC")), "heic");
        write_bytes(app.work.file(QStringLiteral("heic/b.webp")), "webp");
        QDir().mkpath(app.work.file(QStringLiteral("empty")));
        // No choice is passed as nullopt, which is a different case from a path that cannot be
        // opened: the two have refusals of their own.
        const std::optional<QString> chosen =
            folder == QLatin1String("-") ? std::nullopt : std::optional<QString>(app.work.file(folder));
        refusal.replace(QLatin1String("%1"), app.work.path());

        // Called while the Chinese texts are in force, since the reason is compared with the row
        // word for word. The English comparison has to come later, after EnglishTexts is created.
        const Result<QStringList> check = check_image_folder(chosen, kOneClickFolder);
        QCOMPARE(check.failure.reason(), refusal);
        QCOMPARE(bool(check), refusal.isEmpty());

        go_to(app.window, QStringLiteral("图片拼接"));
        // With nothing chosen the field is left untouched, so that stitch_folder stays nullopt
        // rather than becoming an empty path.
        if (chosen)
            paste(in_panel<QLineEdit>(app.window, "folder_field"), *chosen);
        QCOMPARE(app.window.values().stitch_folder, chosen);
        // The answer is set before the press, as a box may already open while the click is
        // handled.
        app.answers.answer(ModalAnswerer::Yes);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        // Exactly one box is expected either way: the refusal, or the success text once the job
        // has ended. That is why the jobs are left to settle first.
        QCOMPARE(app.answers.texts(),
                 QStringList{refusal.isEmpty() ? QStringLiteral("长图生成成功，请到pdf同路径的“一键长图”文件夹查看")
                                               : refusal});

        // The command line takes its folder as an argument, so the row without a choice has no
        // counterpart there.
        if (chosen) {
            // The same check's reason, in the command line's English.
            EnglishTexts english;
            QVERIFY(english.loaded());
            // The check is called a second time because its reason is worded when it is made; the
            // text obtained earlier is Chinese.
            const QString printed = check_image_folder(chosen, kOneClickFolder).failure.reason();
            QCOMPARE(printed.isEmpty(), refusal.isEmpty());
            // For accepted folders the window has already made its long image from the same pages,
            // and the command line must still end with 0.
            const Run result = run(app.work.path(), {"-q", "long", *chosen});
            QCOMPARE(result.exit, refusal.isEmpty() ? 0 : 1);
            if (!refusal.isEmpty())
                QVERIFY2(result.err.contains(QStringLiteral("  ") + printed), qPrintable(result.err));
        }
    }

    void count_checks_as_in_window_data()
    {
        // The length of the list selects the mode: one value is a column count, three are a grid.
        QTest::addColumn<QStringList>("values");  // count, or rows, columns, gap; "-": none in force
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("leaves_blanks");
        QTest::addColumn<QString>("usage");  // the command line's usage error; empty: none
        // Twenty digits go beyond the largest long long, which has nineteen, so these rows test a
        // number that cannot be held and not merely one above the 4 entries.
        const QString huge = QStringLiteral("99999999999999999999");
        QTest::newRow("column, none") << QStringList{"-"} << "亲！还没有输入<b>“拼接数量”</b>呢？最大不能超过图片总数<b>4</b>哦"
                                      << false << "";
        // What no field of the window takes is a usage error of the command line, naming the limit.
        const QString above_zero = QStringLiteral("must be a whole number greater than 0, not");
        QTest::newRow("column, zero") << QStringList{"0"} << "拼接数量必须是大于0的整数，也不能太大" << false
                                      << "N " + above_zero;
        QTest::newRow("column, negative") << QStringList{"-2"} << "拼接数量必须是大于0的整数，也不能太大" << false
                                          << "N " + above_zero;
        QTest::newRow("column, too large") << QStringList{huge} << "拼接数量必须是大于0的整数，也不能太大" << false
                                           << "N " + above_zero;
        // A full-width digit counts as a number: it reads as 3, which is within the 4 entries.
        QTest::newRow("column, full-width") << QStringList{"３"} << "" << false << "";
        // One missing value is enough for this refusal, even with the other two given.
        QTest::newRow("grid, no rows") << QStringList{"-", "1", "0"} << "亲！还有三个空没填全，没法开始" << false << "";
        QTest::newRow("grid, zero rows") << QStringList{"0", "1", "0"} << "拼接行数必须是大于0的整数，也不能太大" << false
                                         << "ROWS " + above_zero;
        QTest::newRow("grid, huge columns") << QStringList{"1", huge, "0"} << "拼接列数必须是大于0的整数，也不能太大" << false
                                            << "COLUMNS " + above_zero;
        // Zero is a valid gap, as the rows below show, so the limit is worded differently from
        // that of rows and columns.
        QTest::newRow("grid, negative gap") << QStringList{"1", "1", "-1"} << "拼接间隙不能是负数，也不能太大" << false
                                            << "GAP must be a whole number of 0 or more, not “-1”";
        // 2 × 2 cells take the 4 entries exactly, so no blanks are reported. The leading plus sign
        // is accepted.
        QTest::newRow("grid, fits") << QStringList{"2", "2", "+3"} << "" << false << "";
        // 2 × 3 makes 6 cells for 4 entries. That is no refusal: the check succeeds and sets
        // leaves_blanks, and the window asks before it starts.
        QTest::newRow("grid, blanks") << QStringList{"2", "3", "0"} << "" << true << "";
    }
    void count_checks_as_in_window()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, refusal);
        QFETCH(bool, leaves_blanks);
        QFETCH(QString, usage);
        App app;
        const QString folder = four_entries(app);
        // A column row has index 0 alone; 1 and 2 may be asked for only when grid is true.
        const auto value = [&](int i) {
            return values[i] == QLatin1String("-") ? std::nullopt : std::optional<QString>(values[i]);
        };
        const bool grid = values.size() == 3;
        // The numbers reach the dialog as saved ones: its fields refuse some of them as typed.
        SavedValues saved;
        if (grid) {
            saved.grid_rows = value(0);
            saved.grid_columns = value(1);
            saved.grid_gap = value(2);
        } else {
            saved.column_count = value(0);
        }
        open_stitch_dialog(app, grid, saved);
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(folder));
        QString asked;
        if (grid) {
            const Result<GridNumbers> check = check_grid_numbers(value(0), value(1), value(2), 4);
            QCOMPARE(check.failure.reason(), refusal);
            // Compared for refused numbers too, where leaves_blanks must remain false.
            QCOMPARE(check.value.leaves_blanks, leaves_blanks);
            QCOMPARE(app.window.values().grid_rows, value(0));
            QCOMPARE(app.window.values().grid_columns, value(1));
            QCOMPARE(app.window.values().grid_gap, value(2));
            app.answers.answer(ModalAnswerer::No);  // a question is declined
            press(stitch_dialog(app.window), QStringLiteral("开始矩阵拼接"));
            QVERIFY(jobs_settled(app.window));
            asked = leaves_blanks ? QStringLiteral("行与列之积大于总图片数量，将会产生较多空白，是否继续？") : refusal;
            // Declining the question must leave no job behind, so a grid job exists for 2 × 2 but
            // not for 2 × 3.
            QCOMPARE(bool(job_of<GenLongPng2>(app.window, JobKind::Grid)), refusal.isEmpty() && !leaves_blanks);
        } else {
            const Result<long long> check = check_column_count(value(0), 4);
            QCOMPARE(check.failure.reason(), refusal);
            QCOMPARE(app.window.values().column_count, value(0));
            app.answers.answer(ModalAnswerer::Yes);
            press(stitch_dialog(app.window), QStringLiteral("开始单列拼接"));
            QVERIFY(jobs_settled(app.window));
            asked = refusal;
            QCOMPARE(bool(job_of<GenLongPng>(app.window, JobKind::Column)), refusal.isEmpty());
        }
        // Accepted numbers raise no box at all here, unlike the one-click start with its success
        // text.
        QCOMPARE(app.answers.texts(), asked.isEmpty() ? QStringList() : QStringList{asked});

        if (values.contains(QStringLiteral("-")))
            return;  // the command line always gives its numbers
        // The same check's reason, in the command line's English.
        EnglishTexts english;
        QVERIFY(english.loaded());
        const QString printed = grid ? check_grid_numbers(value(0), value(1), value(2), 4).failure.reason()
                                     : check_column_count(value(0), 4).failure.reason();
        // The numbers are passed as written in the row, signs and full-width digits included, with
        // the folder last.
        const Run result = run(app.work.path(), QStringList{grid ? "grid" : "column"} + values + QStringList{folder});
        // Exit code 2 marks a usage error, as opposed to 1 for a refused input. The window's
        // wording is not looked for in these rows.
        if (!usage.isEmpty()) {
            QCOMPARE(result.exit, 2);
            QVERIFY2(result.err.contains(usage), qPrintable(result.err));
            return;
        }
        QCOMPARE(result.exit, refusal.isEmpty() ? 0 : 1);
        QVERIFY2(result.err.contains(printed), qPrintable(result.err));
        // Where the window asks a question, the command line goes on and prints a warning: the 2 ×
        // 3 row ends with 0 and still has this text.
        QCOMPARE(result.err.contains(QLatin1String("the grids will have blank cells")), leaves_blanks);
    }

    // Counts above the folder's entries: the window's fields refuse them as
    // they are typed, the command line refuses the input and writes nothing.
    void counts_above_entries_as_in_window_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("field");  // the typed value: 0 the count, or rows, 1 columns
        QTest::addColumn<QString>("refusal");
        QTest::newRow("column") << QStringList{"5"} << 0 << "N cannot be more than the 4 entries of the folder, not 5";
        QTest::newRow("grid rows") << QStringList{"5", "1", "0"} << 0
                                   << "ROWS cannot be more than the 4 entries of the folder, not 5";
        // The message repeats the value as typed, so the plus sign has to survive in it.
        QTest::newRow("grid columns") << QStringList{"1", "+5", "0"} << 1
                                      << "COLUMNS cannot be more than the 4 entries of the folder, not +5";
        // The limit is inclusive: 4 of 4 entries is accepted and 5 is not.
        QTest::newRow("all of them") << QStringList{"4"} << 0 << "";
    }
    void counts_above_entries_as_in_window()
    {
        QFETCH(QStringList, values);
        QFETCH(int, field);
        QFETCH(QString, refusal);
        App app;
        const QString folder = four_entries(app);
        const bool grid = values.size() == 3;
        // No numbers are saved, so the value pasted below is the one the field reacts to.
        open_stitch_dialog(app, grid);
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(folder));
        app.answers.answer(ModalAnswerer::Yes);
        const QString typed = values[field];
        const char *name = !grid ? "count_field" : field == 0 ? "rows_field" : "columns_field";
        // The start button is not pressed in this test, so the box has to come from the edit
        // itself.
        paste(in_stitch_dialog<QLineEdit>(app.window, name), typed);
        QCOMPARE(app.answers.texts(), refusal.isEmpty() ? QStringList()
                                                        : QStringList{"亲！最大不能超过图片数量，当前文件夹只有4张图片。"});

        const Run result = run(app.work.path(), QStringList{grid ? "grid" : "column"} + values + QStringList{folder});
        QCOMPARE(result.exit, refusal.isEmpty() ? 0 : 1);
        QVERIFY2(result.err.contains(refusal), qPrintable(result.err));
        // The window has started no job here, so the output folder shows what the command line
        // did: it exists for the accepted row and must be absent after a refusal.
        QCOMPARE(QDir(app.work.file(grid ? QStringLiteral("doc/矩阵长图") : QStringLiteral("doc/单列长图"))).exists(),
                 refusal.isEmpty());
    }

    void quality_as_in_window_data()
    {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<long long>("number");
        // The LL suffix keeps the literal's type equal to the column's; QTest checks the types
        // when the row is filled and does not convert.
        QTest::newRow("plain") << "80" << 80LL;
        QTest::newRow("signed") << "+7" << 7LL;
        QTest::newRow("full-width") << "９２" << 92LL;
        // Numbers out of range are clamped to the nearest long long instead of being refused.
        QTest::newRow("above the integers") << "99999999999999999999" << LLONG_MAX;
        QTest::newRow("below the integers") << "-99999999999999999999" << LLONG_MIN;
    }
    void quality_as_in_window()
    {
        QFETCH(QString, quality);
        QFETCH(long long, number);
        QCOMPARE(zip_quality(quality), number);
        App app;
        make_pages(app.work.file(QStringLiteral("doc/导出图片")), 1);
        go_to(app.window, QStringLiteral("图片压缩"));
        paste(in_panel<QLineEdit>(app.window, "folder_field"), app.work.file(QStringLiteral("doc/导出图片")));
        paste(in_panel<QLineEdit>(app.window, "quality_field"), quality);
        // The window keeps the text as typed, “９２” included; the number appears first in the job,
        // where it must equal the result of zip_quality.
        QCOMPARE(app.window.values().quality, std::optional<QString>(quality));
        app.answers.answer(ModalAnswerer::Yes);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QVERIFY(jobs_settled(app.window));
        const ZipPng *job = job_of<ZipPng>(app.window, JobKind::Compress);
        QVERIFY(job);
        QCOMPARE(job->zip_num, number);
    }
};

// The .moc include has to follow, because a class with Q_OBJECT is defined in this .cpp and not in
// a header.
QTEST_MAIN(CliWindowChecksTest)
#include "test_cli_window_checks.moc"
