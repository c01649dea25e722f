// OutputFolder and AtomicFile: a job's folder made inside the folder it
// was given without following a link, locked against a second job, rid of
// only the files its own kind wrote, and written only through exclusive
// temporary files inside it.
#include "folder_listing.h"
#include "output_folder.h"
#include "output_names.h"
#include "page_order.h"
#include "paths.h"
#include "support.h"

#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList all_names(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".lumarel-pages"));  // the record of what was written
    names.sort();
    return names;
}

}  // namespace

class OutputFolderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a record (a folder of an earlier version) only the files named
    // as the kind's outputs go; a link among them is removed, never followed.
    void remove_earlier_without_a_record_takes_only_output_names()
    {
        TempWorkDir work;
        const QString out = work.file(kColumnFolder);
        QVERIFY(QDir().mkdir(out));
        for (const char *name : {"page_0.png", "page_7.png", "page_2.jpg", "page_07.png", "page_1.png.bak", ".hidden",
                                 "notes.txt", "photo.jpg"})
            write_file(out + "/" + QString::fromUtf8(name), "x");
        QVERIFY(QDir().mkdir(out + "/keep"));
        QVERIFY(QDir().mkdir(work.file("elsewhere")));
        write_file(work.file("elsewhere/precious.txt"), "mine");
        QVERIFY(QFile::link(work.file("elsewhere/precious.txt"), out + "/page_3.png"));
        QVERIFY(QFile::link(work.file("elsewhere"), out + "/page_4.png"));
        OutputFolder folder;
        VERIFY_DONE(folder.open(out, JobKind::Column));
        VERIFY_DONE(folder.remove_earlier([](const QByteArray &name) { return is_page_file_name(name); }));
        QCOMPARE(all_names(out),
                 (QStringList {".hidden", "keep", "notes.txt", "page_07.png", "page_1.png.bak", "photo.jpg"}));
        QCOMPARE(read_file(work.file("elsewhere/precious.txt")), QByteArray("mine"));
    }

    // With a record, only what a job of the same kind wrote and nobody has
    // changed since goes, also when that job was killed: a page the user
    // replaced, a page of another kind and a file the record does not know stay.
    void remove_earlier_takes_only_own_unchanged_files()
    {
        TempWorkDir work;
        const QString out = work.file(kColumnFolder);
        const auto all = [](const QByteArray &) { return true; };
        {
            OutputFolder folder;
            VERIFY_DONE(folder.open(out, JobKind::Column));
            for (const char *name : {"page_0.png", "page_1.png", "page_2.png"})
                VERIFY_DONE(write_whole_file(folder, QString::fromLatin1(name), "ours", 4));
        }
        {
            OutputFolder folder;
            VERIFY_DONE(folder.open(out, JobKind::Grid));
            VERIFY_DONE(write_whole_file(folder, QStringLiteral("grid.png"), "grid", 4));
        }
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            OutputFolder folder;
            folder.open(out, JobKind::Column);
            write_whole_file(folder, QStringLiteral("page_3.png"), "ours", 4);
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        write_file(out + "/page_1.png", "the user's own");
        write_file(out + "/page_5.png", "x");
        write_file(out + "/notes.txt", "x");
        OutputFolder folder;
        VERIFY_DONE(folder.open(out, JobKind::Column));
        VERIFY_DONE(folder.remove_earlier(all));
        QCOMPARE(all_names(out), (QStringList {"grid.png", "notes.txt", "page_1.png", "page_5.png"}));
        QCOMPARE(read_file(out + "/page_1.png"), QByteArray("the user's own"));
    }

    // The folder is made inside its base, one plain name at a time: a name
    // that would lead elsewhere, a link on the way and a folder that is the
    // job's input or holds it are refused, and nothing is made outside the base.
    void open_keeps_the_output_inside_its_base_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty name") << QStringList {"", "out"} << QString() << "不能用作文件夹名";
        QTest::newRow("dot") << QStringList {"."} << QString() << "不能用作文件夹名";
        QTest::newRow("dot dot") << QStringList {"x", ".."} << QString() << "不能用作文件夹名";
        QTest::newRow("separator") << QStringList {"a/../../b"} << QString() << "不能用作文件夹名";
        QTest::newRow("link on the way") << QStringList {"link", "out"} << QString() << "是一个链接";
        QTest::newRow("the input folder") << QStringList {"images"} << "images" << "它自己的输出文件夹";
        QTest::newRow("holds the input") << QStringList {"images"} << "images/book.pdf" << "所在的文件夹";
    }
    void open_keeps_the_output_inside_its_base()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, input);
        QFETCH(QString, refusal);
        TempWorkDir work;
        const QString base = work.file("base");
        QVERIFY(QDir().mkpath(base + "/images"));
        write_file(base + "/images/book.pdf", "%PDF-");
        QVERIFY(QDir().mkdir(work.file("elsewhere")));
        QVERIFY(QFile::link(work.file("elsewhere"), base + "/link"));
        const QStringList before = all_names(work.path()) + all_names(base) + all_names(work.file("elsewhere"));
        OutputFolder folder;
        const Failure failure =
            folder.open(OutputPlace(base, folders), JobKind::Long, input.isEmpty() ? QString() : base + "/" + input);
        QVERIFY2(failure.reason().contains(refusal), qPrintable(failure.reason()));
        QVERIFY(!folder.is_open());
        const QStringList after = all_names(work.path()) + all_names(base) + all_names(work.file("elsewhere"));
        QCOMPARE(after, before);
    }

    void open_makes_a_missing_folder()
    {
        TempWorkDir work;
        const QString out = work.file(kGridFolder);
        OutputFolder folder;
        VERIFY_DONE(folder.open(out, JobKind::Column));
        QVERIFY(QFileInfo(out).isDir());
        QVERIFY(all_names(out).isEmpty());
    }

    // Whatever stands where the folder should be, nothing is made or removed
    // and the reason names the path and what is in the way.
    void open_refuses_what_is_not_a_plain_folder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("link to a folder with files") << "link to folder" << QStringLiteral("链接");
        QTest::newRow("link to the folder it sits in") << "link to parent" << QStringLiteral("链接");
        QTest::newRow("dangling link") << "dangling link" << QStringLiteral("链接");
        QTest::newRow("file in its place") << "file" << QStringLiteral("文件占用");
        QTest::newRow("missing parent") << "missing parent" << QStringLiteral("不存在");
        QTest::newRow("path through a file") << "through file" << QStringLiteral("不是文件夹");
    }
    void open_refuses_what_is_not_a_plain_folder()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        TempWorkDir work;
        QVERIFY(QDir().mkdir(work.file("Documents")));
        write_file(work.file("Documents/.hidden"), "secret");
        write_file(work.file("Documents/letter.txt"), "letter");
        write_file(work.file("book.pdf"), "%PDF-");
        QString out = work.file(kOneClickFolder);
        if (kind == "link to folder")
            QVERIFY(QFile::link(work.file("Documents"), out));
        else if (kind == "link to parent")
            QVERIFY(QFile::link(QStringLiteral("."), out));
        else if (kind == "dangling link")
            QVERIFY(QFile::link(work.file("nowhere"), out));
        else if (kind == "file")
            write_file(out, "not a folder");
        else if (kind == "missing parent")
            out = work.file("missing/" + kOneClickFolder);
        else
            out = work.file("book.pdf/inner");
        const QStringList before = all_names(work.path());
        OutputFolder folder;
        const QString refusal = folder.open(out, JobKind::Column).reason();
        // A folder on the way that is missing or a file is named itself.
        const bool on_the_way = kind == "missing parent" || kind == "through file";
        QVERIFY2(refusal.contains(on_the_way ? parent_folder(out) : out) && refusal.contains(said), qPrintable(refusal));
        QVERIFY(!folder.is_open());
        QCOMPARE(all_names(work.path()), before);
        QCOMPARE(all_names(work.file("Documents")), (QStringList {".hidden", "letter.txt"}));
        QVERIFY(!QFileInfo::exists(work.file("nowhere")));
    }

    // One job a folder: a second open is refused while the first holds it,
    // from this process and from another, and taken once it is let go.
    void second_job_on_a_folder_is_refused()
    {
        TempWorkDir work;
        const QString out = work.file(kOneClickFolder);
        OutputFolder first;
        VERIFY_DONE(first.open(out, JobKind::Column));
        OutputFolder second;
        QVERIFY(second.open(out, JobKind::Column).reason().contains(QStringLiteral("另一个任务正在写入这个文件夹")));

        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            OutputFolder other;
            _exit(other.open(out, JobKind::Column).reason().contains(QStringLiteral("另一个任务正在写入")) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);

        first = OutputFolder();
        VERIFY_DONE(second.open(out, JobKind::Column));
    }

    // A link planted under the output name is replaced, never written
    // through; the temporary file is never named like an image.
    void atomic_file_replaces_a_planted_link()
    {
        TempWorkDir work;
        write_file(work.file("victim.txt"), "keep me");
        const QString out = work.file(kPageImageFolder);
        QVERIFY(QDir().mkdir(out));
        QVERIFY(QFile::link(work.file("victim.txt"), out + "/page_0.png"));
        OutputFolder folder;
        VERIFY_DONE(folder.open(out, JobKind::Column));
        AtomicFile file(folder, QStringLiteral("page_0.png"));
        VERIFY_DONE(file.open());
        VERIFY_DONE(file.write("png bytes", 9));
        const QStringList during = all_names(out);
        QCOMPARE(during.size(), 2);
        for (const QString &name : during)
            QVERIFY2(name == "page_0.png" || (name.startsWith(".lumarel-") && !is_image_name(name)), qPrintable(name));
        VERIFY_DONE(file.commit());
        QCOMPARE(all_names(out), QStringList {"page_0.png"});
        QVERIFY(!QFileInfo(out + "/page_0.png").isSymLink());
        QCOMPARE(read_file(out + "/page_0.png"), QByteArray("png bytes"));
        QCOMPARE(read_file(work.file("victim.txt")), QByteArray("keep me"));
    }

    // A file not committed leaves nothing; one left by a killed job is
    // removed by the next, and only files of that exact pattern go.
    void temporary_files_never_stay()
    {
        TempWorkDir work;
        const QString out = work.file(kPageImageFolder);
        QVERIFY(QDir().mkdir(out));
        write_file(out + "/page_0.png", "old");
        {
            OutputFolder folder;
            VERIFY_DONE(folder.open(out, JobKind::Column));
            AtomicFile file(folder, QStringLiteral("page_0.png"));
            VERIFY_DONE(file.open());
            VERIFY_DONE(file.write("half", 4));
        }
        QCOMPARE(all_names(out), QStringList {"page_0.png"});
        QCOMPARE(read_file(out + "/page_0.png"), QByteArray("old"));

        // A job killed mid-write: its temporary file outlives it.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            OutputFolder folder;
            folder.open(out, JobKind::Column);
            AtomicFile file(folder, QStringLiteral("page_1.png"));
            file.open();
            file.write("half", 4);
            std::fflush(file.stream());
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QStringList left = all_names(out);
        left.removeAll("page_0.png");
        QCOMPARE(left.size(), 1);
        QVERIFY(left.front().startsWith(".lumarel-") && left.front().endsWith(".part"));
        // Names like it that are not exactly ours stay.
        for (const char *name : {".lumarel-page_3.png.part", ".lumarel-x.part", "notes.part"})
            write_file(out + "/" + name, "user");
        OutputFolder folder;
        VERIFY_DONE(folder.open(out, JobKind::Column));
        folder.remove_leftovers();
        QCOMPARE(all_names(out),
                 (QStringList {".lumarel-page_3.png.part", ".lumarel-x.part", "notes.part", "page_0.png"}));
        // Listings for the user never show the program's own files.
        AtomicFile file(folder, QStringLiteral("page_1.png"));
        VERIFY_DONE(file.open());
        QVERIFY(!list_folder(out)->join(' ').contains(QRegularExpression("\\.lumarel-\\w{10}\\.part")));
    }
};

QTEST_MAIN(OutputFolderTest)
#include "test_output_folder.moc"
