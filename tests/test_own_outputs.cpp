// Whatever -o names and whatever the input is called, a job writes only
// inside the folder it was given and removes only what jobs of its own kind
// wrote there: the user's files beside the input, in DIR and in the output
// folders themselves stay, and the results of the other kinds of job too.
#include "cli_support.h"
#include "output_names.h"
#include "support_gui.h"

#include <QDir>
#include <QDialog>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QtTest>
#include <map>

namespace {

// Every entry under root, by its path from root: a file's bytes, a link's
// target, or a mark for a folder.
std::map<QString, QByteArray> snapshot(const QString &root)
{
    std::map<QString, QByteArray> entries;
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        const QString name = QDir(root).relativeFilePath(path);
        if (info.isSymLink())
            entries[name] = "link to " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entries[name] = "folder";
        else
            entries[name] = read_bytes(path);
    }
    return entries;
}

// What a run changed: entries of before that are gone or different, and
// entries that are new.
struct Changes {
    QStringList lost;
    QStringList added;
};

Changes changes(const std::map<QString, QByteArray> &before, const std::map<QString, QByteArray> &after)
{
    Changes found;
    for (const auto &[name, bytes] : before) {
        const auto now = after.find(name);
        if (now == after.end() || now->second != bytes)
            found.lost << name;
    }
    for (const auto &entry : after)
        if (!before.count(entry.first))
            found.added << entry.first;
    return found;
}

// The user's files around a PDF or an image folder in root/in, with files of
// their own in the folders the jobs write beside it and in a DIR.
void make_user_files(const QString &root)
{
    QDir().mkpath(root + "/in");
    write_bytes(root + "/in/draft.txt", "draft");
    make_image(root + "/in/page_0.png", 12, 12);  // the user's own, named as ours are
    QDir().mkpath(root + "/base/out");
    write_bytes(root + "/base/keep.txt", "keep");
    write_bytes(root + "/base/out/other.txt", "other");
    for (const QString &folder : {kPageImageFolder, kOneClickFolder, kColumnFolder, kGridFolder, k720ZipFolder}) {
        QDir().mkpath(root + "/in/" + folder);
        write_bytes(root + "/in/" + folder + "/notes.txt", "notes");
        make_image(root + "/in/" + folder + "/photo.jpg", 10, 10);
    }
}

bool is_inside(const QString &name, const QString &folder)
{
    return name.startsWith(folder + QLatin1Char('/'));
}

// In one of the job folders in the folder that holds an input.
bool is_beside(const QString &name, const QString &holder)
{
    for (const QString &folder : {kPageImageFolder, kOneClickFolder, kColumnFolder, kGridFolder, k720ZipFolder})
        if (name == holder + "/" + folder || is_inside(name, holder + "/" + folder))
            return true;
    return false;
}

}  // namespace

class OwnOutputsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each job of a PDF or an image folder, -o at the input's own folder, its
    // parent, a DIR holding other files, or none; inputs named to escape.
    // Run twice, so that the second run removes what the first one wrote.
    void only_own_outputs_change_data()
    {
        QTest::addColumn<QStringList>("job");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");  // -o, from root/in
        const QList<QStringList> pdf_jobs {{"convert"}, {"long"}, {"column", "1"}, {"grid", "1", "2", "0"}};
        const QList<QStringList> folder_jobs {{"long"}, {"column", "1"}, {"grid", "1", "2", "0"},
                                              {"compress", "720p", "png", "80"}};
        const QStringList outputs {".", "..", "../base/out", ""};
        for (const QString &output : outputs) {
            // book/book.pdf: -o . names the PDF's own folder as DIR/<name>.
            for (const char *name : {"book.pdf", "book/book.pdf", ".pdf", "..pdf", "...pdf", "-x.pdf", "new\nline.pdf"})
                for (const QStringList &job : pdf_jobs)
                    QTest::addRow("%s %s -o '%s'", qPrintable(job.front()),
                                  qPrintable(QString::fromUtf8(name).replace('\n', "\\n")), qPrintable(output))
                        << job << QString::fromUtf8(name) << output;
            for (const char *name : {"pages", "-x"})
                for (const QStringList &job : folder_jobs)
                    QTest::addRow("%s folder %s -o '%s'", qPrintable(job.front()), name, qPrintable(output))
                        << job << QString::fromUtf8(name) << output;
        }
    }
    void only_own_outputs_change()
    {
        QFETCH(QStringList, job);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QTemporaryDir root;
        make_user_files(root.path());
        const bool pdf = input.endsWith(".pdf");
        QDir().mkpath(root.filePath("in/book"));
        write_bytes(root.filePath("in/book/draft.txt"), "draft");
        if (pdf)
            make_pdf(root.filePath("in/" + input), {{60, 80}, {60, 80}});
        else
            make_pages(root.filePath("in/" + input), 2);
        QStringList arguments = job;
        if (!output.isEmpty())
            arguments << "-o" << output;
        arguments << "./" + input;
        const QString given = output.isEmpty() ? QStringLiteral("in")
                                               : QDir(root.path()).relativeFilePath(QDir::cleanPath(
                                                     root.filePath("in/" + output)));
        const auto before = snapshot(root.path());
        for (int round = 0; round < 2; ++round) {
            const auto earlier = snapshot(root.path());
            const Run result = run(root.filePath("in"), arguments);
            QVERIFY2(result.exit == 0, qPrintable(result.err));
            const auto now = snapshot(root.path());
            // Nothing of the user's is lost, in either run.
            const Changes since_start = changes(before, now);
            QVERIFY2(since_start.lost.isEmpty(), qPrintable(since_start.lost.join(", ")));
            // Everything new lies inside the folder the job was given: DIR, or
            // without -o a job's folder beside the input.
            const Changes this_run = changes(earlier, now);
            QVERIFY(!this_run.added.isEmpty() || round == 1);
            for (const QString &name : this_run.added)
                QVERIFY2(output.isEmpty() ? is_beside(name, QFileInfo("in/" + input).path()) : given == "." || is_inside(name, given), qPrintable(name));
        }
    }

    // Convert, long, column, grid and compress with one -o keep all five results.
    void every_kind_keeps_its_result()
    {
        TempWorkDir work;
        make_pdf(work.file("tm.pdf"), {{60, 80}, {60, 80}, {60, 80}});
        make_pages(work.file("tm"), 3);
        const QList<QStringList> jobs {{"convert", "tm.pdf"},          {"long", "tm.pdf"},
                                       {"column", "2", "tm.pdf"},      {"grid", "1", "2", "0", "tm.pdf"},
                                       {"compress", "720p", "png", "80", "tm"}};
        for (const QStringList &job : jobs) {
            const Run result = run(work.path(), QStringList {"-o", "out"} + job);
            QVERIFY2(result.exit == 0, qPrintable(result.err));
        }
        const std::pair<QString, QStringList> results[] = {
            {kPageImageFolder, {"page_0.png", "page_1.png", "page_2.png"}},
            {kOneClickFolder, {"page_0.png"}},
            {kColumnFolder, {"page_0.png", "page_1.png"}},
            {kGridFolder, {"page_0.png", "page_1.png"}},
            {k720ZipFolder, {"page_0.png", "page_1.png", "page_2.png"}}};
        for (const auto &[folder, files] : results)
            QCOMPARE(entries(work.file("out/tm/" + folder)), files);
    }

    // A folder a job writes into keeps the user's files there; pages of an
    // earlier, longer run never linger; a full conversion leaves no pages it
    // wrote in the other format, but a user's own .jpg stays.
    void earlier_results_go_the_users_files_stay()
    {
        TempWorkDir work;
        make_pages(work.file("pages"), 3);
        QDir().mkpath(work.file(kColumnFolder));
        write_bytes(work.file(kColumnFolder + "/notes.txt"), "notes");
        QCOMPARE(run(work.path(), {"column", "1", "pages"}).exit, 0);
        QCOMPARE(entries(work.file(kColumnFolder)), (QStringList {"notes.txt", "page_0.png", "page_1.png", "page_2.png"}));
        QCOMPARE(run(work.path(), {"column", "2", "pages"}).exit, 0);
        QCOMPARE(entries(work.file(kColumnFolder)), (QStringList {"notes.txt", "page_0.png", "page_1.png"}));

        make_pdf(work.file("a.pdf"), {{60, 80}, {60, 80}});
        QDir().mkpath(work.file(kPageImageFolder));
        make_image(work.file(kPageImageFolder + "/page_7.jpg"), 10, 10);  // the user's own
        QCOMPARE(run(work.path(), {"convert", "--format", "jpg", "a.pdf"}).exit, 0);
        QCOMPARE(entries(work.file(kPageImageFolder)), (QStringList {"page_0.jpg", "page_1.jpg", "page_7.jpg"}));
        // Only some pages: the other format's pages stay until a full run.
        QCOMPARE(run(work.path(), {"convert", "--pages", "1", "a.pdf"}).exit, 0);
        QCOMPARE(entries(work.file(kPageImageFolder)),
                 (QStringList {"page_0.jpg", "page_0.png", "page_1.jpg", "page_7.jpg"}));
        QCOMPARE(run(work.path(), {"convert", "a.pdf"}).exit, 0);
        QCOMPARE(entries(work.file(kPageImageFolder)), (QStringList {"page_0.png", "page_1.png", "page_7.jpg"}));
    }

    // The window's stitches keep a user's file in their folders too.
    void window_stitches_keep_the_users_files()
    {
        App app;
        const QString pages = app.work.file(kPageImageFolder);
        make_pages(pages, 3);
        for (const QString &folder : {kOneClickFolder, kGridFolder}) {
            QDir().mkpath(app.work.file(folder));
            write_bytes(app.work.file(folder + "/notes.txt"), "notes");
        }
        go_to(app.window, QStringLiteral("图片拼接"));
        app.answers.choose(pages);
        press(app.window.centralWidget(), QStringLiteral("自定义路径"));
        for (int run = 0; run < 2; ++run) {
            app.answers.answer(ModalAnswerer::Enter);
            press(app.window.centralWidget(), QStringLiteral("一键长图"));
            QVERIFY(jobs_settled(app.window));
            QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
            QCOMPARE(entries(app.work.file(kOneClickFolder)), (QStringList {"notes.txt", "page_0.png"}));

            press(app.window.centralWidget(), QStringLiteral("自定义拼接"));
            press(stitch_dialog(app.window), QStringLiteral("矩阵拼接"));
            for (const char *name : {"rows_field", "columns_field", "gap_field"}) {
                auto *field = in_stitch_dialog<QLineEdit>(app.window, name);
                QVERIFY2(field, name);
                field->clear();
                QTest::keyClicks(field, qstrcmp(name, "gap_field") == 0 ? QStringLiteral("0") : QStringLiteral("1"));
            }
            press(stitch_dialog(app.window), QStringLiteral("开始矩阵拼接"));
            QVERIFY(jobs_settled(app.window));
            QVERIFY(job_of<GenLongPng2>(app.window, JobKind::Grid));
            QVERIFY2(app.answers.failures().isEmpty(), qPrintable(app.answers.failures()));
            QCOMPARE(entries(app.work.file(kGridFolder)),
                     (QStringList {"notes.txt", "page_0.png", "page_1.png", "page_2.png"}));
        }
    }
};

QTEST_MAIN(OwnOutputsTest)
#include "test_own_outputs.moc"
