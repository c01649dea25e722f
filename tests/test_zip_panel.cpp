// The compression panel, driven through its widgets.
#include "saved_values.h"
#include "settings.h"
#include "support_gui.h"
#include "tool.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// These texts are compared with the boxes character for character, so a change of wording or
// punctuation in the panel has to be made here too. kNoImage is only the beginning of its message:
// the refusal rows append the accepted endings and the name of the skipped file.
const QString kNoFolder = QStringLiteral("亲！你还没有选择图片所在文件夹");
const QString kNoImage = QStringLiteral("你当前路径下没有任何png或者jpg图片");
const QString kNotWhole = QStringLiteral("亲！只能输入整数");

QString confirmation(const QString &width, const QString &type, const QString &quality, const QString &folder)
{
    // In “%3%” the last percent sign is literal text, so a quality of 92 reads “92%”. The arg()
    // call with several strings fills the places in one pass, so a folder whose name contains
    // something like %1 is not expanded again.
    return QStringLiteral("你的当前配置是：宽度模式：<b>“%1”</b>, 格式: <b>“%2”</b>， 压缩比：<b>“%3%”</b><br>"
                          "路径：<b>“%4”</b><br>是否确认？")
        .arg(width, type, quality, folder);
}

// An image folder of count pages, chosen with "自定义路径" on the compression panel.
QString choose_pages(App &app, const QString &name = QStringLiteral("pages"), int count = 3)
{
    const QString folder = app.work.file(name);
    make_pages(folder, count);
    // The reply has to be in place before the press, because the chooser opens while the click is
    // still being handled.
    app.answers.choose(folder);
    press(app.window.centralWidget(), QStringLiteral("自定义路径"));
    return folder;
}

// Replaces the whole text of a field by typing, as the user would.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    // With everything selected the first typed key replaces the old text. An empty text would type
    // no key at all and leave the field as it was, so that case deletes the selection with
    // Backspace instead. keyClicks passes characters as Latin-1, so paths typed this way must stay
    // within that set.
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
    // findText gives -1 for a missing item, and the loop below could never reach that index. The
    // check returns from this helper only: the test is marked as failed, but its caller carries
    // on.
    const int target = combo->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    // One key moves one item, and the index is read again each time: from “1080p” at 2 to “720p”
    // at 1 takes a single Up. If the item is already current, no key is sent and the combo reports
    // no choice. Real keys matter here, since setCurrentIndex() would not emit activated().
    while (combo->currentIndex() != target)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}

// Looks the widget up on every call, as do the three helpers below. A visit elsewhere rebuilds the
// panel, so a pointer taken before revisit() must not be used after it.
QLineEdit *folder_field(MainWindow &window)
{
    return in_panel<QLineEdit>(window, "folder_field");
}

QLineEdit *quality_field(MainWindow &window)
{
    return in_panel<QLineEdit>(window, "quality_field");
}

QComboBox *width_box(MainWindow &window)
{
    return in_panel<QComboBox>(window, "width_box");
}

QComboBox *picture_type_box(MainWindow &window)
{
    return in_panel<QComboBox>(window, "picture_type_box");
}

// Leaves the compression panel and comes back to a rebuilt one.
void revisit(MainWindow &window)
{
    // Going away and back shows whether a choice is held by the window, since the widgets that
    // displayed it are replaced.
    go_to(window, QStringLiteral("图片拼接"));
    go_to(window, QStringLiteral("图片压缩"));
}

}  // namespace

// Each test builds its own App, whose work folder holds the data.json store, the pages and the
// outputs. The usual course is to open the panel, set the controls, prepare a reply for the coming
// box, press the start button and wait with jobs_settled() before looking at boxes, files and
// store. Values in force, read from window.values(), are checked apart from remembered ones, read
// from the store: the first change with the controls, the second only after a confirmed start. The
// slots run in the order they are declared, which the last test depends on.
class ZipPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void combo_items()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        QCOMPARE(app.window.centralWidget()->objectName(), QStringLiteral("compression_panel"));
        // Collects the texts in index order, so the comparisons fix the order of the items as
        // well. The keyboard steps in other tests rely on it, for instance on jpg standing above
        // png.
        auto items = [](QComboBox *combo) {
            QStringList list;
            for (int i = 0; i < combo->count(); ++i)
                list << combo->itemText(i);
            return list;
        };
        QCOMPARE(items(width_box(app.window)), (QStringList{QStringLiteral("普通"), "720p", "1080p"}));
        QCOMPARE(items(picture_type_box(app.window)), (QStringList{"jpg", "png"}));
        QCOMPARE(in_panel<QPushButton>(app.window, "compress_button")->text(), QStringLiteral("一键压缩"));
    }

    void prefill_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QString>("folder");  // field text; also the folder in force unless empty
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("quality");
        QTest::newRow("empty store") << QByteArray("{}") << "" << QStringLiteral("普通") << "jpg" << "92";
        // With no folder saved, the field is derived from the last PDF: its own folder plus 单列长图,
        // so D:/docs/a.pdf gives D:/docs/单列长图.
        QTest::newRow("pdf_path only") << QByteArray("{\"pdf_path\": \"D:/docs/a.pdf\"}")
                                       << QStringLiteral("D:/docs/单列长图") << QStringLiteral("普通") << "jpg"
                                       << "92";
        // A saved pdf_dir2 wins over the folder derived from pdf_path.
        QTest::newRow("pdf_dir2 saved too")
            << QByteArray("{\"pdf_path\": \"D:/docs/a.pdf\", \"pdf_dir2\": \"E:/photos\"}") << "E:/photos"
            << QStringLiteral("普通") << "jpg" << "92";
        QTest::newRow("saved width, type and quality")
            << QByteArray("{\"width_model\": \"1080p\", \"picture_type\": \"png\", \"zip_num\": \"75\"}") << ""
            << "1080p" << "png" << "75";
        // Both a null and a text such as “7.5” count as no saved quality, so the field falls back
        // to 92 without a complaint.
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
        // The store is written after the window exists but before the panel is opened, so the row
        // passes only if the values are read when the panel is built.
        write_bytes(app.work.file(QStringLiteral("data.json")), store);
        go_to(app.window, QStringLiteral("图片压缩"));
        QCOMPARE(folder_field(app.window)->text(), folder);
        // An empty field means that no folder is in force, which is an empty optional and not an
        // optional holding an empty string.
        QCOMPARE(app.window.values().compression_folder, folder.isEmpty() ? std::optional<QString>() : std::optional<QString>(folder));
        QCOMPARE(width_box(app.window)->currentText(), width);
        QCOMPARE(app.window.values().width_model, width);
        QCOMPARE(picture_type_box(app.window)->currentText(), type);
        QCOMPARE(app.window.values().picture_type, type);
        QCOMPARE(quality_field(app.window)->text(), quality);
        QCOMPARE(app.window.values().quality, std::optional<QString>(quality));
        // Opening the panel must not write: the store stays the same byte for byte, even where a
        // fallback replaced an unusable value on screen.
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), store);
    }

    // The combo slots print the chosen text; the prefill must not reach them.
    void combo_slots_only_on_a_choice()
    {
        App app;
        SavedValues saved;
        // Both saved values differ from the defaults 普通 and jpg, so the prefill really has to move
        // both combo boxes.
        saved.width_model = QStringLiteral("1080p");
        saved.picture_type = QStringLiteral("png");
        remember(saved);
        StdoutCapture built;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString printed_by_build = built.lines().join(QLatin1Char('\n'));

        // The lines of the first capture are already read at this point, which keeps the output of
        // building the panel apart from the output of the key press.
        StdoutCapture chosen;
        picture_type_box(app.window)->setFocus();
        // The saved png is the second item, so one Up lands on jpg.
        QTest::keyClick(picture_type_box(app.window), Qt::Key_Up);
        const QString printed_by_choice = chosen.lines().join(QLatin1Char('\n'));

        QVERIFY2(!printed_by_build.contains(QStringLiteral("1080p")), qPrintable(printed_by_build));
        QVERIFY2(!printed_by_build.contains(QStringLiteral("png")), qPrintable(printed_by_build));
        QCOMPARE(app.window.values().picture_type, QStringLiteral("jpg"));
        // Compares the whole output and not just a part of it: a slot that ran twice would give
        // two lines and fail.
        QCOMPARE(printed_by_choice, QStringLiteral("jpg"));
    }

    void quality_edits_data()
    {
        // The quality column is the value in force and the field column is what the widget shows;
        // they differ after a refusal and after erasing.
        QTest::addColumn<bool>("emptied");  // the field is emptied first
        QTest::addColumn<QString>("keys");  // \b is Backspace
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("boxes");
        QTest::newRow("8 then 5") << true << "85" << "85" << "85" << 0;
        // “8” is accepted first, then “8.” is refused: one box opens, the field is emptied and the
        // 8 stays in force.
        QTest::newRow("a dot after a digit") << true << "8." << "8" << "" << 1;
        // The first Backspace leaves “9”, but once the field is empty the value in force is 92
        // again, not 9. An empty field opens no box.
        QTest::newRow("erasing the last character") << false << "\b\b" << "92" << "" << 0;
        QTest::newRow("erased, then 7") << false << "\b\b7" << "7" << "7" << 0;
        QTest::newRow("zero") << true << "0" << "0" << "0" << 0;
        // There is no upper limit on the field: 500 is taken as typed, just as 0 is.
        QTest::newRow("500") << true << "500" << "500" << "500" << 0;
        // The field is not emptied first, so the refused text is “92x”. It is cleared as a whole,
        // while 92 stays in force.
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
        QLineEdit *edit = quality_field(app.window);
        if (emptied)
            edit->clear();
        for (const QChar key : keys) {
            // Any key may open a warning that blocks until it is answered, so a reply is prepared
            // before each one. Only boxes that really opened are counted below, so replies that
            // were not needed do no harm.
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
        QCOMPARE(app.window.values().quality, std::optional<QString>(quality));
    }

    // One whole compression from the panel: the columns of the last converted
    // PDF, a width mode kept across a visit elsewhere, the reply printed, the
    // outputs written and the values remembered.
    void compression_from_the_panel()
    {
        App app;
        const QString pdf = app.work.file(QStringLiteral("a.pdf"));
        SavedValues saved;
        // Only the path of the PDF matters here. The file is never created; its folder merely
        // leads the panel to the 单列长图 folder filled below.
        saved.pdf_path = pdf;
        remember(saved);
        const QString folder = app.work.file(QStringLiteral("单列长图"));
        make_pages(folder, 3, 900, 300);
        go_to(app.window, QStringLiteral("图片压缩"));
        QCOMPARE(folder_field(app.window)->text(), folder);
        choose_item(width_box(app.window), QStringLiteral("720p"));
        QCOMPARE(app.window.values().width_model, QStringLiteral("720p"));
        // Nothing has been confirmed yet, so the 720p seen after this visit comes from the value
        // in force and not from the store.
        revisit(app.window);
        QCOMPARE(width_box(app.window)->currentText(), QStringLiteral("720p"));
        QCOMPARE(folder_field(app.window)->text(), folder);

        app.answers.answer(ModalAnswerer::Enter);
        StdoutCapture output;
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        // The outputs, the printed lines and the store are read only after the job has settled;
        // any earlier and they could still be incomplete.
        QVERIFY(jobs_settled(app.window));
        const QString printed = output.lines().join(QLatin1Char('\n'));
        // value(0) gives an empty string when no box opened, so the comparison fails cleanly
        // instead of reading past the end of the list. Only the first box is the confirmation;
        // later ones are covered by the check for failures.
        QCOMPARE(app.answers.titles().value(0), QStringLiteral("提示"));
        QCOMPARE(app.answers.texts().value(0), confirmation("720p", "jpg", "92", folder));
        // The code must be a whole line, but other printed lines are allowed around it.
        QVERIFY2(printed.split(QLatin1Char('\n')).contains(QStringLiteral("16384")), qPrintable(printed));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        // Remembered once confirmed, in the store's order.
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))),
                 QByteArray("{\"pdf_path\": ") + settings_quote(pdf)
                     + ", \"width_model\": \"720p\", \"picture_type\": \"jpg\", \"zip_num\": \"92\", \"pdf_dir2\": "
                     + settings_quote(folder) + "}");
        // The output folder stands beside the image folder and is named after the width mode, with
        // 720p written as 720P.
        const QString out_dir = app.work.file(QStringLiteral("720P图(压缩后)"));
        QCOMPARE(entries(out_dir), (QStringList{"page_0.jpg", "page_1.jpg", "page_2.jpg"}));
        for (const QString &name : entries(out_dir)) {
            const PixelSample image = image_info(out_dir + QLatin1Char('/') + name);
            // A page of 900 by 300 scaled to a width of 720 is 300 * 720 / 900 = 240 high. One
            // pixel either way is allowed for rounding.
            QVERIFY2(qAbs(image.width - 720) <= 1 && qAbs(image.height - 240) <= 1, qPrintable(name));
        }
        // The image folder still holds just its three pages, so no output was written into it.
        QCOMPARE(entries(folder).size(), 3);
    }

    // The confirmation's replies: Yes and Enter go on; No, Escape and closing
    // the box stop with nothing written or remembered.
    void confirmation_replies_data()
    {
        // The reply travels as a plain int, a type the data table handles without any declaration,
        // and is cast back to the enum when it is used.
        QTest::addColumn<int>("reply");
        QTest::addColumn<bool>("goes_on");
        QTest::addColumn<QString>("code");  // the reply as printed
        // Enter prints the same code as Yes, so Yes is the default button. Escape and closing the
        // box print the code of No.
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
        const QString folder = choose_pages(app, QStringLiteral("pages"), 1);
        QCOMPARE(app.window.values().compression_folder, std::optional<QString>(folder));
        // Choosing a folder puts it in force at once but leaves the store empty. This is also the
        // state that the refused rows are compared with later.
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), QByteArray("{}"));

        app.answers.answer(ModalAnswerer::Answer(reply));
        StdoutCapture output;
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QVERIFY(jobs_settled(app.window));
        const QString printed = output.lines().join(QLatin1Char('\n'));
        QCOMPARE(app.answers.titles().value(0), QStringLiteral("提示"));
        QCOMPARE(app.answers.texts().value(0), confirmation(QStringLiteral("普通"), "jpg", "92", folder));
        QVERIFY2(printed.split(QLatin1Char('\n')).contains(code), qPrintable(printed));
        const QString out_dir = app.work.file(QStringLiteral("普通图(压缩后)"));
        if (!goes_on) {
            // Exactly one box: after a refusal no further message follows. The early return keeps
            // these rows away from the checks for a finished job.
            QCOMPARE(app.answers.boxes.size(), 1);
            QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), QByteArray("{}"));
            QVERIFY(!app.window.jobs().progress_dialog());
            QVERIFY(!job_of<ZipPng>(app.window, JobKind::Compress));
            QVERIFY(!QFileInfo::exists(out_dir));
            return;
        }
        // The progress dialog and the job can still be reached after the work has settled, which
        // is what allows other tests to inspect the job's fields.
        QVERIFY(app.window.jobs().progress_dialog());
        QVERIFY(job_of<ZipPng>(app.window, JobKind::Compress));
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        QCOMPARE(SavedValues::read().pdf_dir2, std::optional<QString>(folder));
        QCOMPARE(entries(out_dir), QStringList{QStringLiteral("page_0.jpg")});
    }

    // What each control passes to the job, shown in the confirmation, and
    // remembered for the next visit; a rebuilt panel shows the choices in force.
    void controls_reach_the_job_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QString>("width");    // chosen in the width box; empty: untouched
        QTest::addColumn<QString>("type");     // chosen in the picture type box; empty: untouched
        QTest::addColumn<QString>("keys");     // typed into the emptied quality field; \b\b erases it
        QTest::addColumn<bool>("typed_folder");  // a folder typed over the chosen one
        // The last three columns are the expected results. The same three values are looked for in
        // the confirmation, the job, the store and the panel opened afterwards.
        QTest::addColumn<QString>("width_model");
        QTest::addColumn<QString>("picture_type");
        QTest::addColumn<QString>("quality");
        const QByteArray empty("{}");
        const QByteArray saved_choices("{\"width_model\": \"1080p\", \"picture_type\": \"png\"}");
        const QString normal = QStringLiteral("普通");
        QTest::newRow("nothing chosen") << empty << "" << "" << "" << false << normal << "jpg" << "92";
        QTest::newRow("720p") << empty << "720p" << "" << "" << false << "720p" << "jpg" << "92";
        QTest::newRow("png") << empty << "" << "png" << "" << false << normal << "png" << "92";
        QTest::newRow("1080p and png saved, untouched") << saved_choices << "" << "" << "" << false << "1080p" << "png"
                                                        << "92";
        // A choice replaces only its own saved value: 720p takes the place of 1080p, while the
        // saved png stays.
        QTest::newRow("1080p and png saved, 720p chosen") << saved_choices << "720p" << "" << "" << false << "720p"
                                                          << "png" << "92";
        QTest::newRow("1080p and png saved, jpg chosen") << saved_choices << "" << "jpg" << "" << false << "1080p"
                                                         << "jpg" << "92";
        QTest::newRow("quality 0") << empty << "" << "" << "0" << false << normal << "jpg" << "0";
        QTest::newRow("quality 500") << empty << "" << "" << "500" << false << normal << "jpg" << "500";
        // An erased quality falls back to the saved one, or to 92 if none is saved. This row and
        // the next differ only in the store.
        QTest::newRow("quality erased, nothing saved") << empty << "" << "" << "\b\b" << false << normal << "jpg"
                                                       << "92";
        QTest::newRow("quality erased, 75 saved") << QByteArray("{\"zip_num\": \"75\"}") << "" << "" << "\b\b" << false
                                                  << normal << "jpg" << "75";
        QTest::newRow("typed folder") << empty << "" << "" << "" << true << normal << "jpg" << "92";
    }
    void controls_reach_the_job()
    {
        QFETCH(QByteArray, store);
        QFETCH(QString, width);
        QFETCH(QString, type);
        QFETCH(QString, keys);
        QFETCH(bool, typed_folder);
        QFETCH(QString, width_model);
        QFETCH(QString, picture_type);
        QFETCH(QString, quality);
        App app;
        write_bytes(app.work.file(QStringLiteral("data.json")), store);
        go_to(app.window, QStringLiteral("图片压缩"));
        QString folder = choose_pages(app, QStringLiteral("pages"), 1);
        if (typed_folder) {
            folder = app.work.file(QStringLiteral("other"));
            make_pages(folder, 1);
            // The typed folder replaces the one chosen before it as soon as the text changes; no
            // Enter or button is needed.
            retype(folder_field(app.window), folder);
            QCOMPARE(app.window.values().compression_folder, std::optional<QString>(folder));
        }
        if (!width.isEmpty())
            choose_item(width_box(app.window), width);
        if (!type.isEmpty())
            choose_item(picture_type_box(app.window), type);
        // Checked before the start button is pressed, so these values come from the controls and
        // the prefill alone.
        QCOMPARE(app.window.values().width_model, width_model);
        QCOMPARE(app.window.values().picture_type, picture_type);
        revisit(app.window);
        QCOMPARE(width_box(app.window)->currentText(), width_model);
        QCOMPARE(picture_type_box(app.window)->currentText(), picture_type);
        QCOMPARE(folder_field(app.window)->text(), folder);
        // Fetched after revisit(), since the earlier field belonged to the panel that was
        // replaced. The quality is therefore typed after the visit, and only its remembered value
        // is checked on a later one.
        QLineEdit *edit = quality_field(app.window);
        if (keys == QLatin1String("\b\b")) {
            edit->setFocus();
            // Puts the cursor at the end without selecting anything, so that the two Backspaces
            // remove one digit each: “75”, “7”, then empty. Both rows that erase start from two
            // digits.
            edit->end(false);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QString());
            QCOMPARE(app.answers.boxes.size(), 0);  // an empty field is not an error
        } else if (!keys.isEmpty()) {
            // Without this the typed keys would be added to the prefilled text, and “0” could
            // become “920”.
            edit->clear();
            QTest::keyClicks(edit, keys);
        }

        app.answers.answer(ModalAnswerer::Yes);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.texts().value(0), confirmation(width_model, picture_type, quality, folder));
        const ZipPng *job = job_of<ZipPng>(app.window, JobKind::Compress);
        QVERIFY(job);
        QCOMPARE(job->width_model, width_model);
        QCOMPARE(job->picture_type, picture_type);
        // The job holds the quality as a number while the panel and the store hold it as text. The
        // job receives 0 and 500 unchanged.
        QCOMPARE(job->zip_num, quality.toLongLong());
        QCOMPARE(job->png_dir, folder);
        QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
        const SavedValues remembered = SavedValues::read();
        // A confirmed start stores all four values, including those that were left at their
        // defaults.
        QCOMPARE(remembered.width_model, std::optional<QString>(width_model));
        QCOMPARE(remembered.picture_type, std::optional<QString>(picture_type));
        QCOMPARE(remembered.zip_num, std::optional<QString>(quality));
        QCOMPARE(remembered.pdf_dir2, std::optional<QString>(folder));

        // The next visit shows what was remembered.
        revisit(app.window);
        QCOMPARE(width_box(app.window)->currentText(), width_model);
        QCOMPARE(picture_type_box(app.window)->currentText(), picture_type);
        QCOMPARE(quality_field(app.window)->text(), quality);
        QCOMPARE(folder_field(app.window)->text(), folder);
    }

    void cancelled_chooser_keeps_folder()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        const QString folder = choose_pages(app);
        // An empty path is what a cancelled folder chooser returns. It must not be taken for a
        // choice, or it would clear the field.
        app.answers.choose(QString());
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        QVERIFY(app.answers.idle());
        QCOMPARE(folder_field(app.window)->text(), folder);
        QCOMPARE(app.window.values().compression_folder, std::optional<QString>(folder));
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), QByteArray("{}"));
    }

    void emptied_folder_field_refused()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        choose_pages(app);
        retype(folder_field(app.window), QString());
        // Emptying the field takes the chosen folder out of force, so the start below is refused
        // and does not fall back to the earlier choice.
        QVERIFY(!app.window.values().compression_folder);
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.texts(), QStringList{kNoFolder});
        QVERIFY(!job_of<ZipPng>(app.window, JobKind::Compress));
    }

    void start_refusals_data()
    {
        QTest::addColumn<QStringList>("names");  // files of the chosen folder; none: no folder chosen
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no folder in force") << QStringList() << QStringLiteral("警告") << kNoFolder;
        // This row shows that the ending is accepted in upper case: the box is the confirmation
        // and not a warning. Its expected text is left empty, which skips the text comparison.
        QTest::newRow("upper-case JPG passes") << QStringList{"IMG_1.JPG"} << QStringLiteral("提示") << QString();
        QTest::newRow("text file only")
            << QStringList{"notes.txt"} << QStringLiteral("警告")
            << kNoImage + QStringLiteral("（只认文件名以 .png、.jpg 或 .jpeg 结尾的图片，大小写均可；已跳过“notes.txt”）");
        // The name ends in the letters jpg but has no dot before them, so it does not count as an
        // image.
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
            // The content is no real image. It does not have to be, since the rows are decided by
            // file names and none of them gets as far as a running job.
            for (const QString &name : names)
                write_bytes(folder + QLatin1Char('/') + name, "x");
            app.answers.choose(folder);
            press(app.window.centralWidget(), QStringLiteral("自定义路径"));
            QCOMPARE(app.window.values().compression_folder, std::optional<QString>(folder));
        }
        // Escape closes a warning and also declines the confirmation, so the accepted row stops
        // here too and the checks for no job and an unchanged store hold for every row.
        app.answers.answer(ModalAnswerer::Escape);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{title});
        if (!text.isEmpty())
            QCOMPARE(app.answers.texts(), QStringList{text});
        QVERIFY(!job_of<ZipPng>(app.window, JobKind::Compress));
        QVERIFY(!app.window.jobs().progress_dialog());
        QCOMPARE(read_bytes(app.work.file(QStringLiteral("data.json"))), QByteArray("{}"));
    }

    void image_folder_as_output_folder_refused()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        // The chosen folder bears the name that the 普通 mode gives to its output folder and lies in
        // the same place, so the outputs would land among their own sources.
        const QString folder = choose_pages(app, QStringLiteral("普通图(压缩后)"));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键压缩"));
        QVERIFY(jobs_settled(app.window));
        QCOMPARE(app.answers.titles(), QStringList{QStringLiteral("警告")});
        QVERIFY2(app.answers.texts().first().contains(QStringLiteral("普通图(压缩后)")),
                 qPrintable(app.answers.texts().first()));
        QVERIFY(!job_of<ZipPng>(app.window, JobKind::Compress));
        // All three pages are still there after the refusal, with nothing added.
        QCOMPARE(entries(folder).size(), 3);
    }

    // Last: quitting marks the thread's event loops as done for the rest of the run.
    void quit_button_ends_the_event_loop()
    {
        App app;
        go_to(app.window, QStringLiteral("图片压缩"));
        QEventLoop loop;
        // A timer of 0 fires only once the loop runs, so the click happens inside exec(). Clicked
        // before that, the button would have no running loop to end.
        QTimer::singleShot(0, in_panel<QPushButton>(app.window, "quit_button"), &QPushButton::click);
        // If the button does not end the loop, this ends it after 5 seconds with code 1, so the
        // test fails instead of hanging. The loop is also the context object, so a pending timer
        // never calls the lambda after the loop is gone.
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the generated moc code has to be included after
// it; without that the build lacks the class's meta-object, through which the test slots are
// found.
QTEST_MAIN(ZipPanelTest)
#include "test_zip_panel.moc"
