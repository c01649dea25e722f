// What users share and attackers plant: output folders that are links,
// links under the names a job writes, a second job on the same folder, a
// stitch refused after the earlier result was made. Through the real
// command line and through the window.
#include "cli_support.h"
#include "output_folder.h"
#include "output_names.h"
#include "support_gui.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

namespace {

QStringList hidden_too(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A book folder as users have one: the PDF, its pages, notes beside them,
// and a Documents folder with a hidden file next door.
void make_book(const QString &root)
{
    QDir().mkpath(root + "/book");
    make_pdf(root + "/book/book.pdf", {{100, 120}, {100, 120}});
    make_pages(root + "/book/导出图片", 3, 30, 40);
    write_bytes(root + "/book/notes.txt", "notes");
    QDir().mkpath(root + "/Documents");
    write_bytes(root + "/Documents/letter.txt", "letter");
    write_bytes(root + "/Documents/.config", "hidden");
}

// Each job and the output folder it writes, from the book folder's root.
void job_columns()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output");
}

void job_rows(const char *tag)
{
    const QString pages = QStringLiteral("book/导出图片");
    auto row = [&](const char *job, const QStringList &arguments, const QString &output) {
        QTest::addRow("%s, %s", job, tag) << arguments << output;
    };
    row("convert", {"convert", "book/book.pdf"}, "book/导出图片");
    row("long", {"long", pages}, "book/一键长图");
    row("column", {"column", "2", pages}, "book/单列长图");
    row("grid", {"grid", "1", "2", "0", pages}, "book/矩阵长图");
    row("compress", {"compress", "720p", "jpg", "80", pages}, "book/720P图(压缩后)");
}

}  // namespace

class SafetyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An output folder that is a link, to another folder or to the one it
    // sits in, is refused before anything happens, and nothing anywhere goes.
    void linked_output_folder_is_refused_data()
    {
        job_columns();
        QTest::addColumn<QString>("target");
        const QString pages = QStringLiteral("book/导出图片");
        for (const char *target : {"../Documents", "."}) {
            auto row = [&](const char *job, const QStringList &arguments, const QString &output) {
                QTest::addRow("%s, link to %s", job, target) << arguments << output << QString::fromUtf8(target);
            };
            row("convert", {"convert", "book/book.pdf"}, "book/导出图片");
            row("long", {"long", pages}, "book/一键长图");
            row("column", {"column", "2", pages}, "book/单列长图");
            row("grid", {"grid", "1", "2", "0", pages}, "book/矩阵长图");
            row("compress", {"compress", "普通", "png", "80", pages}, "book/普通图(压缩后)");
        }
    }
    void linked_output_folder_is_refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(QString, target);
        QTemporaryDir root;
        make_book(root.path());
        if (output.endsWith(kPageImageFolder)) {
            // The pages live elsewhere; the link stands where the conversion writes.
            QVERIFY(QDir().rename(root.filePath(output), root.filePath("pages")));
            for (QString &argument : arguments)
                argument.replace(QStringLiteral("book/导出图片"), QStringLiteral("pages"));
        }
        QVERIFY(QFile::link(target, root.filePath(output)));
        const QStringList book = hidden_too(root.filePath("book"));
        const QStringList documents = hidden_too(root.filePath("Documents"));

        const ProgramRun result = run(root.path(), arguments);
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("is a link")), qPrintable(result.err));
        QCOMPARE(hidden_too(root.filePath("book")), book);
        QCOMPARE(hidden_too(root.filePath("Documents")), documents);
        QCOMPARE(read_bytes(root.filePath("Documents/.config")), QByteArray("hidden"));
        QVERIFY(QFileInfo(root.filePath("book/book.pdf")).size() > 0);
    }

    // A second job on a folder that a job holds is refused with the reason,
    // whichever process holds it, and changes nothing there.
    void folder_held_by_another_job_data()
    {
        job_columns();
        job_rows("held");
    }
    void folder_held_by_another_job()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QTemporaryDir root;
        make_book(root.path());
        const bool conversion = output.endsWith(kPageImageFolder);
        QDir().mkpath(root.filePath(output));
        if (!conversion)
            write_bytes(root.filePath(output + "/page_0.png"), "earlier result");
        OutputFolder held;
        VERIFY_DONE(held.open(root.filePath(output), JobKind::Column));
        const QStringList before = hidden_too(root.filePath(output));

        const ProgramRun result = run(root.path(), arguments);
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("another job is writing the folder")), qPrintable(result.err));
        QCOMPARE(hidden_too(root.filePath(output)), before);
        if (conversion)
            QCOMPARE(image_info(root.filePath(output + "/page_0.png")).width, 30);
        else
            QCOMPARE(read_bytes(root.filePath(output + "/page_0.png")), QByteArray("earlier result"));

        // Let go, the same job runs.
        held = OutputFolder();
        QCOMPARE(run(root.path(), arguments).exit, 0);
    }

    // Out of room mid-file (a file size limit stands in for a full disk or
    // FAT32's 4 GB): the job fails with the reason, leaves no temporary file
    // and no half-written image, and does not hang.
    void no_room_fails_cleanly_data()
    {
        job_columns();
        job_rows("no room");
    }
    void no_room_fails_cleanly()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QTemporaryDir root;
        make_book(root.path());
        make_pages(root.filePath("book/导出图片"), 3, 900, 1200);  // strips of rows, and JPEGs over the limit
        const QStringList pages = hidden_too(root.filePath("book/导出图片"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/lumarel-cli");
        // Ignored, SIGXFSZ turns into a failed write (EFBIG); 4 blocks of 512 bytes.
        const ProgramRun result = run_program(QStringLiteral("/bin/sh"),
                                              QStringList{"-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\"", cli}
                                                  + arguments,
                                              root.path(), env);
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("the file is too large for this disk")), qPrintable(result.err));
        const QStringList left = hidden_too(root.filePath(output));
        for (const QString &name : left) {
            QVERIFY2(!name.endsWith(QLatin1String(".part")), qPrintable(left.join(' ')));
            if (output.endsWith(kPageImageFolder) || name.startsWith('.'))
                continue;  // the pages the conversion replaced in place, and the lock
            QFAIL(qPrintable(QStringLiteral("%1 left in %2").arg(name, output)));
        }
        if (!output.endsWith(kPageImageFolder))
            QCOMPARE(hidden_too(root.filePath("book/导出图片")), pages);
    }

    // Links planted where a conversion once put its temporary files, and
    // under the page names, are never written through.
    void planted_links_are_not_written_through()
    {
        QTemporaryDir root;
        make_book(root.path());
        const QString victim = root.filePath("Documents/letter.txt");
        const QString pages = root.filePath("book/导出图片");
        QVERIFY(QFile::link(victim, root.filePath("book/.lumarel-page_0.png.part")));
        QVERIFY(QFile::link(victim, pages + "/.lumarel-page_1.png.part"));
        QVERIFY(QFile::remove(pages + "/page_0.png"));
        QVERIFY(QFile::link(victim, pages + "/page_0.png"));
        // What a conversion killed earlier left: its own pattern, and only that, goes.
        write_bytes(pages + "/.lumarel-Ab3dE6gH9j.part", "left by a kill");

        const ProgramRun result = run(root.path(), {"convert", "book/book.pdf"});
        QCOMPARE(result.exit, 0);
        QCOMPARE(read_bytes(victim), QByteArray("letter"));
        QVERIFY(!QFileInfo(pages + "/page_0.png").isSymLink());
        QCOMPARE(image_info(pages + "/page_0.png").width, 200);
        QCOMPARE(hidden_too(pages), (QStringList {".lumarel-page_1.png.part", ".lumarel-pages", "page_0.png",
                                                  "page_1.png", "page_2.png"}));
    }

    // A stitch whose page check fails keeps the earlier good result.
    void refused_stitch_keeps_the_earlier_result_data()
    {
        job_columns();
        const QString pages = QStringLiteral("book/导出图片");
        QTest::newRow("long") << QStringList {"long", pages} << "book/一键长图";
        QTest::newRow("column") << QStringList {"column", "2", pages} << "book/单列长图";
        QTest::newRow("grid") << QStringList {"grid", "1", "2", "0", pages} << "book/矩阵长图";
    }
    void refused_stitch_keeps_the_earlier_result()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QTemporaryDir root;
        make_book(root.path());
        QCOMPARE(run(root.path(), arguments).exit, 0);
        const QByteArray good = read_bytes(root.filePath(output + "/page_0.png"));
        QVERIFY(!good.isEmpty());
        write_bytes(root.filePath("book/导出图片/page_2.png"), "GIF89a not a png");

        const ProgramRun result = run(root.path(), arguments);
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(QStringLiteral("page_2.png")), qPrintable(result.err));
        QCOMPARE(read_bytes(root.filePath(output + "/page_0.png")), good);
    }

    // The window says the same in its box.
    void window_refuses_a_linked_folder_and_a_held_one()
    {
        App app;
        make_book(app.work.path());
        const QString pages = app.work.file("book/导出图片");
        QVERIFY(QFile::link(QStringLiteral("../Documents"), app.work.file("book/一键长图")));
        const QStringList documents = hidden_too(app.work.file("Documents"));
        SavedValues saved;
        saved.pdf_path = app.work.file("book/book.pdf");
        remember(saved);
        go_to(app.window, QStringLiteral("图片拼接"));
        QCOMPARE(app.window.values().stitch_folder, std::optional<QString>(pages));
        app.answers.answer(ModalAnswerer::Enter);
        press(app.window.centralWidget(), QStringLiteral("一键长图"));
        QVERIFY(jobs_settled(app.window));
        QVERIFY2(app.answers.failures().contains(QStringLiteral("链接")), qPrintable(app.answers.texts().join('|')));
        QCOMPARE(hidden_too(app.work.file("Documents")), documents);

        // A conversion while another program holds the page folder.
        OutputFolder held;
        VERIFY_DONE(held.open(pages, JobKind::Column));
        go_to(app.window, QStringLiteral("格式转换"));
        auto *field = in_panel<QLineEdit>(app.window, "pdf_path_field");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, app.work.file("book/book.pdf"));
        QCOMPARE(app.window.values().pdf_path, std::optional<QString>(app.work.file("book/book.pdf")));
        app.answers.answer(ModalAnswerer::Enter);
        in_panel<QPushButton>(app.window, "convert_button")->click();
        QVERIFY(jobs_settled(app.window));
        QVERIFY2(app.answers.failures().contains(QStringLiteral("另一个任务正在写入这个文件夹")),
                 qPrintable(app.answers.texts().join('|')));
        QCOMPARE(image_info(pages + "/page_0.png").width, 30);  // the pages there are untouched
    }
};

QTEST_MAIN(SafetyTest)
#include "test_safety.moc"
