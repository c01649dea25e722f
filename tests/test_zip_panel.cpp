// The compression panel, driven through its widgets.
#include "main.h"
#include "settings.h"
#include "support_gui.h"
#include "tool.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>

namespace {

const QString kNoFolder = QStringLiteral("亲！你还没有选择图片所在文件夹");
const QString kNoImage = QStringLiteral("你当前路径下没有任何png或者jpg图片");
const QString kNotWhole = QStringLiteral("亲！只能输入整数");

QString confirmation(const QString &width, const QString &type, const QString &quality, const QString &folder)
{
    return QStringLiteral("你的当前配置是：宽度模式：<b>“%1”</b>, 格式: <b>“%2”</b>， 压缩比：<b>“%3%”</b><br>"
                          "路径：<b>“%4”</b><br>是否确认？")
        .arg(width, type, quality, folder);
}

// An image folder of three pages, chosen with "自定义路径" on the compression panel.
QString choose_pages(App &app, const QString &name = QStringLiteral("pages"), int width = 60, int height = 80)
{
    const QString folder = app.work.file(name);
    make_pages(folder, 3, width, height);
    app.answers.choose(folder);
    press(app.window.centralWidget(), QStringLiteral("自定义路径"));
    return folder;
}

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

// Picks the item with that text in a combo box from the keyboard.
void choose_item(QComboBox *combo, const QString &text)
{
    combo->setFocus();
    const int target = combo->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    while (combo->currentIndex() != target)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}

}  // namespace

class ZipPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panel_layout_data()
    {
        QTest::addColumn<QString>("widget");  // caption, or the handle of a field or combo box
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("points");
        QTest::newRow("cell 格式转换") << "格式转换" << "QPushButton" << QRect(90, 0, 80, 24) << 8;
        QTest::newRow("cell 图片拼接") << "图片拼接" << "QPushButton" << QRect(170, 0, 80, 24) << 8;
        QTest::newRow("cell 图片压缩") << "图片压缩" << "QLabel" << QRect(250, 0, 80, 24) << 8;
        QTest::newRow("folder caption") << "文件夹路径" << "QLabel" << QRect(15, 40, 80, 20) << 8;
        QTest::newRow("folder field") << "line_edit3_1" << "QLineEdit" << QRect(90, 40, 220, 26) << 8;
        QTest::newRow("width caption") << "宽度" << "QLabel" << QRect(10, 80, 35, 20) << 8;
        QTest::newRow("width mode") << "combo_box3_1" << "QComboBox" << QRect(45, 80, 60, 25) << 8;
        QTest::newRow("picture type") << "combo_box3_2" << "QComboBox" << QRect(155, 80, 50, 25) << 8;
        QTest::newRow("format caption") << "格式" << "QLabel" << QRect(120, 80, 40, 20) << 8;
        QTest::newRow("quality caption") << "压缩比" << "QLabel" << QRect(220, 80, 51, 20) << 8;
        QTest::newRow("quality field") << "line_edit3_2" << "QLineEdit" << QRect(265, 80, 25, 25) << 8;
        QTest::newRow("percent sign") << "%" << "QLabel" << QRect(295, 80, 14, 20) << 8;
        QTest::newRow("自定义路径") << "自定义路径" << "QPushButton" << QRect(10, 115, 93, 29) << 9;
        QTest::newRow("一键压缩") << "一键压缩" << "QPushButton" << QRect(115, 115, 93, 29) << 9;
        QTest::newRow("我要退出") << "我要退出" << "QPushButton" << QRect(220, 115, 93, 29) << 9;
    }
    void panel_layout()
    {
        QFETCH(QString, widget);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(int, points);
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        QWidget *panel = app.window.centralWidget();
        QCOMPARE(panel, app.window.frame3.data());
        QWidget *found = nullptr;
        if (widget == QLatin1String("line_edit3_1"))
            found = app.window.line_edit3_1;
        else if (widget == QLatin1String("line_edit3_2"))
            found = app.window.line_edit3_2;
        else if (widget == QLatin1String("combo_box3_1"))
            found = app.window.combo_box3_1;
        else if (widget == QLatin1String("combo_box3_2"))
            found = app.window.combo_box3_2;
        else if (kind == QLatin1String("QLabel"))
            found = child_with_text<QLabel>(panel, widget);
        else
            found = child_with_text<QPushButton>(panel, widget);
        QVERIFY2(found, qPrintable(widget));
        QCOMPARE(found->parentWidget(), panel);
        QCOMPARE(QString::fromLatin1(found->metaObject()->className()), kind);
        QCOMPARE(found->geometry(), geometry);
        QCOMPARE(found->font().pointSize(), points);
    }

    void combo_items()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        auto items = [](QComboBox *combo) {
            QStringList list;
            for (int i = 0; i < combo->count(); ++i)
                list << combo->itemText(i);
            return list;
        };
        QCOMPARE(items(app.window.combo_box3_1), (QStringList{QStringLiteral("普通"), "720p", "1080p"}));
        QCOMPARE(items(app.window.combo_box3_2), (QStringList{"jpg", "png"}));
        QCOMPARE(app.window.push_button3_2->text(), QStringLiteral("一键压缩"));
    }

    void prefill_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QString>("folder");  // field text; also the folder in force unless empty
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("quality");
        QTest::newRow("empty store") << QByteArray("{}") << "" << QStringLiteral("普通") << "jpg" << "92";
        QTest::newRow("pdf_path only") << QByteArray("{\"pdf_path\": \"D:/docs/a.pdf\"}")
                                       << QStringLiteral("D:/docs/单列长图") << QStringLiteral("普通") << "jpg"
                                       << "92";
        QTest::newRow("pdf_dir2 saved too")
            << QByteArray("{\"pdf_path\": \"D:/docs/a.pdf\", \"pdf_dir2\": \"E:/photos\"}") << "E:/photos"
            << QStringLiteral("普通") << "jpg" << "92";
        QTest::newRow("saved width, type and quality")
            << QByteArray("{\"width_model\": \"1080p\", \"picture_type\": \"png\", \"zip_num\": \"75\"}") << ""
            << "1080p" << "png" << "75";
        QTest::newRow("null quality") << QByteArray("{\"zip_num\": null}") << "" << QStringLiteral("普通") << "jpg"
                                      << "92";
        QTest::newRow("quality not a whole number") << QByteArray("{\"zip_num\": \"7.5\"}") << ""
                                                    << QStringLiteral("普通") << "jpg" << "92";
    }
    void prefill()
    {
        QFETCH(QByteArray, store);
        QFETCH(QString, folder);
        QFETCH(QString, width);
        QFETCH(QString, type);
        QFETCH(QString, quality);
        App app;
        write_bytes(app.work.file(QStringLiteral("data.json")), store);
        go_to(app.window, QStringLiteral("图片压缩"));
        QCOMPARE(app.window.line_edit3_1->text(), folder);
        QCOMPARE(app.window.pdf_dir2, folder.isEmpty() ? std::optional<QString>() : std::optional<QString>(folder));
        QCOMPARE(app.window.combo_box3_1->currentText(), width);
        QCOMPARE(app.window.width_model, width);
        QCOMPARE(app.window.combo_box3_2->currentText(), type);
        QCOMPARE(app.window.picture_type, type);
        QCOMPARE(app.window.line_edit3_2->text(), quality);
        QCOMPARE(app.window.zip_num, std::optional<QString>(quality));
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
    }

    // The combo slots print the chosen text; the prefill must not reach them.
    void combo_slots_only_on_a_choice()
    {
        App app;
        UI::write_data_dict(QStringLiteral("width_model"), QStringLiteral("1080p"));
        UI::write_data_dict(QStringLiteral("picture_type"), QStringLiteral("png"));
        StdoutCapture built;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString printed_by_build = built.lines().join(QLatin1Char('\n'));

        StdoutCapture chosen;
        app.window.combo_box3_2->setFocus();
        QTest::keyClick(app.window.combo_box3_2, Qt::Key_Up);
        const QString printed_by_choice = chosen.lines().join(QLatin1Char('\n'));

        QVERIFY2(!printed_by_build.contains(QStringLiteral("1080p")), qPrintable(printed_by_build));
        QVERIFY2(!printed_by_build.contains(QStringLiteral("png")), qPrintable(printed_by_build));
        QCOMPARE(app.window.picture_type, QStringLiteral("jpg"));
        QCOMPARE(printed_by_choice, QStringLiteral("jpg"));
    }

    void quality_edits_data()
    {
        QTest::addColumn<bool>("emptied");  // the field is emptied first
        QTest::addColumn<QString>("keys");  // \b is Backspace
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("boxes");
        QTest::newRow("8 then 5") << true << "85" << "85" << "85" << 0;
        QTest::newRow("a dot after a digit") << true << "8." << "8" << "" << 1;
        QTest::newRow("erasing the last character") << false << "\b\b" << "92" << "" << 0;
        QTest::newRow("erased, then 7") << false << "\b\b7" << "7" << "7" << 0;
        QTest::newRow("zero") << true << "0" << "0" << "0" << 0;
        QTest::newRow("500") << true << "500" << "500" << "500" << 0;
        QTest::newRow("a letter") << false << "x" << "92" << "" << 1;
    }
    void quality_edits()
    {
        QFETCH(bool, emptied);
        QFETCH(QString, keys);
        QFETCH(QString, quality);
        QFETCH(QString, field);
        QFETCH(int, boxes);
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        QLineEdit *edit = app.window.line_edit3_2;
        if (emptied)
            edit->clear();
        for (const QChar key : keys) {
            app.answers.answer(ModalAnswerer::Enter);
            if (key == QLatin1Char('\b'))
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                QTest::keyClick(edit, key.toLatin1());
        }
        QCOMPARE(app.answers.boxes.size(), boxes);
        for (const auto &box : app.answers.boxes) {
            QCOMPARE(box.title, QStringLiteral("警告"));
            QCOMPARE(box.text, kNotWhole);
        }
        QCOMPARE(edit->text(), field);
        QCOMPARE(app.window.zip_num, std::optional<QString>(quality));
    }

    void confirmation_replies_data()
    {
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("goes_on");
        QTest::addColumn<QString>("code");  // the reply as printed
        QTest::newRow("Enter") << int(ModalAnswerer::Enter) << true << "16384";
        QTest::newRow("Yes") << int(ModalAnswerer::Yes) << true << "16384";
        QTest::newRow("No") << int(ModalAnswerer::No) << false << "65536";
        QTest::newRow("Escape") << int(ModalAnswerer::Escape) << false << "65536";
        QTest::newRow("closed") << int(ModalAnswerer::Close) << false << "65536";
    }
    void confirmation_replies()
    {
        QFETCH(int, reply);
        QFETCH(bool, goes_on);
        QFETCH(QString, code);
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString folder = choose_pages(app);
        QCOMPARE(app.window.pdf_dir2, std::optional<QString>(folder));
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), QByteArray("{}"));

        app.answers.answer(ModalAnswerer::Answer(reply));
        StdoutCapture output;
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        const QString printed = output.lines().join(QLatin1Char('\n'));
        QCOMPARE(app.answers.titles().value(0), QStringLiteral("提示"));
        QCOMPARE(app.answers.texts().value(0), confirmation(QStringLiteral("普通"), "jpg", "92", folder));
        QVERIFY2(printed.split(QLatin1Char('\n')).contains(code), qPrintable(printed));
        if (!goes_on) {
            QCOMPARE(app.answers.boxes.size(), 1);
            QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), QByteArray("{}"));
            QVERIFY(!app.window.progress);
            QVERIFY(!app.window.my_dialog3);
            QVERIFY(!QFileInfo::exists(app.work.file(QStringLiteral("普通图(压缩后)"))));
            return;
        }
        // Written before the job started, in this order.
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))),
                 QByteArray("{\"width_model\": \"\\u666e\\u901a\", \"picture_type\": \"jpg\", \"zip_num\": \"92\", "
                            "\"pdf_dir2\": ")
                     + settings_quote(folder) + "}");
        QVERIFY(app.window.progress);
        QVERIFY(app.window.my_dialog3);
        QCOMPARE(app.window.my_dialog3->width_model, QStringLiteral("普通"));
        QCOMPARE(app.window.my_dialog3->picture_type, QStringLiteral("jpg"));
        QCOMPARE(app.window.my_dialog3->zip_num, 92LL);
        QCOMPARE(app.window.my_dialog3->png_dir, folder);
        QVERIFY(job_ended(app.window.my_dialog3));
    }

    void default_folder_compressed()
    {
        App app;
        UI::write_data_dict(QStringLiteral("pdf_path"), app.work.file(QStringLiteral("a.pdf")));
        const QString folder = app.work.file(QStringLiteral("单列长图"));
        make_pages(folder, 3);
        go_to(app.window, QStringLiteral("图片压缩"));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QCOMPARE(app.answers.texts().value(0), confirmation(QStringLiteral("普通"), "jpg", "92", folder));
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))),
                 QByteArray("{\"pdf_path\": ") + settings_quote(app.work.file(QStringLiteral("a.pdf")))
                     + ", \"width_model\": \"\\u666e\\u901a\", \"picture_type\": \"jpg\", \"zip_num\": \"92\", "
                       "\"pdf_dir2\": "
                     + settings_quote(folder) + "}");
        QVERIFY(job_ended(app.window.my_dialog3));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        const QString out_dir = app.work.file(QStringLiteral("普通图(压缩后)"));
        QCOMPARE(entries(out_dir), (QStringList{"page_0.jpg", "page_1.jpg", "page_2.jpg"}));
        QCOMPARE(image_info(out_dir + QStringLiteral("/page_2.jpg")).width, 60);
    }

    void qualities_reach_the_job_data()
    {
        QTest::addColumn<QString>("saved");  // the saved quality, if any
        QTest::addColumn<QString>("typed");  // empty: the field is erased
        QTest::addColumn<QString>("quality");
        QTest::newRow("0") << "" << "0" << "0";
        QTest::newRow("500") << "" << "500" << "500";
        QTest::newRow("erased, nothing saved") << "" << "" << "92";
        QTest::newRow("erased, 75 saved") << "75" << "" << "75";
    }
    void qualities_reach_the_job()
    {
        QFETCH(QString, saved);
        QFETCH(QString, typed);
        QFETCH(QString, quality);
        App app;
        if (!saved.isEmpty())
            UI::write_data_dict(QStringLiteral("zip_num"), saved);
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString folder = choose_pages(app);
        QLineEdit *edit = app.window.line_edit3_2;
        if (typed.isEmpty()) {
            edit->setFocus();
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QString());
            QCOMPARE(app.answers.boxes.size(), 0);  // an empty field is not an error
        } else {
            edit->clear();
            QTest::keyClicks(edit, typed);
        }
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QCOMPARE(app.answers.texts().value(0), confirmation(QStringLiteral("普通"), "jpg", quality, folder));
        QVERIFY(app.window.my_dialog3);
        QCOMPARE(app.window.my_dialog3->zip_num, quality.toLongLong());
        QCOMPARE(UI::read_data_dict(QStringLiteral("zip_num")), std::optional<QString>(quality));
        QVERIFY(job_ended(app.window.my_dialog3));
    }

    void typed_folder_in_force()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString chosen = choose_pages(app);
        const QString typed = app.work.file(QStringLiteral("other"));
        make_pages(typed, 2);
        retype(app.window.line_edit3_1, typed);
        QCOMPARE(app.window.pdf_dir2, std::optional<QString>(typed));
        app.answers.answer(ModalAnswerer::Yes);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QCOMPARE(app.answers.texts().value(0), confirmation(QStringLiteral("普通"), "jpg", "92", typed));
        QVERIFY(app.window.my_dialog3);
        QCOMPARE(app.window.my_dialog3->png_dir, typed);
        QCOMPARE(UI::read_data_dict(QStringLiteral("pdf_dir2")), std::optional<QString>(typed));
        QVERIFY(job_ended(app.window.my_dialog3));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        QCOMPARE(entries(app.work.file(QStringLiteral("普通图(压缩后)"))), (QStringList{"page_0.jpg", "page_1.jpg"}));
        QCOMPARE(entries(chosen).size(), 3);

        // An emptied field: no folder chosen.
        retype(app.window.line_edit3_1, QString());
        QVERIFY(!app.window.pdf_dir2);
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QCOMPARE(app.answers.texts().value(1), kNoFolder);
        QCOMPARE(app.answers.boxes.size(), 2);
    }

    void cancelled_chooser_keeps_folder()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString folder = choose_pages(app);
        app.answers.choose(QString());
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QVERIFY(app.answers.idle());
        QCOMPARE(app.window.line_edit3_1->text(), folder);
        QCOMPARE(app.window.pdf_dir2, std::optional<QString>(folder));
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), QByteArray("{}"));
    }

    void width_mode_survives_panel_switch()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString folder = choose_pages(app, QStringLiteral("pages"), 900, 300);
        QComboBox *width = app.window.combo_box3_1;
        width->setFocus();
        QTest::keyClick(width, Qt::Key_Down);  // 普通 -> 720p
        QCOMPARE(width->currentText(), QStringLiteral("720p"));
        QCOMPARE(app.window.width_model, QStringLiteral("720p"));

        go_to(app.window, QStringLiteral("图片拼接"));
        go_to(app.window, QStringLiteral("图片压缩"));
        QCOMPARE(app.window.combo_box3_1->currentText(), QStringLiteral("720p"));
        QCOMPARE(app.window.line_edit3_1->text(), folder);
        QCOMPARE(app.window.pdf_dir2, std::optional<QString>(folder));

        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QCOMPARE(app.answers.texts().value(0), confirmation("720p", "jpg", "92", folder));
        QVERIFY(app.window.my_dialog3);
        QCOMPARE(app.window.my_dialog3->width_model, QStringLiteral("720p"));
        QCOMPARE(UI::read_data_dict(QStringLiteral("width_model")), std::optional<QString>("720p"));
        QVERIFY(job_ended(app.window.my_dialog3));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        const QString out_dir = app.work.file(QStringLiteral("720P图(压缩后)"));
        QCOMPARE(entries(out_dir), (QStringList{"page_0.jpg", "page_1.jpg", "page_2.jpg"}));
        QVERIFY(qAbs(image_info(out_dir + QStringLiteral("/page_0.jpg")).width - 720) <= 1);
    }

    // A rebuilt panel shows the width mode and picture type in force, saved or chosen.
    void combo_choices_after_panel_switch_data()
    {
        QTest::addColumn<bool>("width");  // which combo box is used: width mode, else picture type
        QTest::addColumn<bool>("saved");  // width_model 1080p and picture_type png saved
        QTest::addColumn<QString>("chosen");
        QTest::newRow("width mode, nothing saved") << true << false << "720p";
        QTest::newRow("width mode, 1080p saved") << true << true << "720p";
        QTest::newRow("picture type, nothing saved") << false << false << "png";
        QTest::newRow("picture type, png saved") << false << true << "jpg";
    }
    void combo_choices_after_panel_switch()
    {
        QFETCH(bool, width);
        QFETCH(bool, saved);
        QFETCH(QString, chosen);
        App app;
        if (saved) {
            UI::write_data_dict(QStringLiteral("width_model"), QStringLiteral("1080p"));
            UI::write_data_dict(QStringLiteral("picture_type"), QStringLiteral("png"));
        }
        const QString other = width ? (saved ? "png" : "jpg") : (saved ? "1080p" : QStringLiteral("普通"));
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString folder = choose_pages(app);
        choose_item(width ? app.window.combo_box3_1 : app.window.combo_box3_2, chosen);
        QCOMPARE(width ? app.window.width_model : app.window.picture_type, chosen);

        go_to(app.window, QStringLiteral("图片拼接"));
        go_to(app.window, QStringLiteral("图片压缩"));
        QCOMPARE((width ? app.window.combo_box3_1 : app.window.combo_box3_2)->currentText(), chosen);
        QCOMPARE((width ? app.window.combo_box3_2 : app.window.combo_box3_1)->currentText(), other);
        QCOMPARE(width ? app.window.width_model : app.window.picture_type, chosen);
        QCOMPARE(width ? app.window.picture_type : app.window.width_model, other);

        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QCOMPARE(app.answers.texts().value(0),
                 width ? confirmation(chosen, other, "92", folder) : confirmation(other, chosen, "92", folder));
        QVERIFY(app.window.my_dialog3);
        QCOMPARE(width ? app.window.my_dialog3->width_model : app.window.my_dialog3->picture_type, chosen);
        QCOMPARE(width ? app.window.my_dialog3->picture_type : app.window.my_dialog3->width_model, other);
        QVERIFY(job_ended(app.window.my_dialog3));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));

        // Once confirmed they are the saved ones, which the next visit shows too.
        go_to(app.window, QStringLiteral("图片拼接"));
        go_to(app.window, QStringLiteral("图片压缩"));
        QCOMPARE((width ? app.window.combo_box3_1 : app.window.combo_box3_2)->currentText(), chosen);
        QCOMPARE(UI::read_data_dict(width ? QStringLiteral("width_model") : QStringLiteral("picture_type")),
                 std::optional<QString>(chosen));
    }

    void start_refusals_data()
    {
        QTest::addColumn<QStringList>("names");  // files of the chosen folder; none: no folder chosen
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no folder in force") << QStringList() << QStringLiteral("警告") << kNoFolder;
        QTest::newRow("upper-case JPG passes") << QStringList{"IMG_1.JPG"} << QStringLiteral("提示") << QString();
        QTest::newRow("text file only")
            << QStringList{"notes.txt"} << QStringLiteral("警告")
            << kNoImage + QStringLiteral("（只认文件名以 .png、.jpg 或 .jpeg 结尾的图片，大小写均可；已跳过“notes.txt”）");
        QTest::newRow("scanjpg is no image name")
            << QStringList{"scanjpg"} << QStringLiteral("警告")
            << kNoImage + QStringLiteral("（只认文件名以 .png、.jpg 或 .jpeg 结尾的图片，大小写均可；已跳过“scanjpg”）");
    }
    void start_refusals()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, title);
        QFETCH(QString, text);
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString folder = app.work.file(QStringLiteral("pictures"));
        if (!names.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            for (const QString &name : names)
                write_bytes(folder + QLatin1Char('/') + name, "x");
            app.answers.choose(folder);
            press(app.window.centralWidget(), QStringLiteral("自定义路径"));
            QCOMPARE(app.window.pdf_dir2, std::optional<QString>(folder));
        }
        app.answers.answer(ModalAnswerer::Escape);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QCOMPARE(app.answers.titles(), QStringList{title});
        if (!text.isEmpty())
            QCOMPARE(app.answers.texts(), QStringList{text});
        QVERIFY(!app.window.my_dialog3);
        QVERIFY(!app.window.progress);
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), QByteArray("{}"));
    }

    void image_folder_as_output_folder_refused()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString folder = choose_pages(app, QStringLiteral("普通图(压缩后)"));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QVERIFY2(app.answers.texts().first().contains(QStringLiteral("普通图(压缩后)")),
                 qPrintable(app.answers.texts().first()));
        QVERIFY(!app.window.my_dialog3);
        QCOMPARE(entries(folder).size(), 3);
    }

    // Last: quitting marks the thread's event loops as done for the rest of the run.
    void quit_button_ends_the_event_loop()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        QEventLoop loop;
        QTimer::singleShot(0, app.window.push_button3_3.data(), &QPushButton::click);
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
    }
};

QTEST_MAIN(ZipPanelTest)
#include "test_zip_panel.moc"
