// The custom stitching dialogs: prefilled values, the matrix start, the
// refusals, and the dialog windows and their layout, driven through their widgets.
#include "main.h"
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
#include <map>

namespace {

const QString kOverCapacity = QStringLiteral("行与列之积大于总图片数量，将会产生较多空白，是否继续？");

}  // namespace

class StitchDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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

QTEST_MAIN(StitchDialogsTest)
#include "test_stitch_dialogs.moc"
