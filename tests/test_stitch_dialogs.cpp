// The custom stitching dialogs: prefilled values, the matrix start, the
// refusals, and the dialog windows and their layout, driven through their widgets.
#include "settings.h"
#include "stitch_panel_support.h"
#include "support_gui.h"
#include "tool.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The question asked before a matrix start when rows times columns is larger than the number of
// entries in the image folder. It is compared as a whole, so any change of wording in the program
// must be made here too.
const QString kOverCapacity = QStringLiteral("行与列之积大于总图片数量，将会产生较多空白，是否继续？");

}  // namespace

// Each test builds its own App, whose window is operated by clicks and key presses and whose
// answers object replies to the modal boxes and folder choosers. The usual path is to open the
// stitching panel, press the custom stitching button and, for the matrix, press the switch inside
// the first dialog. Tests that start a job wait for jobs_settled before looking at boxes, jobs,
// files or the stored settings.
class StitchDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---------------------------------------------------------------- matrix dialog and start

    void dialog_prefill_data()
    {
        // The store is the raw content of data.json. Its keys edit1 to edit4 stand for count,
        // rows, columns and gap. Without a usable value the count and rows stay empty, while
        // columns falls back to 1 and gap to 0.
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QStringList>("shown");  // count, rows, columns, gap
        QTest::newRow("empty store") << QByteArray("{}") << QStringList{"", "", "1", "0"};
        QTest::newRow("saved values")
            << QByteArray("{\"dialog_line_edit1_value\": \"5\", \"dialog_line_edit2_value\": \"+2\", "
                          "\"dialog_line_edit3_value\": \"3\", \"dialog_line_edit4_value\": \"10\"}")
            << QStringList{"5", "+2", "3", "10"};
        // None of these four texts is a whole number, not even 1e2, so each field gets the same
        // value as with an empty store. The "+2" in the row before does count as one and is shown
        // with its sign.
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
        // The file is written after the App has been built but before the panel is opened, so the
        // values must be read no earlier than that.
        write_bytes(app.work.file(QStringLiteral("data.json")), store);
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        QCOMPARE(in_stitch_dialog<QLineEdit>(app.window, "count_field")->text(), shown[0]);
        // The count is checked first, because this press replaces the single-column dialog with
        // the matrix one and its field can no longer be looked up.
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        QCOMPARE(in_stitch_dialog<QLineEdit>(app.window, "rows_field")->text(), shown[1]);
        QCOMPARE(in_stitch_dialog<QLineEdit>(app.window, "columns_field")->text(), shown[2]);
        QCOMPARE(in_stitch_dialog<QLineEdit>(app.window, "gap_field")->text(), shown[3]);

        // Maps a displayed text to the value the window should hold: an empty field means no value
        // at all, not an empty string. Both sides of QCOMPARE need the same type, hence the
        // explicit optional.
        auto in_force = [](const QString &text) {
            return text.isEmpty() ? std::optional<QString>() : std::optional<QString>(text);
        };
        QCOMPARE(app.window.values().column_count, in_force(shown[0]));
        QCOMPARE(app.window.values().grid_rows, in_force(shown[1]));
        QCOMPARE(app.window.values().grid_columns, in_force(shown[2]));
        QCOMPARE(app.window.values().grid_gap, in_force(shown[3]));
        // Unusable saved values are replaced silently; no message box may appear just for opening
        // the dialogs.
        QCOMPARE(app.answers.boxes.size(), 0);
    }

    void matrix_start_without_rows()
    {
        App app;
        // Pages and a PDF path are supplied so that the empty rows field is what stops the start.
        // Columns and gap are already filled with 1 and 0.
        make_pages(app.work.file(QStringLiteral("导出图片")), 4);
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        // The reply is set up before the click because a modal box holds up the click until
        // someone closes it.
        app.answers.answer(ModalAnswerer::Enter);
        press(stitch_dialog(app.window), QStringLiteral("开始矩阵拼接"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QCOMPARE(app.answers.texts(), QStringList{QStringLiteral("亲！还有三个空没填全，没法开始")});
        // A refusal must leave no trace: no grid job, no progress dialog and a settings file that
        // is the same byte for byte.
        QVERIFY(!job_of<GenLongPng2>(app.window, JobKind::Grid));
        QVERIFY(!app.window.jobs().progress_dialog());
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
    }

    void matrix_over_capacity_data()
    {
        // The folder holds ten entries. 3x3 = 9 and 2x5 = 10 start at once, since only a product
        // above the entry count brings up the question; 3x4 = 12 does. Enter has to act like Yes,
        // while Escape and closing the box have to act like No. Rows that ask nothing carry a
        // reply of 0, which is not used.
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
        // The sub-folder counts as an entry although it is no image. With the nine images alone,
        // the 2x5 row would already exceed the count and ask.
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/page_9_dir")));
        go_to(app.window, QStringLiteral("图片拼接"));
        // The folder is named before the button is pressed, for the same reason as the replies to
        // message boxes: the chooser is answered while the click is still being handled.
        app.answers.choose(pages);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(pages));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        // The columns field starts with 1, so typing 3 without clearing it could give a number
        // such as 13. The rows field starts empty and needs no clearing.
        in_stitch_dialog<QLineEdit>(app.window, "columns_field")->clear();
        QTest::keyClicks(in_stitch_dialog<QLineEdit>(app.window, "rows_field"), rows);
        QTest::keyClicks(in_stitch_dialog<QLineEdit>(app.window, "columns_field"), columns);
        QCOMPARE(app.answers.boxes.size(), 0);
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        // Choosing a folder and typing numbers must not have stored anything yet; the store is
        // written only by a start that goes through.
        QCOMPARE(store, QByteArray("{}"));

        // A reply is set up only where a box is expected. The text check below then confirms that
        // exactly one question was asked, or none.
        if (asks)
            app.answers.answer(ModalAnswerer::Answer(reply));
        press(stitch_dialog(app.window), QStringLiteral("开始矩阵拼接"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.texts(), asks ? QStringList{kOverCapacity} : QStringList());
        if (asks)
            QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        // The dialog stays open with its numbers whether or not the job starts, so the user can
        // correct them after saying No.
        QVERIFY(stitch_dialog(app.window)->isVisible());
        QCOMPARE(in_stitch_dialog<QLineEdit>(app.window, "rows_field")->text(), rows);
        // Saying No must have no effect beyond closing the box: no job object, no progress dialog
        // and an unchanged store.
        if (!starts) {
            QVERIFY(!job_of<GenLongPng2>(app.window, JobKind::Grid));
            QVERIFY(!app.window.jobs().progress_dialog());
            QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
            return;
        }
        const GenLongPng2 *grid = job_of<GenLongPng2>(app.window, JobKind::Grid);
        QVERIFY(grid);
        // The job must carry the typed numbers as integers, the gap of 0 that was prefilled and
        // never touched, and the chosen folder.
        QCOMPARE(grid->png_row, rows.toLongLong());
        QCOMPARE(grid->png_column, columns.toLongLong());
        QCOMPARE(grid->png_interval, 0LL);
        QCOMPARE(grid->png_dir, pages);
        QCOMPARE(grid->out_dir, app.work.file(QStringLiteral("矩阵长图")));
        QVERIFY(app.window.jobs().progress_dialog());
        // Stored once the job was accepted, in this order.
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))),
                 QByteArray("{\"dialog_line_edit2_value\": \"") + rows.toUtf8()
                     + "\", \"dialog_line_edit3_value\": \"" + columns.toUtf8()
                     + "\", \"dialog_line_edit4_value\": \"0\"}");
    }

    void matrix_job_output()
    {
        App app;
        const QString pages = app.work.file(QStringLiteral("pages"));
        // Seven PNG pages, one JPEG and a sub-folder make nine entries, which is exactly 3x3, so
        // the start asks no question. Only the eight images can be placed in the grid.
        make_pages(pages, 7);
        make_image(pages + QStringLiteral("/page_7.jpg"), 60, 80);
        QVERIFY(QDir().mkpath(pages + QStringLiteral("/page_9_dir")));
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.choose(pages);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(pages));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        QTest::keyClick(in_stitch_dialog<QLineEdit>(app.window, "rows_field"), Qt::Key_3);
        in_stitch_dialog<QLineEdit>(app.window, "columns_field")->clear();
        QTest::keyClick(in_stitch_dialog<QLineEdit>(app.window, "columns_field"), Qt::Key_3);
        // The gap field is prefilled with 0 and is cleared for the same reason as the columns
        // field.
        in_stitch_dialog<QLineEdit>(app.window, "gap_field")->clear();
        QTest::keyClicks(in_stitch_dialog<QLineEdit>(app.window, "gap_field"), QStringLiteral("10"));
        press(stitch_dialog(app.window), QStringLiteral("开始矩阵拼接"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.boxes.size(), 0);
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        const QString out_dir = app.work.file(QStringLiteral("矩阵长图"));
        // Everything fits in one grid, so a second file would mean the pages were split wrongly,
        // and any other name a leftover in the output folder.
        QCOMPARE(entries(out_dir), QStringList{QStringLiteral("page_0.png")});
        const PixelSample grid = image_info(out_dir + QStringLiteral("/page_0.png"));
        // Three cells of 60x80 each way with two gaps of 10 give an image of 200x260. The full
        // third row is there although only eight images exist.
        QCOMPARE(grid.width, 3 * 60 + 2 * 10);
        QCOMPARE(grid.height, 3 * 80 + 2 * 10);
    }

    void impossible_numbers_refused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("says");
        // Twenty digits, more than a long long can hold (its largest value has nineteen), so the
        // text is a whole number that still cannot be converted. It passes the prefill and has to
        // be refused at the start.
        const QString huge = QStringLiteral("99999999999999999999");
        // Each row names the saved key, its value and a part of the expected message: the field's
        // caption for a number out of range, or the words for too large.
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
        save_pdf_path(app.work.file(QStringLiteral("a.pdf")));
        // The key decides the mode: the first one belongs to the single-column dialog, the other
        // three to the matrix dialog.
        const bool single = key == QLatin1String("dialog_line_edit1_value");
        // An empty rows field would be refused with a different message, so rows gets a valid 1
        // first. The order matters: in the tests of the rows key itself, the write that follows
        // replaces this 1 with the bad value.
        if (!single)
            QVERIFY(settings_write(QStringLiteral("dialog_line_edit2_value"), QStringLiteral("1"), QStringLiteral("./data.json")));
        QVERIFY(settings_write(key, saved, QStringLiteral("./data.json")));
        // Taken after the bad value was saved, so the later comparison shows that the refused
        // start neither corrects nor rewrites it.
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (!single)
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));

        app.answers.answer(ModalAnswerer::Enter);
        press(single ? stitch_dialog(app.window) : stitch_dialog(app.window),
              single ? QStringLiteral("开始单列拼接") : QStringLiteral("开始矩阵拼接"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        // Only a part of the message is compared, and the whole text is printed if that part is
        // missing.
        QVERIFY2(app.answers.texts().first().contains(says), qPrintable(app.answers.texts().first()));
        QVERIFY(!job_of<GenLongPng>(app.window, JobKind::Column));
        QVERIFY(!job_of<GenLongPng2>(app.window, JobKind::Grid));
        QVERIFY(!app.window.jobs().progress_dialog());
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
        // The number is refused before any output folder is created, so the folder of that mode
        // must not exist.
        QVERIFY(!QFileInfo::exists(app.work.file(single ? QStringLiteral("单列长图") : QStringLiteral("矩阵长图"))));
    }

    void start_refusals_data()
    {
        // The setup value chooses the state of the image folder: "none" never picks one, "notes"
        // picks a folder with just a text file, and "output" picks a folder that has the name of
        // the job's own output folder. Each case is tried in both dialogs.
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
        // Count and rows are saved as 2 so that the numbers are acceptable in both modes. With one
        // column the matrix has 2 cells, no more than the 3 pages of the "output" case, so the
        // question about blank cells does not come first.
        QVERIFY(settings_write(QStringLiteral("dialog_line_edit1_value"), QStringLiteral("2"), QStringLiteral("./data.json")));
        QVERIFY(settings_write(QStringLiteral("dialog_line_edit2_value"), QStringLiteral("2"), QStringLiteral("./data.json")));
        // In the "output" case the expected text is also the folder's name, because the message
        // has to name the folder it refuses.
        const QString folder = app.work.file(setup == QLatin1String("output") ? text : QStringLiteral("pages"));
        if (setup == QLatin1String("notes")) {
            QVERIFY(QDir().mkpath(folder));
            write_bytes(folder + QStringLiteral("/notes.txt"), "notes");
        } else if (setup == QLatin1String("output")) {
            make_pages(folder, 3);
        }
        const QByteArray store = read_bytes(app.work.file(QStringLiteral("data.json")));
        go_to(app.window, QStringLiteral("图片拼接"));
        // With "none" no folder is chosen, so the start has to cope with having no images to work
        // on.
        if (setup != QLatin1String("none")) {
            app.answers.choose(folder);
            press(app.window.centralWidget(), QStringLiteral("自定义路径"));
            QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(folder));
        }
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        if (matrix)
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        app.answers.answer(ModalAnswerer::Enter);
        press(matrix ? stitch_dialog(app.window) : stitch_dialog(app.window),
              matrix ? QStringLiteral("开始矩阵拼接") : QStringLiteral("开始单列拼接"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QVERIFY2(app.answers.texts().first().contains(text), qPrintable(app.answers.texts().first()));
        // Both job kinds are checked in both modes, so a start button wired to the wrong job would
        // be noticed too.
        QVERIFY(!job_of<GenLongPng>(app.window, JobKind::Column));
        QVERIFY(!job_of<GenLongPng2>(app.window, JobKind::Grid));
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
        // The folder serves as input and would also receive the result. All three pages must still
        // be there, which shows that the refusal came before the output folder was emptied.
        if (setup == QLatin1String("output"))
            QCOMPARE(entries(folder).size(), 3);
    }

    // ---------------------------------------------------------------- dialog windows

    void one_dialog_at_a_time()
    {
        App app;
        // The one dialog on screen, by its title.
        const auto shown_titles = [&app] {
            QStringList titles;
            for (QDialog *dialog : visible_dialogs(app.window))
                titles << dialog->windowTitle();
            return titles;
        };
        go_to(app.window, QStringLiteral("图片拼接"));
        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        // QPointer turns null when the dialog is destroyed. The later check can thus accept a
        // dialog that was deleted as well as one that was only hidden, without touching freed
        // memory.
        QPointer<QDialog> first = stitch_dialog(app.window);
        QVERIFY(first->isVisible());
        // The dialog must not be modal, since the button in the main window has to stay usable
        // while it is open; the next press depends on that.
        QVERIFY(!first->isModal());

        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
        // Gives the event loop a moment to run, so that a deletion put off with deleteLater can
        // take place before the visible dialogs are counted.
        QTest::qWait(10);
        QVERIFY(stitch_dialog(app.window) != first);
        QVERIFY(!first || !first->isVisible());
        QCOMPARE(shown_titles(), QStringList{QStringLiteral("自定义拼接")});

        // Switching the mode has to close the single-column dialog and not put the matrix one on
        // top of it.
        press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        QTest::qWait(10);
        QCOMPARE(shown_titles(), QStringList{QStringLiteral("矩阵拼接")});

        press(app.window.centralWidget(), QStringLiteral("自定义拼接"));  // while the matrix dialog is open
        QTest::qWait(10);
        QCOMPARE(shown_titles(), QStringList{QStringLiteral("自定义拼接")});

        go_to(app.window, QStringLiteral("图片压缩"));  // a panel switch leaves it open
        QCOMPARE(shown_titles(), QStringList{QStringLiteral("自定义拼接")});
    }

    void dialog_windows_data()
    {
        // The title is that of the mode on display. Both dialogs are reached through the same
        // panel button, the matrix one by a further press inside the first.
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
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        QDialog *dialog = matrix ? stitch_dialog(app.window) : stitch_dialog(app.window);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->parentWidget(), &app.window);
        // Equal minimum, maximum and current sizes mean that the user cannot resize the window.
        // The fixed positions checked in dialog_layout rely on this.
        QCOMPARE(dialog->size(), QSize(340, 150));
        QCOMPARE(dialog->minimumSize(), QSize(340, 150));
        QCOMPARE(dialog->maximumSize(), QSize(340, 150));
        QCOMPARE(dialog->font().pointSize(), 8);
        QVERIFY(!dialog->windowIcon().isNull());
    }

    void dialog_layout_data()
    {
        // The current mode appears as a centred label and the other mode as a button to switch to
        // it. The same caption is thus a QLabel in one dialog and a QPushButton in the other, and
        // the kind column tells which is meant. Positions are exact pixels within the dialog.
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<QString>("widget");  // caption, or the handle of a field or start button
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("centred");
        QTest::newRow("single: marker") << false << "单列拼接" << "QLabel" << QRect(40, 10, 70, 29) << true;
        QTest::newRow("single: switch") << false << "矩阵拼接" << "QPushButton" << QRect(40, 70, 70, 29) << false;
        QTest::newRow("single: caption") << false << "拼接数量" << "QLabel" << QRect(150, 20, 51, 20) << false;
        QTest::newRow("single: count") << false << "count_field" << "QLineEdit" << QRect(210, 20, 30, 20) << false;
        QTest::newRow("single: start") << false << "column_start_button" << "QPushButton" << QRect(150, 60, 93, 25) << false;
        QTest::newRow("matrix: switch") << true << "单列拼接" << "QPushButton" << QRect(40, 10, 70, 29) << false;
        QTest::newRow("matrix: marker") << true << "矩阵拼接" << "QLabel" << QRect(40, 70, 70, 29) << true;
        QTest::newRow("matrix: rows caption") << true << "拼接行数" << "QLabel" << QRect(160, 20, 51, 20) << false;
        QTest::newRow("matrix: columns caption") << true << "拼接列数" << "QLabel" << QRect(160, 45, 51, 20) << false;
        QTest::newRow("matrix: gap caption") << true << "拼接间隙" << "QLabel" << QRect(160, 70, 51, 20) << false;
        QTest::newRow("matrix: rows unit") << true << "行" << "QLabel" << QRect(260, 20, 41, 20) << false;
        QTest::newRow("matrix: columns unit") << true << "列" << "QLabel" << QRect(260, 50, 41, 20) << false;
        QTest::newRow("matrix: gap unit") << true << "px" << "QLabel" << QRect(260, 70, 41, 20) << false;
        QTest::newRow("matrix: rows") << true << "rows_field" << "QLineEdit" << QRect(220, 20, 30, 20) << false;
        QTest::newRow("matrix: columns") << true << "columns_field" << "QLineEdit" << QRect(220, 45, 30, 20) << false;
        QTest::newRow("matrix: gap") << true << "gap_field" << "QLineEdit" << QRect(220, 70, 30, 20) << false;
        QTest::newRow("matrix: start") << true << "grid_start_button" << "QPushButton" << QRect(160, 100, 93, 25) << false;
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
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
        QDialog *dialog = matrix ? stitch_dialog(app.window) : stitch_dialog(app.window);
        // A field or start button by its object name, any other widget by its caption.
        QWidget *found = dialog->findChild<QWidget *>(widget);
        if (!found && kind == QLatin1String("QLabel"))
            found = child_with_text<QLabel>(dialog, widget);
        else if (!found)
            found = child_with_text<QPushButton>(dialog, widget);
        QVERIFY2(found, qPrintable(widget));
        // The widget must be a direct child of the dialog, because geometry() is relative to the
        // parent and the expected rectangles are relative to the dialog.
        QCOMPARE(found->parentWidget(), dialog);
        // The class name must match exactly, so a subclass with its own Q_OBJECT would fail here
        // even though it is still a label, button or line edit.
        QCOMPARE(QString::fromLatin1(found->metaObject()->className()), kind);
        QCOMPARE(found->geometry(), geometry);
        QCOMPARE(found->font().pointSize(), 8);
        // Only labels have their alignment compared. For fields and buttons the cast gives null
        // and the centred column is ignored.
        if (auto *label = qobject_cast<QLabel *>(found))
            QCOMPARE(label->alignment() == Qt::AlignCenter, centred);
        // The start buttons were found by object name, which says nothing about their caption, so
        // the visible text is checked separately.
        if (widget == QLatin1String("column_start_button"))
            QCOMPARE(qobject_cast<QPushButton *>(found)->text(), QStringLiteral("开始单列拼接"));
        if (widget == QLatin1String("grid_start_button"))
            QCOMPARE(qobject_cast<QPushButton *>(found)->text(), QStringLiteral("开始矩阵拼接"));
    }
};

// The generated main function creates the application object the widgets need and then runs the
// slots. The moc file is included after it because the class is declared in this .cpp file.
QTEST_MAIN(StitchDialogsTest)
#include "test_stitch_dialogs.moc"
