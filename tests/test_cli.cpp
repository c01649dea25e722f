// The command line, through the real program: each job, many inputs, usage
// errors, progress and stop signals.
#include "cli_support.h"
#include "support_gui.h"
#include "tool.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Empty parts are dropped, so the newline that ends the output adds no last entry and empty text
// gives an empty list. A blank line in the output therefore goes unseen by tests that compare
// through here.
QStringList lines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every entry of a folder, hidden ones included (a temporary file left
// behind shows), sorted; the conversion's record of its pages aside.
QStringList all_entries(const QString &folder)
{
    // A folder that does not exist also gives an empty list, so a missing output shows up in the
    // callers as a plain difference from the expected names.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Only this exact name is dropped. Any other hidden entry stays in the list and fails the
    // comparison.
    names.removeAll(QStringLiteral(".lumarel-pages"));
    return names;
}

// A whole PNG file ends with its IEND chunk.
bool whole_png(const QString &path)
{
    // Only the tail is compared, so a file cut off while being written is caught but damage
    // further up is not. Callers that care about the picture itself check its size with
    // image_info.
    return read_bytes(path).endsWith(QByteArray::fromHex("0000000049454e44ae426082"));
}

// A folder of page images and a three-page PDF in a folder of its own:
//   doc/导出图片/page_0..2.png (60 x 80), pdf/a.pdf
void make_fixture(const QString &root)
{
    // The numbers here carry through the tests: three pages of 60 x 80 stack to 60 x 240, and two
    // side by side with a gap of 5 make 125 x 80.
    make_pages(root + QStringLiteral("/doc/导出图片"), 3);
    QDir().mkpath(root + QStringLiteral("/pdf"));
    // Page sizes here are half of what a conversion draws: a page of 100 x 120 is expected as a
    // PNG of 200 x 240.
    make_pdf(root + QStringLiteral("/pdf/a.pdf"), {{100, 120}, {100, 120}, {100, 120}});
}

// Returns the first line that starts with the word, or an empty string when there is none, as in a
// quiet run. A comparison against the full summary then fails and shows the empty value.
QString summary_line(const Run &result)
{
    for (const QString &line : lines(result.err))
        if (line.startsWith(QLatin1String("summary:")))
            return line;
    return QString();
}

}  // namespace

// QtTest runs each slot whose name has a matching _data slot once for every row of that table, and
// finds the pair by name, so both must be renamed together. Each test builds its inputs in a
// temporary folder of its own and starts the real program there, which is why most arguments are
// relative paths and no test depends on another's files.
class CliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this slot before the others and runs none of them if it fails, so a missing
    // program is reported once instead of as a failure in every test.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(program(QStringLiteral("lumarel-cli"))).isExecutable(),
                 "lumarel-cli is built beside the tests");
    }

    // ---------------------------------------------------------------- each job

    void jobs_data()
    {
        // The input must be the last argument of each row, since jobs() reads it from there to
        // build the expected "done:" line.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QSize>("first_size");
        // Converted pages are numbered from 0 and drawn at twice the page's size: 100 x 120
        // becomes 200 x 240.
        QTest::newRow("convert") << QStringList{"convert", "pdf/a.pdf"} << "pdf/导出图片"
                                 << QStringList{"page_0.png", "page_1.png", "page_2.png"} << QSize(200, 240);
        // All three pages go into one picture: the width stays 60 and the height is 3 x 80 = 240.
        QTest::newRow("long") << QStringList{"long", "doc/导出图片"} << "doc/一键长图" << QStringList{"page_0.png"}
                              << QSize(60, 240);
        // N is the number of pages in each picture. Three pages at two each give two files: the
        // first is 60 x 160, and the second holds the one page left over.
        QTest::newRow("column") << QStringList{"column", "2", "doc/导出图片"} << "doc/单列长图"
                                << QStringList{"page_0.png", "page_1.png"} << QSize(60, 160);
        // One row, two columns and a gap of 5: the first sheet is 60 + 5 + 60 = 125 wide and 80
        // high. The third page goes on a second sheet.
        QTest::newRow("grid") << QStringList{"grid", "1", "2", "5", "doc/导出图片"} << "doc/矩阵长图"
                              << QStringList{"page_0.png", "page_1.png"} << QSize(125, 80);
        // The images are only 60 wide, far below the width the mode names, and must keep their
        // size: compressing does not enlarge a small image.
        QTest::newRow("compress 720p png") << QStringList{"compress", "720p", "png", "80", "doc/导出图片"}
                                           << "doc/720P图(压缩后)"
                                           << QStringList{"page_0.png", "page_1.png", "page_2.png"} << QSize(60, 80);
        // The inputs are PNG files, so this row also checks that the extension follows the chosen
        // type and that no .png is left in the output.
        QTest::newRow("compress 普通 jpg") << QStringList{"compress", "普通", "jpg", "50", "doc/导出图片"}
                                          << "doc/普通图(压缩后)"
                                          << QStringList{"page_0.jpg", "page_1.jpg", "page_2.jpg"} << QSize(60, 80);
        QTest::newRow("compress 1080p jpg") << QStringList{"compress", "1080p", "jpg", "92", "doc/导出图片"}
                                               << "doc/1080P图(压缩后)"
                                               << QStringList{"page_0.jpg", "page_1.jpg", "page_2.jpg"} << QSize(60, 80);
        // The spellings of the folder names and of --format.
        QTest::newRow("compress 720P JPEG") << QStringList{"compress", "720P", "JPEG", "92", "doc/导出图片"}
                                            << "doc/720P图(压缩后)"
                                            << QStringList{"page_0.jpg", "page_1.jpg", "page_2.jpg"} << QSize(60, 80);
        QTest::newRow("compress normal alias") << QStringList{"compress", "normal", "png", "92", "doc/导出图片"}
                                               << "doc/普通图(压缩后)"
                                               << QStringList{"page_0.png", "page_1.png", "page_2.png"} << QSize(60, 80);
        // -o DIR: the job's own folder in DIR/<the input's name>, DIR made as needed.
        QTest::newRow("convert -o") << QStringList{"convert", "-o", "out/pages", "pdf/a.pdf"} << "out/pages/a/导出图片"
                                    << QStringList{"page_0.png", "page_1.png", "page_2.png"} << QSize(200, 240);
        // The output folder is named after the last part of the input path, so doc/导出图片 goes under
        // out/导出图片, and the job's own folder comes inside that.
        QTest::newRow("grid --output=") << QStringList{"grid", "--output=out", "1", "2", "5", "doc/导出图片"}
                                        << "out/导出图片/矩阵长图" << QStringList{"page_0.png", "page_1.png"}
                                        << QSize(125, 80);
        // The option stands before the command here and is joined to its value, so the first
        // argument is not the command. The stale page in jobs() is still made, as that argument is
        // not "convert".
        QTest::newRow("compress -oDIR") << QStringList{"-oout", "compress", "720p", "png", "80", "doc/导出图片"}
                                        << "out/导出图片/720P图(压缩后)" << QStringList{"page_0.png", "page_1.png", "page_2.png"}
                                        << QSize(60, 80);
    }
    // Runs one job over the fixture, then checks the exit code, the exact contents of the output
    // folder, the size of the first picture and the text on both output streams.
    void jobs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(QStringList, files);
        QFETCH(QSize, first_size);
        // The folder is removed when this object goes out of scope, also when a failed QCOMPARE
        // returns early.
        QTemporaryDir root;
        make_fixture(root.path());
        // A settings store in the working directory is neither read nor written.
        const QByteArray settings = R"({"pdf_path":"/nowhere/x.pdf","zip_num":"7"})";
        write_bytes(root.filePath(QStringLiteral("data.json")), settings);
        // An earlier result in an output folder that the job empties.
        QDir().mkpath(root.filePath(output));
        // No row expects page_9.png, so the exact comparison of the folder's entries below fails
        // if the job leaves it there. For convert no such page is planted, so this test says
        // nothing about what a conversion does with older pages.
        if (arguments.first() != QLatin1String("convert"))
            make_image(root.filePath(output + QStringLiteral("/page_9.png")), 10, 10);

        const Run result = run(root.path(), arguments);
        QCOMPARE(result.exit, 0);
        QCOMPARE(all_entries(root.filePath(output)), files);
        const PixelSample first = image_info(root.filePath(output + QLatin1Char('/') + files.first()));
        QCOMPARE(QSize(first.width, first.height), first_size);
        QCOMPARE(read_bytes(root.filePath(QStringLiteral("data.json"))), settings);
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("tools.png"))));
        // The three strings are put in by one arg() call, which does not look for markers inside
        // the text it has just inserted; the count and the noun then fill %4 and %5. The input
        // appears as it was typed but the output as a full path, such as "done: doc/导出图片 →
        // <root>/doc/一键长图 (1 file)".
        QVERIFY2(result.err.contains(QStringLiteral("done: %1 → %2/%3 (%4 %5)")
                                         .arg(arguments.last(), root.path(), output)
                                         .arg(files.size())
                                         .arg(files.size() == 1 ? "file" : "files")),
                 qPrintable(result.err));
        QCOMPARE(summary_line(result), QStringLiteral("summary: 1 done, 0 failed"));
        QCOMPARE(result.out, QString());  // standard output is for --stats only
    }

    // ---------------------------------------------------------------- many inputs, one bad

    void bad_input_among_good_data()
    {
        // Each row has exactly three inputs with one bad one between or after good ones, because
        // the test expects "2 done, 1 failed" for every row. The good input after the bad one
        // shows that a failure does not end the run.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("outputs");  // made by the good inputs
        // page_2.png is the last page of a three-page PDF, so finding it whole shows that the
        // conversion got to the end.
        QTest::newRow("locked pdf") << QStringList{"convert", "one/a.pdf", "locked/b.pdf", "three/c.pdf"}
                                    << "locked/b.pdf" << "locked with a password"
                                    << QStringList{"one/导出图片/page_2.png", "three/导出图片/page_2.png"};
        // This file is refused with another message than junk/j.pdf in the next row, which has the
        // .pdf ending but not the contents. The two rows keep the two reasons apart.
        QTest::newRow("not a pdf") << QStringList{"convert", "one/a.pdf", "one/notes.txt", "three/c.pdf"}
                                   << "one/notes.txt" << "this is not a pdf file"
                                   << QStringList{"one/导出图片/page_2.png", "three/导出图片/page_2.png"};
        QTest::newRow("damaged pdf") << QStringList{"convert", "one/a.pdf", "junk/j.pdf", "three/c.pdf"}
                                     << "junk/j.pdf" << "it is not a PDF file, or the file is damaged"
                                     << QStringList{"one/导出图片/page_2.png", "three/导出图片/page_2.png"};
        // The file also.pdf is itself a good PDF. It fails only because a.pdf, earlier in the same
        // run, has filled the page folder they would share, so the order of the inputs matters.
        QTest::newRow("two pdfs, one folder") << QStringList{"convert", "one/a.pdf", "one/also.pdf", "three/c.pdf"}
                                              << "one/also.pdf" << "already holds what “one/a.pdf” made"
                                              << QStringList{"one/导出图片/page_2.png", "three/导出图片/page_2.png"};
        QTest::newRow("no image") << QStringList{"long", "p1/导出图片", "text", "p2/导出图片"} << "text"
                                  << "the folder holds no png or jpg images"
                                  << QStringList{"p1/一键长图/page_0.png", "p2/一键长图/page_0.png"};
        QTest::newRow("missing folder") << QStringList{"long", "p1/导出图片", "gone", "p2/导出图片"} << "gone"
                                        << "does not exist or cannot be opened"
                                        << QStringList{"p1/一键长图/page_0.png", "p2/一键长图/page_0.png"};
        // The folder p3/单列长图 bears the name this job gives its output, so working on it would mean
        // emptying its own input. Its page_0.png comes from the setup and is listed among the
        // outputs to check that the refusal left it untouched.
        QTest::newRow("own output folder") << QStringList{"column", "2", "p1/导出图片", "p3/单列长图", "p2/导出图片"}
                                           << "p3/单列长图" << "an image folder cannot also be its own output folder “单列长图”"
                                           << QStringList{"p1/单列长图/page_1.png", "p2/单列长图/page_1.png",
                                                          "p3/单列长图/page_0.png"};
    }
    // Builds every folder that any row names, good and bad, so that a row is only a choice of
    // arguments. The folder "gone" is deliberately not made.
    void bad_input_among_good()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, bad);
        QFETCH(QString, reason);
        QFETCH(QStringList, outputs);
        QTemporaryDir root;
        // The literals hold Chinese names in UTF-8, so they are converted explicitly and not as
        // Latin-1, which would give other folder names.
        const auto at = [&](const char *name) { return root.filePath(QString::fromUtf8(name)); };
        for (const char *folder : {"one", "three", "locked", "junk", "text"})
            QDir().mkpath(at(folder));
        make_pdf(at("one/a.pdf"), {{80, 80}, {80, 80}, {80, 80}});
        make_pdf(at("one/also.pdf"), {{80, 80}});
        make_pdf(at("three/c.pdf"), {{80, 80}, {80, 80}, {80, 80}});
        make_pdf(at("locked/b.pdf"), {{80, 80}}, QStringLiteral("secret"));
        write_bytes(at("junk/j.pdf"), "not a pdf at all");
        write_bytes(at("one/notes.txt"), "notes");
        write_bytes(at("text/notes.txt"), "notes");
        make_pages(at("p1/导出图片"), 3);
        make_pages(at("p2/导出图片"), 3);
        make_pages(at("p3/单列长图"), 1);

        const Run result = run(root.path(), arguments);
        // Exit code 1 means that at least one input failed, even though the others were done. Code
        // 2 is kept for a command line that could not be understood.
        QCOMPARE(result.exit, 1);
        for (const QString &output : outputs)
            QVERIFY2(whole_png(root.filePath(output)), qPrintable(output));
        QCOMPARE(summary_line(result), QStringLiteral("summary: 2 done, 1 failed"));
        // The reason is told once, as the input fails; the summary names the input again.
        QCOMPARE(result.err.count(reason), 1);
        // The comparison of the summary above has already shown that "summary:" is present, so
        // indexOf does not return -1 here.
        const QString after = result.err.mid(result.err.indexOf(QLatin1String("summary:")));
        // The newline after the name makes sure the line ends there, without the reason repeated
        // behind it.
        QVERIFY2(after.contains(QStringLiteral("failed: ") + bad + QLatin1Char('\n')), qPrintable(result.err));
        QCOMPARE(after.count(QLatin1String("failed: ")), 1);
    }

    // An input or -o given as the file:// URL a file manager copies is the path it names.
    void file_urls_data()
    {
        QTest::addColumn<QStringList>("arguments");  // %1: the working directory
        QTest::addColumn<QString>("output");
        QTest::newRow("plain") << QStringList{"long", "file://%1/doc/导出图片"} << "doc/一键长图";
        QTest::newRow("percent-encoded")
            << QStringList{"long", "file://%1/doc/%E5%AF%BC%E5%87%BA%E5%9B%BE%E7%89%87"} << "doc/一键长图";
        // The scheme is matched in any case, the host localhost means this machine, and "#top" is
        // cut off and not taken as part of the folder's name.
        QTest::newRow("localhost, a fragment") << QStringList{"long", "FILE://localhost%1/doc/导出图片#top"} << "doc/一键长图";
        // The value of -o is decoded like an input: %20 becomes the space in "my out".
        QTest::newRow("-o") << QStringList{"-o", "file://%1/my%20out", "long", "doc/导出图片"} << "my out/导出图片/一键长图";
    }
    void file_urls()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QTemporaryDir root;
        make_fixture(root.path());
        // arg() replaces only the lowest-numbered marker, here %1. Escapes that look like markers,
        // such as %20 or %87, have higher numbers and reach the program unchanged. Arguments
        // without any marker also stay as they are.
        for (QString &argument : arguments)
            argument = argument.arg(root.path());
        const Run result = run(root.path(), arguments);
        QCOMPARE(result.exit, 0);
        QCOMPARE(all_entries(root.filePath(output)), QStringList{"page_0.png"});
    }

    // ---------------------------------------------------------------- usage errors

    void usage_errors_data()
    {
        // The message column holds only the beginning of the expected text after the program's
        // name, so a row may stop early, as "MODE must be" does.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << QStringList{} << "no command given";
        QTest::newRow("unknown command") << QStringList{"stitch", "doc"} << "unknown command “stitch”";
        QTest::newRow("unknown option") << QStringList{"--fast", "long", "doc"} << "unknown option “--fast”";
        QTest::newRow("no input") << QStringList{"convert"} << "“convert” needs at least one input";
        // With one argument after the command, the program is to say that something is missing,
        // and not to complain that "doc" is no whole number.
        QTest::newRow("count missing") << QStringList{"column", "doc"} << "“column” needs N and at least one input";
        QTest::newRow("count not whole") << QStringList{"column", "2.5", "doc"} << "N must be a whole number, not “2.5”";
        QTest::newRow("gap not whole") << QStringList{"grid", "1", "2", "x", "doc"} << "GAP must be a whole number, not “x”";
        QTest::newRow("width mode") << QStringList{"compress", "4k", "jpg", "80", "doc"} << "MODE must be";
        QTest::newRow("picture type") << QStringList{"compress", "720p", "gif", "80", "doc"}
                                      << "TYPE must be jpg or png, not “gif”";
        QTest::newRow("quality") << QStringList{"compress", "720p", "jpg", "high", "doc"}
                                 << "QUALITY must be a whole number, not “high”";
        QTest::newRow("-o without a folder") << QStringList{"long", "doc", "-o"} << "“-o” needs a folder";
        QTest::newRow("size not a size") << QStringList{"compress", "720p", "jpg", "80", "--max-size", "2X", "doc"}
                                         << "--max-size takes a size of at least 1K";
        // 1K is 1024 bytes, so 1023 is the largest size that must be refused. This row also covers
        // the form with "=" and the full wording of the message.
        QTest::newRow("size too small") << QStringList{"compress", "720p", "jpg", "80", "--max-size=1023", "doc"}
                                        << "--max-size takes a size of at least 1K, such as 500K, 2M or 300000 (bytes), not “1023”";
        // The digits alone fit in 64 bits, but times G they come to about 10^20, beyond the 9.2 x
        // 10^18 that a signed 64-bit integer can hold. The multiplication has to be checked, or
        // the size could wrap round to a value that looks valid.
        QTest::newRow("size beyond the integers") << QStringList{"compress", "普通", "png", "80", "--max-size", "99999999999G", "doc"}
                                                  << "--max-size takes a size";
        QTest::newRow("size for a stitch") << QStringList{"long", "--max-size", "1M", "doc"} << "--max-size is only for compress";
    }

    // Two PDFs of one folder share its page folder: the second is refused with
    // advice that works (a folder each with -o), not one that would overwrite.
    void one_folder_of_pdfs()
    {
        QTemporaryDir root;
        QDir().mkpath(root.filePath(QStringLiteral("in")));
        make_pdf(root.filePath(QStringLiteral("in/x.pdf")), {{100, 120}});
        make_pdf(root.filePath(QStringLiteral("in/y.pdf")), {{100, 120}, {100, 120}});
        // x.pdf comes first and claims the page folder, so y.pdf is the one refused.
        const Run shared = run(root.path(), {"convert", "in/x.pdf", "in/y.pdf"});
        QCOMPARE(shared.exit, 1);
        QVERIFY2(shared.err.contains(QStringLiteral("give each input a folder of its own with -o DIR")),
                 qPrintable(shared.err));
        // x.pdf has one page and y.pdf two, so a page_1.png here would show that the refused PDF
        // had written into the folder.
        QCOMPARE(all_entries(root.filePath(QStringLiteral("in/导出图片"))), QStringList{"page_0.png"});

        const Run apart = run(root.path(), {"convert", "-o", "out", "in/x.pdf", "in/y.pdf"});
        QCOMPARE(apart.exit, 0);
        QCOMPARE(all_entries(root.filePath(QStringLiteral("out/x/导出图片"))), QStringList{"page_0.png"});
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping: the comma in the list would split the macro's arguments.
        QCOMPARE(all_entries(root.filePath(QStringLiteral("out/y/导出图片"))), (QStringList{"page_0.png", "page_1.png"}));
    }
    void usage_errors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTemporaryDir root;
        // The input named in the rows exists and holds images, so an error can only come from the
        // command line and not from a missing folder.
        make_pages(root.filePath(QStringLiteral("doc")), 2);
        const Run result = run(root.path(), arguments);
        QCOMPARE(result.exit, 2);
        // The prefix "lumarel-cli: " is 13 characters long. The next check cuts it off the first
        // line with mid(13) and rebuilds the whole text from the rest, so any extra line makes it
        // fail.
        QVERIFY2(result.err.startsWith(QStringLiteral("lumarel-cli: ") + message), qPrintable(result.err));
        // Two lines: what was wrong, and where to look.
        QCOMPARE(result.err, QStringLiteral("lumarel-cli: %1\nSee “lumarel-cli --help”.\n").arg(result.err.section('\n', 0, 0).mid(13)));
        QCOMPARE(result.out, QString());
        // A wrong command line must be refused before anything is written: no output folder may
        // appear beside the input.
        QCOMPARE(all_entries(root.path()), QStringList{"doc"});
    }

    void help_and_version_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("locale");  // LC_ALL, LC_MESSAGES, LANG; empty: unset
        QTest::addColumn<QString>("first_line");  // a pattern
        // The usage line holds brackets and dots that mean something in a pattern, so it is
        // escaped to match literally. Only the version row is a real pattern.
        const QString english = QRegularExpression::escape(QStringLiteral("Usage: lumarel-cli [OPTIONS] COMMAND [VALUES] INPUT..."));
        const QString chinese = QRegularExpression::escape(QStringLiteral("用法：lumarel-cli [选项] 命令 [数值] 输入..."));
        QTest::newRow("C") << QStringList{"--help"} << QStringList{"C.UTF-8", "", ""} << english;
        QTest::newRow("LANG zh") << QStringList{"--help"} << QStringList{"", "", "zh_CN.UTF-8"} << chinese;
        // LC_MESSAGES goes before LANG, and zh_TW gets the same Chinese text as zh_CN.
        QTest::newRow("LC_MESSAGES zh") << QStringList{"-h"} << QStringList{"", "zh_TW.UTF-8", "en_US.UTF-8"} << chinese;
        QTest::newRow("LC_ALL wins") << QStringList{"--help"} << QStringList{"en_GB.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8"}
                                     << english;
        // Help is also given after a command that has no input, where the command alone would be a
        // usage error.
        QTest::newRow("LC_ALL zh") << QStringList{"long", "--help"} << QStringList{"zh_CN.UTF-8", "", ""} << chinese;
        QTest::newRow("version") << QStringList{"--version"} << QStringList{"C.UTF-8", "", ""}
                                 << QStringLiteral("lumarel-cli \\d+\\.\\d+");
    }
    void help_and_version()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, locale);
        QFETCH(QString, first_line);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QStringList names = {"LC_ALL", "LC_MESSAGES", "LANG"};
        // The variables and the row's values are matched by position, so every row needs three
        // values. All three are removed first, so the locale of the machine running the tests
        // cannot decide the language.
        for (int i = 0; i < names.size(); ++i) {
            env.remove(names[i]);
            if (!locale[i].isEmpty())
                env.insert(names[i], locale[i]);
        }
        QTemporaryDir root;
        const Run result = run(root.path(), arguments, env);
        QCOMPARE(result.exit, 0);
        // value(0) gives an empty string when nothing was printed, where indexing would go out of
        // range. The pattern then fails in the ordinary way.
        const QString first = lines(result.out).value(0);
        // The anchors make the pattern cover the whole line, so text before or after it is a
        // failure.
        QVERIFY2(QRegularExpression(QLatin1Char('^') + first_line + QLatin1Char('$')).match(first).hasMatch(),
                 qPrintable(first));
        QCOMPARE(result.err, QString());
    }

    // ---------------------------------------------------------------- progress and quiet

    void progress_lines_without_terminal()
    {
        QTemporaryDir root;
        make_fixture(root.path());
        const Run result = run(root.path(), {"convert", "pdf/a.pdf"});
        QCOMPARE(result.exit, 0);
        // Standard error is not a terminal here, so each page gets a line of its own. The whole
        // list is compared, which fixes the order too: the pages, then the result, then the
        // summary.
        QCOMPARE(lines(result.err),
                 (QStringList{"pdf/a.pdf: 1/3", "pdf/a.pdf: 2/3", "pdf/a.pdf: 3/3",
                              QStringLiteral("done: pdf/a.pdf → %1/pdf/导出图片 (3 files)").arg(root.path()),
                              "summary: 1 done, 0 failed"}));
    }

    // On a terminal: one line per job, redrawn with "\r", its name shortened to fit.
    void progress_line_on_terminal()
    {
        QTemporaryDir root;
        // The name has 38 characters, more than the 30 columns set below, so it cannot be shown in
        // full.
        const QString name = QStringLiteral("a-folder-with-a-rather-long-name/a.pdf");
        QDir().mkpath(root.filePath(QStringLiteral("a-folder-with-a-rather-long-name")));
        make_pdf(root.filePath(name), {{80, 80}, {80, 80}, {80, 80}});
        // Opens the controlling side of a new pseudo-terminal. O_NOCTTY keeps it from becoming the
        // controlling terminal of the test itself.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // Both calls must succeed before the other side of the terminal can be opened.
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        winsize size {};
        size.ws_col = 30;
        size.ws_row = 10;
        // The size is set before the program starts, so that it finds 30 columns from its first
        // drawing on.
        QVERIFY(ioctl(master, TIOCSWINSZ, &size) == 0);
        // ptsname returns a pointer to static storage, so the name is copied for use further down.
        const QString terminal = QString::fromLocal8Bit(ptsname(master));
        // Held open here too, so the output stays readable after the program ends.
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(slave >= 0);

        QProcess process;
        process.setWorkingDirectory(root.path());
        process.setProcessEnvironment(english());
        // The program opens the terminal as its standard error, which is what makes it draw one
        // line instead of printing one per page.
        process.setStandardErrorFile(terminal);
        process.start(program(QStringLiteral("lumarel-cli")), {"convert", name});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QByteArray bytes;
        // The other side is still open in this process, so reading an emptied terminal would wait
        // for ever. Without blocking, read returns -1 once everything is taken, and the loop ends.
        fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, int(got));
        close(slave);
        close(master);

        const QString text = QString::fromUtf8(bytes);
        QVERIFY2(!text.contains(QLatin1String(": 1/3")), qPrintable(text));
        // The last drawing of the job's line, then the result on a line of its own.
        const int done = text.indexOf(QLatin1String("done: "));
        QVERIFY2(done > 0, qPrintable(text));
        const QString drawn = text.left(done);
        // Finds the last "erase to end of line" code, then goes back from it to the nearest "\r".
        // What lies between is the final state of the line; the + 1 skips the "\r" itself.
        const QString last = drawn.mid(drawn.lastIndexOf(QLatin1Char('\r'), drawn.lastIndexOf(QLatin1String("\x1b[K"))) + 1);
        const QString line = last.left(last.indexOf(QLatin1String("\x1b[K")));
        // The name is shortened at its front, so the file name stays readable after the "…". Then
        // come the pages done, the percentage and the time as minutes and seconds.
        QVERIFY2(QRegularExpression(QStringLiteral("^….*a\\.pdf  3/3  100%  0:\\d\\d$")).match(line).hasMatch(),
                 qPrintable(line));
        // One column of the 30 stays free, since a full line could make the terminal wrap and
        // break the redrawing. The part after the name, such as "  3/3  100%  0:00", takes 17
        // characters, which leaves 12 for the name with its "…".
        QVERIFY2(line.size() <= 29, qPrintable(line));
        // Three pages and the first drawing make four.
        QVERIFY(drawn.count(QLatin1Char('\r')) >= 4);  // drawn at the start and after each page
    }

    void quiet_prints_only_errors()
    {
        QTemporaryDir root;
        make_fixture(root.path());
        write_bytes(root.filePath(QStringLiteral("pdf/b.pdf")), "not a pdf");
        const Run ok = run(root.path(), {"--quiet", "convert", "pdf/a.pdf"});
        QCOMPARE(ok.exit, 0);
        QCOMPARE(ok.out, QString());
        QCOMPARE(ok.err, QString());
        QVERIFY(whole_png(root.filePath(QStringLiteral("pdf/导出图片/page_2.png"))));

        // The option comes after the command here, in its short form. The good input leaves no
        // trace in the output, so only the failure is printed.
        const Run failed = run(root.path(), {"long", "-q", "doc/导出图片", "nowhere"});
        QCOMPARE(failed.exit, 1);
        QCOMPARE(failed.out, QString());
        // Without a summary, the failure takes two lines: the input as typed, then the indented
        // reason with the full path.
        QCOMPARE(lines(failed.err),
                 (QStringList{"failed: nowhere", QStringLiteral("  the folder “%1/nowhere” does not exist or cannot be opened").arg(root.path())}));
    }

    // --stats: one line per job done, on standard output; lumarel-bench is the same with --quiet.
    // -v: each file written, one path per line on standard output as it is
    // written, and nothing else there; a page that failed is not among them.
    void verbose_lists_written_files_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("written");  // in the work folder
        QTest::newRow("convert") << QStringList{"-v", "convert", "pdf/a.pdf"} << 0
                                 << QStringList{"pdf/导出图片/page_0.png", "pdf/导出图片/page_1.png", "pdf/导出图片/page_2.png"};
        // --pages counts from 1 while the files count from 0, so "2-" of three pages gives page_1
        // and page_2. The files keep the numbers of their pages and are not renumbered.
        QTest::newRow("some pages as jpg") << QStringList{"convert", "-v", "--pages", "2-", "--format", "jpg", "pdf/a.pdf"}
                                           << 0 << QStringList{"pdf/导出图片/page_1.jpg", "pdf/导出图片/page_2.jpg"};
        // The pages that can be drawn are written and listed although the job as a whole fails
        // with exit code 1.
        QTest::newRow("a page that fails") << QStringList{"-v", "convert", "-o", "out", "bad/m.pdf"} << 1
                                           << QStringList{"out/m/导出图片/page_0.png", "out/m/导出图片/page_1.png"};
        QTest::newRow("column, quiet") << QStringList{"-q", "-v", "column", "2", "doc/导出图片"} << 0
                                       << QStringList{"doc/单列长图/page_0.png", "doc/单列长图/page_1.png"};
        // A stitching job takes a PDF directly and puts its result beside it. Three pages at two
        // to a sheet give two files.
        QTest::newRow("grid of a pdf") << QStringList{"-v", "grid", "1", "2", "0", "pdf/a.pdf"} << 0
                                       << QStringList{"pdf/矩阵长图/page_0.png", "pdf/矩阵长图/page_1.png"};
        QTest::newRow("compress") << QStringList{"--verbose", "compress", "720p", "png", "80", "doc/导出图片"} << 0
                                  << QStringList{"doc/720P图(压缩后)/page_0.png", "doc/720P图(压缩后)/page_1.png",
                                                 "doc/720P图(压缩后)/page_2.png"};
        QTest::newRow("without -v") << QStringList{"convert", "pdf/a.pdf"} << 0 << QStringList();
    }
    void verbose_lists_written_files()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QStringList, written);
        QTemporaryDir root;
        make_fixture(root.path());
        QDir().mkpath(root.filePath(QStringLiteral("bad")));
        make_pdf_with_missing_page(root.filePath(QStringLiteral("bad/m.pdf")), {{80, 80}, {80, 80}});
        const Run result = run(root.path(), arguments);
        QCOMPARE(result.exit, exit);
        QStringList expected;
        // A file that does not exist has size 0 in QFileInfo, so this check covers both a missing
        // and an empty file.
        for (const QString &file : written) {
            expected << root.filePath(file);
            QVERIFY2(QFileInfo(root.filePath(file)).size() > 0, qPrintable(file));
        }
        // The list is compared whole and in order, so a path out of place or any other line on
        // standard output fails the test.
        QCOMPARE(lines(result.out), expected);
        if (arguments.contains(QStringLiteral("-q")))
            QCOMPARE(result.err, QString());
    }

    void stats_lines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("steps");  // of the JOB lines, in order
        // The steps follow the files made: with one page to a picture, three pages give 3 and the
        // two pages in p give 2. Each job has its own line.
        QTest::newRow("cli, two jobs") << "lumarel-cli" << QStringList{"--stats", "-q", "column", "1", "doc/导出图片", "p/导出图片"}
                                       << 0 << QStringList{"3", "2"};
        QTest::newRow("cli, not quiet") << "lumarel-cli" << QStringList{"long", "--stats", "doc/导出图片"} << 0
                                        << QStringList{"1"};
        // The failed input comes first and prints no JOB line, but the one after it still does.
        QTest::newRow("cli, failed job has none") << "lumarel-cli" << QStringList{"--stats", "--quiet", "long", "nowhere", "p/导出图片"}
                                                  << 1 << QStringList{"1"};
        QTest::newRow("bench convert") << "lumarel-bench" << QStringList{"convert", "pdf/a.pdf"} << 0 << QStringList{"3"};
        // Two rows of one column hold two pages, so three pages take two sheets and the job counts
        // 2 steps.
        QTest::newRow("bench grid") << "lumarel-bench" << QStringList{"grid", "2", "1", "4", "doc/导出图片"} << 0
                                    << QStringList{"2"};
        QTest::newRow("bench compress") << "lumarel-bench" << QStringList{"compress", "720p", "jpg", "92", "doc/导出图片"}
                                        << 0 << QStringList{"3"};
        QTest::newRow("bench failure") << "lumarel-bench" << QStringList{"convert", "pdf/none.pdf"} << 1 << QStringList{};
        QTest::newRow("bench usage") << "lumarel-bench" << QStringList{"column", "x", "doc/导出图片"} << 2 << QStringList{};
    }
    void stats_lines()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QStringList, steps);
        QTemporaryDir root;
        make_fixture(root.path());
        make_pages(root.filePath(QStringLiteral("p/导出图片")), 2);
        const Run result = run(root.path(), arguments, english(), name);
        QCOMPARE(result.exit, exit);
        QStringList seen;
        // The time may be 0, since a small job can end within a millisecond, but the peak memory
        // must not start with 0, so a failed measurement does not pass.
        const QRegularExpression job(QStringLiteral("^JOB steps=(\\d+) wall_ms=\\d+ peak_rss_kb=[1-9]\\d*$"));
        for (const QString &line : lines(result.out)) {
            const auto match = job.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            seen << match.captured(1);
        }
        QCOMPARE(seen, steps);
        // lumarel-bench is quiet without being told, while lumarel-cli needs the option. Errors
        // are still expected on standard error in both cases, as the branch on the exit code
        // shows.
        const bool quiet = name == QLatin1String("lumarel-bench") || arguments.contains(QStringLiteral("-q"))
                           || arguments.contains(QStringLiteral("--quiet"));
        if (exit != 0)
            QVERIFY(!result.err.isEmpty());
        else if (quiet)
            QCOMPARE(result.err, QString());
    }

    // The workers' diagnostic lines: off on the command line, so standard
    // output holds only its own lines (--stats here) and standard error none
    // of them; asked for through QT_LOGGING_RULES, Qt writes them on standard error.
    void diagnostics_only_when_asked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");  // the job's diagnostic line
        QTest::addColumn<bool>("asked");
        const QStringList convert{"--stats", "convert", "pdf/a.pdf"};
        const QStringList compress{"--stats", "compress", "普通", "jpg", "80", "doc/导出图片"};
        QTest::newRow("convert") << convert << "图片导出成功" << false;
        QTest::newRow("compress") << compress << "1.0" << false;  // its scale divisor
        QTest::newRow("convert, asked") << convert << "图片导出成功" << true;
        QTest::newRow("compress, asked") << compress << "1.0" << true;
    }
    void diagnostics_only_when_asked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        QFETCH(bool, asked);
        QTemporaryDir root;
        make_fixture(root.path());
        // A first image of 1 MiB: the compression's divisor is 1.0.
        pad_png(root.filePath(QStringLiteral("doc/导出图片/page_0.png")), 1048576);
        QProcessEnvironment env = english();
        // Both variables are cleared so that the settings of whoever runs the tests do not count.
        // The first could switch the lines on, and the second could change the
        // "lumarel.diagnostics: " prefix compared below.
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        if (asked)
            env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lumarel.diagnostics.info=true"));
        const Run result = run(root.path(), arguments, env);
        QCOMPARE(result.exit, 0);
        const QStringList out = lines(result.out);
        // The single JOB line must be all of standard output, whether or not the diagnostics were
        // asked for.
        QCOMPARE(out.size(), 1);
        QVERIFY2(out.first().startsWith(QLatin1String("JOB steps=")), qPrintable(result.out));
        QStringList written;  // the lines on standard error that end in the diagnostic
        for (const QString &err : lines(result.err))
            if (err.endsWith(line))
                written << err;
        // Matching by the end of the line first also catches a diagnostic printed with another
        // prefix or none; the comparison then requires exactly one line with the category in
        // front.
        QCOMPARE(written, asked ? QStringList{QStringLiteral("lumarel.diagnostics: ") + line} : QStringList());
    }

    // ---------------------------------------------------------------- stop signals

    void stop_signal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void stop_signal()
    {
        QFETCH(int, signal);
        QTemporaryDir root;
        const int pages = 3000;  // enough to outlast the start of the test at any speed
        QDir().mkpath(root.filePath(QStringLiteral("big")));
        QDir().mkpath(root.filePath(QStringLiteral("next")));
        // The parentheses matter: this makes 3000 equal pages, where braces would be read as a
        // list of elements.
        make_pdf(root.filePath(QStringLiteral("big/long.pdf")), std::vector<std::pair<int, int>>(pages, {200, 200}));
        make_pdf(root.filePath(QStringLiteral("next/a.pdf")), {{80, 80}});

        QProcess process;
        process.setWorkingDirectory(root.path());
        process.setProcessEnvironment(english());
        // The progress lines come on standard error: waiting for them there
        // stops the job at its first pages, not a second later.
        process.setReadChannel(QProcess::StandardError);
        process.start(program(QStringLiteral("lumarel-cli")), {"convert", "big/long.pdf", "next/a.pdf"});
        QVERIFY(process.waitForStarted());
        QByteArray err;
        // Ends at the first progress line or when the program has stopped running. Each wait is
        // limited to a second, so the state is checked again even if nothing arrives.
        while (!err.contains("big/long.pdf: ") && process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            err += process.readAllStandardError();
        }
        // A finished process has no id: kill(0) would stop the test itself.
        QVERIFY2(process.processId() > 0, "the job ended before it could be stopped");
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(60000));
        // Adds what came after the loop's last read, so the text holds the whole of standard
        // error.
        err += process.readAllStandardError();
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString text = QString::fromUtf8(err);

        // A program killed by the signal itself would count as CrashExit. NormalExit shows that it
        // caught the signal and ended on its own.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Both signals give the same code: 130 is 128 + 2, the shell's number for SIGINT, and it
        // is expected for SIGTERM too.
        QCOMPARE(process.exitCode(), 130);
        const QString folder = root.filePath(QStringLiteral("big/导出图片"));
        const QStringList written = all_entries(folder);
        // At least one page and fewer than all must be there, which shows that the stop came in
        // the middle of the job.
        QVERIFY2(!written.isEmpty() && written.size() < pages, qPrintable(QString::number(written.size())));
        for (const QString &file : written) {
            // The pattern allows finished pages only, so a temporary file left behind by the
            // interrupted write fails here.
            QVERIFY2(QRegularExpression(QStringLiteral("^page_\\d+\\.png$")).match(file).hasMatch(), qPrintable(file));
            QVERIFY2(whole_png(folder + QLatin1Char('/') + file), qPrintable(file));
            // Pages of 200 x 200 are drawn at twice their size, so each finished picture is 400
            // wide.
            QCOMPARE(image_info(folder + QLatin1Char('/') + file).width, 400);
        }
        QVERIFY2(!text.contains(QLatin1String("done:")), qPrintable(text));
        QCOMPARE(out, QString());
        QVERIFY2(text.contains(QLatin1String("stopped: big/long.pdf, after its last whole file")), qPrintable(text));
        // summary_line reads only the error text, so the exit code and standard output of this Run
        // are fillers. The interrupted input counts as stopped, not failed, and the one after it
        // as not started.
        QCOMPARE(summary_line({0, QString(), text}), QStringLiteral("summary: 0 done, 0 failed, 1 stopped, 1 not started"));
        // The second input must not even get its output folder once the signal has arrived.
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("next/导出图片"))));
    }
};

// Supplies main(), which creates the application object and runs the slots. The generated file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CliTest)
#include "test_cli.moc"
