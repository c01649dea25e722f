// Names in any bytes: a PDF or a folder unpacked from a zip made on a GBK
// system has a name that is not UTF-8. Every job finds it, writes its output
// under the same bytes and names it readably in its messages.
#include "drops.h"
#include "native_path.h"
#include "output_names.h"
#include "settings.h"
#include "support_gui.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const QByteArray kGbkPdf = "\xb1\xa8\xb8\xe6.pdf";   // 报告.pdf in GBK
const QByteArray kGbkStem = "\xb1\xa8\xb8\xe6";
const QByteArray kGbkFolder = "\xd5\xd5\xc6\xac";    // 照片 in GBK: "\xD5\xD5" and Ƭ
const QByteArray kGbkPage = "\xd2\xb3_5.png";        // 页_5.png in GBK

bool exists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// Entries of the folder at path, by their bytes.
QList<QByteArray> entries_of(const QByteArray &path)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// A temporary folder removed by its bytes: QTemporaryDir cannot remove
// entries whose names are not UTF-8.
class RawTempDir {
public:
    RawTempDir()
    {
        QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/test_native_names-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~RawTempDir()
    {
        if (!path_.isEmpty())
            ::nftw(path_.constData(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); },
                   16, FTW_DEPTH | FTW_PHYS);
    }
    RawTempDir(const RawTempDir &) = delete;
    RawTempDir &operator=(const RawTempDir &) = delete;
    const QByteArray &path() const { return path_; }
    // A name inside as Qt's file classes take it; only for UTF-8 names.
    QString filePath(const QString &name) const { return QFile::decodeName(path_) + "/" + name; }

private:
    QByteArray path_;
};

struct RawRun {
    int exit = -1;
    QByteArray out;
    QByteArray err;
};

// lumarel-cli with arguments as exact bytes, in folder: QProcess would
// re-encode a name that is not UTF-8.
RawRun run_raw(const QByteArray &folder, const QList<QByteArray> &arguments)
{
    QTemporaryDir capture;
    const QByteArray out_path = QFile::encodeName(capture.filePath("out"));
    const QByteArray err_path = QFile::encodeName(capture.filePath("err"));
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationDirPath() + "/lumarel-cli");
    std::vector<char *> argv {const_cast<char *>(program.constData())};
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    RawRun run;
    pid_t child = -1;
    // The child starts in folder: posix_spawn has no working folder of its own.
    if (::chdir(folder.constData()) == 0) {
        if (posix_spawn(&child, program.constData(), &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        [[maybe_unused]] const int back = ::chdir(here.constData());
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exit = WEXITSTATUS(status);
    run.out = read_bytes(capture.filePath("out"));
    run.err = read_bytes(capture.filePath("err"));
    return run;
}

// A message names a file readably: its foreign bytes as "\xB1", no raw
// bytes that are not UTF-8 and no stand-in marks.
QString message_problem(const QByteArray &err)
{
    if (QString::fromUtf8(err).toUtf8() != err)
        return "standard error is not UTF-8: " + QString::fromLatin1(err.toPercentEncoding());
    if (QString::fromUtf8(err).contains(QChar(0xFFFD)))
        return "a name lost its bytes: " + QString::fromUtf8(err);
    return QString();
}

}  // namespace

class NativeNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void round_trip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("foreign");  // bytes that are not UTF-8
        QTest::addColumn<QString>("readable");
        QTest::newRow("empty") << QByteArray() << 0 << QString();
        QTest::newRow("ascii") << QByteArray("/tmp/a b.pdf") << 0 << "/tmp/a b.pdf";
        QTest::newRow("UTF-8 of 报告") << QByteArray("\xe6\x8a\xa5\xe5\x91\x8a.pdf") << 0 << QString::fromUtf8("报告.pdf");
        QTest::newRow("four-byte UTF-8") << QByteArray("\xf0\x9f\x93\x84") << 0 << QString::fromUtf8("\xf0\x9f\x93\x84");
        QTest::newRow("GBK 报告.pdf") << kGbkPdf << 4 << "\\xB1\\xA8\\xB8\\xE6.pdf";
        QTest::newRow("GBK folder in a UTF-8 path")
            << QByteArray("/书/" + kGbkFolder + "/x") << 2 << QString::fromUtf8("/书/\\xD5\\xD5Ƭ/x");
        // 图片 in GBK happens to be UTF-8 too ("ͼƬ"): a name like any other.
        QTest::newRow("GBK that is UTF-8") << QByteArray("\xcd\xbc\xc6\xac") << 0 << QString::fromUtf8("ͼƬ");
        // U+DCB1 written as UTF-8 is no UTF-8: each byte stays a byte.
        QTest::newRow("a lone surrogate in the input") << QByteArray("a\xed\xb2\xb1") << 3 << "a\\xED\\xB2\\xB1";
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << 2 << "\\xC0\\xAF";
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 4 << "\\xF4\\x90\\x80\\x80";
        QTest::newRow("cut off at the end") << QByteArray("x\xe6\x8a") << 2 << "x\\xE6\\x8A";
        // U+10080 is D800 DC80: its low half is no byte of its own.
        QTest::newRow("pair ending in DC80, then a byte")
            << QByteArray("\xf0\x90\x82\x80\xb1") << 1 << QString::fromUtf8("\xf0\x90\x82\x80") + "\\xB1";
        QTest::newRow("lone 0xFF and 0x80") << QByteArray("\xff\x80") << 2 << "\\xFF\\x80";
    }
    void round_trip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, foreign);
        QFETCH(QString, readable);
        const QString text = path_from_native(bytes);
        QCOMPARE(native_path(text), bytes);
        QCOMPARE(has_foreign_bytes(text), foreign > 0);
        int escapes = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate()) {
                QVERIFY(i + 1 < text.size() && text[i + 1].isLowSurrogate());
                ++i;
            } else if (text[i].isLowSurrogate()) {
                ++escapes;
            }
        }
        QCOMPARE(escapes, foreign);
        if (foreign == 0)
            QCOMPARE(text, QString::fromUtf8(bytes));
        QCOMPARE(readable_text(text), readable);
        // What the messages show, typed back, names the same bytes.
        QCOMPARE(native_path(path_from_readable(readable)), bytes);
    }

    void text_that_no_bytes_made()
    {
        // A lone surrogate outside the escapes has no byte: it becomes U+FFFD.
        QCOMPARE(native_path(QString(QChar(0xD800)) + "a"), QByteArray("\xef\xbf\xbd" "a"));
        QCOMPARE(native_path(QString(QChar(0xDC41))), QByteArray("\xef\xbf\xbd"));
        // Typed escapes of valid UTF-8 are that character; "\x41" and "\xZZ" stay text.
        QCOMPARE(path_from_readable("\\xE6\\x8A\\xA5"), QString::fromUtf8("报"));
        QCOMPARE(path_from_readable("a\\x41\\xZZ\\x"), QString("a\\x41\\xZZ\\x"));
    }

    // Each job on a PDF and a folder named in GBK, beside the input and with
    // -o DIR: the output lands under the input's own bytes.
    void jobs_data()
    {
        QTest::addColumn<QList<QByteArray>>("job");
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<QString>("kind_folder");
        const QList<QByteArray> long_job {"long"}, column {"column", "1"}, grid {"grid", "1", "2", "0"};
        for (const bool chosen : {false, true}) {
            const char *where = chosen ? "-o DIR" : "beside";
            QTest::addRow("convert PDF %s", where) << QList<QByteArray> {"convert"} << true << kPageImageFolder;
            QTest::addRow("long PDF %s", where) << long_job << true << kOneClickFolder;
            QTest::addRow("column PDF %s", where) << column << true << kColumnFolder;
            QTest::addRow("grid PDF %s", where) << grid << true << kGridFolder;
            QTest::addRow("long folder %s", where) << long_job << false << kOneClickFolder;
            QTest::addRow("column folder %s", where) << column << false << kColumnFolder;
            QTest::addRow("grid folder %s", where) << grid << false << kGridFolder;
            QTest::addRow("compress folder %s", where)
                << QList<QByteArray> {"compress", "720p", "png", "80"} << false << k720ZipFolder;
        }
    }
    void jobs()
    {
        QFETCH(QList<QByteArray>, job);
        QFETCH(bool, pdf);
        QFETCH(QString, kind_folder);
        const bool chosen = QByteArray(QTest::currentDataTag()).endsWith("-o DIR");
        RawTempDir work;
        const QByteArray root = work.path();
        const QByteArray in = root + "/in";
        QVERIFY(::mkdir(in.constData(), 0755) == 0);
        QByteArray input;
        if (pdf) {
            make_pdf(work.filePath("in/plain.pdf"), {{60, 80}, {60, 80}});
            input = rename_to_bytes(work.filePath("in/plain.pdf"), kGbkPdf);
        } else {
            input = in + "/" + kGbkFolder;
            make_pages(work.filePath("in/plain"), 3);
            // A page of its own named in GBK too, read by its bytes.
            rename_to_bytes(work.filePath("in/plain/page_2.png"), kGbkPage);
            QVERIFY(::rename((in + "/plain").constData(), input.constData()) == 0);
        }
        QList<QByteArray> arguments = job;
        if (chosen)
            arguments << "-o" << "../out";
        arguments << "-v" << input.mid(in.size() + 1);
        const RawRun run = run_raw(in, arguments);
        QVERIFY2(run.exit == 0, run.err.constData());
        QVERIFY2(message_problem(run.err).isEmpty(), qPrintable(message_problem(run.err)));

        const QByteArray kind = kind_folder.toUtf8();
        const QByteArray expected = chosen ? root + "/out/" + (pdf ? kGbkStem : kGbkFolder) + "/" + kind : in + "/" + kind;
        QVERIFY2(!entries_of(expected).isEmpty(), expected.constData());
        // -v prints each written file's exact bytes: every line names a file there.
        const QList<QByteArray> written = run.out.trimmed().split('\n');
        QVERIFY(!written.isEmpty());
        for (const QByteArray &line : written) {
            QVERIFY2(line.startsWith(expected + "/"), line.constData());
            QVERIFY2(exists(line), line.constData());
        }
        // The done line names the input readably.
        QVERIFY2(QString::fromUtf8(run.err).contains(readable_text(path_from_native(input.mid(in.size() + 1)))),
                 run.err.constData());
        if (chosen)  // nothing went beside the input
            QCOMPARE(entries_of(in).size(), 1);
    }

    // A missing name and a PDF that is none are reported with the name readable.
    void refusals_name_the_input_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QString>("shown");
        QTest::newRow("convert of a missing PDF") << QList<QByteArray> {"convert", kGbkPdf} << "\\xB1\\xA8\\xB8\\xE6.pdf";
        QTest::newRow("long of a missing folder") << QList<QByteArray> {"long", kGbkFolder} << QString::fromUtf8("\\xD5\\xD5Ƭ");
        QTest::newRow("compress of a missing folder under -o")
            << QList<QByteArray> {"compress", "720p", "png", "80", "-o", kGbkFolder, "x" + kGbkFolder}
            << QString::fromUtf8("x\\xD5\\xD5Ƭ");
    }
    void refusals_name_the_input()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QString, shown);
        RawTempDir work;
        const RawRun run = run_raw(work.path(), arguments);
        QCOMPARE(run.exit, 1);
        QVERIFY2(message_problem(run.err).isEmpty(), qPrintable(message_problem(run.err)));
        QVERIFY2(QString::fromUtf8(run.err).contains(shown), run.err.constData());
    }

    // The -o DIR made for a GBK name is that name, not a lossy copy of it.
    void output_base_keeps_its_bytes()
    {
        RawTempDir work;
        const QByteArray root = work.path();
        make_pages(work.filePath("pages"), 2);
        const RawRun run = run_raw(root, {"long", "-o", kGbkFolder + "/" + kGbkStem, "pages"});
        QVERIFY2(run.exit == 0, run.err.constData());
        QVERIFY(!entries_of(root + "/" + kGbkFolder + "/" + kGbkStem + "/pages/" + kOneClickFolder.toUtf8()).isEmpty());
        QCOMPARE(entries_of(root).size(), 2);  // pages and the GBK folder, nothing else
    }

    // The saved path keeps its bytes, and the file stays plain JSON a program
    // without them reads as text; once such a program changes the value, the
    // stale bytes no longer count.
    void saved_path_keeps_its_bytes()
    {
        TempWorkDir work;
        const QString store = work.file("data.json");
        const QString gbk = path_from_native("/home/u/" + kGbkPdf);
        QVERIFY(settings_write("pdf_path", gbk, store));
        QCOMPARE(settings_read("pdf_path", store), std::optional<QString>(gbk));
        const QByteArray written = read_bytes(store);
        QVERIFY2(!settings_format(written).isEmpty(), written.constData());
        QVERIFY2(written.contains("\\\\xB1\\\\xA8"), written.constData());

        QByteArray changed = written;
        changed.replace("\\\\xB1\\\\xA8\\\\xB8\\\\xE6.pdf", "other.pdf");
        write_bytes(store, changed);
        QCOMPARE(settings_read("pdf_path", store), std::optional<QString>("/home/u/other.pdf"));

        QVERIFY(settings_write("pdf_path", "/home/u/plain.pdf", store));
        QVERIFY2(!read_bytes(store).contains(":bytes"), read_bytes(store).constData());
    }

    // A dropped file's URL holds its bytes percent-encoded; they survive.
    void dropped_names_keep_their_bytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("folder");
        QTest::newRow("GBK PDF") << kGbkPdf << false;
        QTest::newRow("GBK folder") << kGbkFolder << true;
        QTest::newRow("UTF-8 PDF") << QByteArray("报告.pdf") << false;
    }
    void dropped_names_keep_their_bytes()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, folder);
        RawTempDir work;
        const QByteArray path = work.path() + "/" + name;
        if (folder)
            QVERIFY(::mkdir(path.constData(), 0755) == 0);
        else
        {
            write_bytes(work.filePath("x.pdf"), "%PDF-1.4\n");
            rename_to_bytes(work.filePath("x.pdf"), name);
        }
        QMimeData mime;
        mime.setUrls({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
        const std::optional<QString> dropped = dropped_path(&mime, folder ? DropKind::Folder : DropKind::PdfFile);
        QVERIFY(dropped);
        QCOMPARE(native_path(*dropped), path);
        // The other kind is refused, as for any name.
        QVERIFY(!dropped_path(&mime, folder ? DropKind::PdfFile : DropKind::Folder));
    }

    // In the window: the field shows a GBK name with "\xB1", that text typed
    // converts the file itself, and the saved path names it at the next start.
    void window_types_and_saves_the_bytes()
    {
        RawTempDir raw;
        make_pdf(raw.filePath("p.pdf"), {{60, 80}, {60, 80}});
        const QByteArray pdf = rename_to_bytes(raw.filePath("p.pdf"), kGbkPdf);
        const QByteArray pages = raw.path() + "/" + kPageImageFolder.toUtf8();
        const auto converts = [&](MainWindow &window) {
            in_panel<QPushButton>(window, "convert_button")->click();
            if (!jobs_settled(window))
                return false;
            const auto *conversion = job_of<Pdf2Png>(window, JobKind::Convert);
            return conversion && conversion->isFinished() && !conversion->has_failed();
        };
        TempWorkDir work;
        make_working_files();
        {
            MainWindow window;
            ModalAnswerer answerer;
            in_panel<QLineEdit>(window, "pdf_path_field")->setFocus();
            in_panel<QLineEdit>(window, "pdf_path_field")->selectAll();
            QTest::keyClicks(in_panel<QLineEdit>(window, "pdf_path_field"), readable_text(path_from_native(pdf)));
            QVERIFY(window.values().pdf_path);
            QCOMPARE(native_path(*window.values().pdf_path), pdf);
            QVERIFY(converts(window));
            QCOMPARE(answerer.boxes.size(), 0);
        }
        QVERIFY(exists(pages + "/page_0.png") && exists(pages + "/page_1.png"));
        QVERIFY(::unlink((pages + "/page_0.png").constData()) == 0);
        // The next start: the saved path, shown readably, used as it was.
        MainWindow window;
        ModalAnswerer answerer;
        QCOMPARE(in_panel<QLineEdit>(window, "pdf_path_field")->text(), readable_text(path_from_native(pdf)));
        answerer.answer(ModalAnswerer::Yes);  // use the last path
        QVERIFY(converts(window));
        QVERIFY(exists(pages + "/page_0.png"));
        QCOMPARE(answerer.unexpected, 0);
    }
};

QTEST_MAIN(NativeNamesTest)
#include "test_native_names.moc"
