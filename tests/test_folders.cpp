/*
 * Checks the helpers that turn names, paths and typed text into what the jobs work with: page
 * numbers and page order, folder listings, output paths, pasted paths, regular files and whole
 * numbers. Most tests are tables, where a _data slot supplies rows and the slot of the same name
 * fetches and compares them. Page order builds on the page number of each name, and falls back to
 * ordering by name, with two printed lines, as soon as one used name has no number. Tests that
 * touch the disk each make their own working directory, so none depends on another having run.
 */
#include "folder_listing.h"
#include "native_path.h"
#include "output_names.h"
#include "page_order.h"
#include "paths.h"
#include "regular_file.h"
#include "support.h"
#include "whole_number.h"

#include <QtTest>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// The slots page_order and compare_names hide the free functions of the same names, which is why
// the calls to those are written with a leading `::`.
class FoldersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fit a cut by position: five characters off the front and four off the end, or five
    // for .jpeg, with the rest read as a number. IMG_0001.JPG leaves 001, so its key is 1.
    void page_key_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readable");
        // The key is text, not an integer, so a number of thirty digits keeps all of them.
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "page_12.png" << true << "12";
        QTest::newRow("leading zeros") << "page_007.png" << true << "7";
        QTest::newRow("zero") << "page_000.png" << true << "0";
        QTest::newRow("jpg ending") << "page_3.jpg" << true << "3";
        QTest::newRow("jpeg ending") << "page_3.jpeg" << true << "3";
        QTest::newRow("upper-case JPEG ending") << "page_14.JPEG" << true << "14";
        QTest::newRow("camera name") << "IMG_0001.JPG" << true << "1";
        // Only the last ending is cut, which leaves "3.jpeg", and that is no number.
        QTest::newRow("jpeg in the middle cut as before") << "page_3.jpeg.png" << false << "";
        QTest::newRow("any prefix") << "scan_12.png" << true << "12";
        // The five letters of "photo" fill the prefix, so the dash is left in front of the 3 and
        // makes it negative.
        QTest::newRow("dash reads as sign") << "photo-3.jpg" << true << "-3";
        QTest::newRow("negative") << "page_-15.png" << true << "-15";
        QTest::newRow("plus") << "page_+4.png" << true << "4";
        QTest::newRow("negative zero") << "page_-0.png" << true << "0";
        QTest::newRow("full-width digits") << "page_１２.png" << true << "12";
        QTest::newRow("arabic-indic digits") << "page_٣٤.png" << true << "34";
        QTest::newRow("thirty digits") << "page_123456789012345678901234567890.png" << true
                                       << "123456789012345678901234567890";
        QTest::newRow("blanks around") << "page_ 5 .png" << true << "5";
        QTest::newRow("blank inside") << "page_1 2.png" << false << "";
        // Four Chinese characters and the underscore make up the five. Counted in UTF-8 bytes, the
        // cut would fall inside the second character.
        QTest::newRow("Chinese prefix cut by characters") << "第一章页_8.png" << true << "8";
        QTest::newRow("Chinese ending cut by characters") << "page_9图片文件" << true << "9";
        QTest::newRow("ten characters") << "page_1.png" << true << "1";
        // Five and four characters use up all nine, so there is nothing left to read. Ten is the
        // shortest length that can hold a digit.
        QTest::newRow("nine characters") << "Thumbs.db" << false << "";
        QTest::newRow("nothing left but a sign") << "page_-.png" << false << "";
        QTest::newRow("chinese numeral") << "page_五.png" << false << "";
        QTest::newRow("fraction") << "page_½.png" << false << "";
        QTest::newRow("decimal") << "page_2.0.png" << false << "";
    }
    void page_key()
    {
        QFETCH(QString, name);
        QFETCH(bool, readable);
        QFETCH(QString, key);
        const Result<QString> got = page_number_key(name);
        // Rows that are not readable carry an empty key only to fill the column; for them the
        // failure's reason must contain the name, so that the printed line says which file is at
        // fault.
        QCOMPARE(bool(got), readable);
        if (readable)
            QCOMPARE(got.value, key);
        else
            QVERIFY(got.failure.reason().contains(name));
    }

    void page_order_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("numbers, not text")
            << QStringList {"page_10.png", "page_2.png", "page_1.png"}
            << QStringList {"page_1.png", "page_2.png", "page_10.png"};
        // Equal numbers must keep the order of the listing, so the sort has to be stable. This row
        // and the next give page_1.png and page_1.jpg in opposite orders to show it.
        QTest::newRow("same number keeps listing order")
            << QStringList {"page_2.png", "page_1.png", "page_1.jpg", "page_0.png"}
            << QStringList {"page_0.png", "page_1.png", "page_1.jpg", "page_2.png"};
        QTest::newRow("same number, other way round")
            << QStringList {"page_1.jpg", "page_1.png"} << QStringList {"page_1.jpg", "page_1.png"};
        QTest::newRow("every image ending, any case")
            << QStringList {"page_10.JPEG", "page_2.jpeg", "page_11.PNG", "page_1.Jpg", "page_3.png"}
            << QStringList {"page_1.Jpg", "page_2.jpeg", "page_3.png", "page_10.JPEG", "page_11.PNG"};
        // Thirty digits do not fit in 64 bits, so the numbers have to be compared without
        // converting them to a machine integer.
        QTest::newRow("negative first, huge last")
            << QStringList {"page_123456789012345678901234567890.png", "page_99.png", "page_-3.png", "page_0.png"}
            << QStringList {"page_-3.png", "page_0.png", "page_99.png", "page_123456789012345678901234567890.png"};
        QTest::newRow("full-width and leading zeros")
            << QStringList {"page_１２.png", "page_007.png", "page_11.png"}
            << QStringList {"page_007.png", "page_11.png", "page_１２.png"};
        QTest::newRow("empty") << QStringList {} << QStringList {};
    }
    void page_order()
    {
        QFETCH(QStringList, listing);
        QFETCH(QStringList, ordered);
        // The capture has to stand before the call. A listing where each name has a number must
        // print nothing.
        StdoutCapture out;
        QCOMPARE(page_number_order(listing), ordered);
        QVERIFY(out.lines().isEmpty());
    }

    // A name without a page number: "排序失败" and the reason are printed and
    // the names go by name, digit runs as numbers, whatever the listing order.
    void unreadable_name_orders_by_name_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QStringList>("ordered");
        // One name without a number moves the whole listing to name order. Thumbs.db comes last
        // because case is set aside at first: t follows p, though a capital T has a lower code
        // than p.
        QTest::newRow("Thumbs.db")
            << QStringList {"page_10.png", "page_2.png", "Thumbs.db", "page_1.png"}
            << QStringList {"page_1.png", "page_2.png", "page_10.png", "Thumbs.db"};
        QTest::newRow("sub-folder")
            << QStringList {"page_2.png", "old pages", "page_1.png"}
            << QStringList {"old pages", "page_1.png", "page_2.png"};
        // Here appendix_2.png has no readable number either, as the cut leaves "dix_2". Name order
        // still puts 2 before 10 and 9 before 10, since runs of digits compare as numbers.
        QTest::newRow("cover in its place")
            << QStringList {"page_10.png", "page_9.png", "cover.png", "appendix_2.png", "appendix_10.png"}
            << QStringList {"appendix_2.png", "appendix_10.png", "cover.png", "page_9.png", "page_10.png"};
    }
    void unreadable_name_orders_by_name()
    {
        QFETCH(QStringList, listing);
        QFETCH(QStringList, ordered);
        StdoutCapture out;
        QCOMPARE(page_number_order(listing), ordered);
        const QStringList lines = out.lines();
        // Just the heading and one reason, even where several names are unreadable. The wording of
        // the reason is left open.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("排序失败"));
        QVERIFY(!lines[1].isEmpty());
    }

    // Only the names a job takes are ordered: what Windows and macOS leave in
    // a folder neither breaks the page order nor takes part in it.
    void only_used_names_are_ordered_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QStringList>("ordered");
        QTest::addColumn<bool>("diagnosed");
        // Names that are not images go before any number is read, otherwise desktop.ini or
        // Thumbs.db would force name order. page_4.gif has a perfectly good number and is still
        // left out.
        QTest::newRow("camera and phone names")
            << QStringList {"page_11.png", "desktop.ini", "page_2.jpg", "Thumbs.db", "page_1.png", ".DS_Store",
                            "page_10.PNG", "notes", "page_3.jpeg", "page_4.gif", "page_5.jpg.txt"}
            << QStringList {"page_1.png", "page_2.jpg", "page_3.jpeg", "page_10.PNG", "page_11.png"} << false;
        // cover.png passes the name test, so its lack of a number does count and brings on name
        // order, while Thumbs.db is still dropped.
        QTest::newRow("an image without a number")
            << QStringList {"page_10.png", "Thumbs.db", "cover.png", "page_2.png"}
            << QStringList {"cover.png", "page_2.png", "page_10.png"} << true;
        QTest::newRow("nothing used") << QStringList {"desktop.ini", "Thumbs.db"} << QStringList {} << false;
    }
    void only_used_names_are_ordered()
    {
        QFETCH(QStringList, listing);
        QFETCH(QStringList, ordered);
        QFETCH(bool, diagnosed);
        const NameTest uses = is_image_name;
        StdoutCapture out;
        QCOMPARE(page_number_order(listing, uses), ordered);
        // The positions point back into the listing.
        QStringList by_position;
        // Positions count in the full listing, not in the filtered one. For page_10.png,
        // Thumbs.db, cover.png, page_2.png they are 2, 3, 0.
        for (int i : ::page_order(listing, uses))
            by_position << listing[i];
        QCOMPARE(by_position, ordered);
        const QStringList lines = out.lines();
        // Both calls above order the same listing and print two lines each, hence four.
        QCOMPARE(lines.size(), diagnosed ? 4 : 0);
        if (diagnosed)
            QVERIFY2(lines[0] == QStringLiteral("排序失败") && lines[1].contains("cover.png"), qPrintable(lines[1]));
    }

    // Gives -1, 0 or 1. The rows show the levels of the comparison: text without regard to case
    // and digit runs as numbers come first, and leading zeros or case decide only between names
    // that are otherwise equal.
    void compare_names_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("numbers, not text") << "page_2.png" << "page_10.png" << -1;
        QTest::newRow("leading zeros count as the number") << "page_007.png" << "page_8.png" << -1;
        // Both read as 7, so the zeros settle it, and the name with the extra zero goes first.
        QTest::newRow("same number, zeros decide") << "page_07.png" << "page_7.png" << -1;
        QTest::newRow("long numbers") << "p_123456789012345678901234567890" << "p_123456789012345678901234567889" << 1;
        QTest::newRow("full-width digits") << "page_１０.png" << "page_9.png" << 1;
        QTest::newRow("case does not lead") << "B.png" << "a.png" << 1;
        QTest::newRow("case only breaks ties") << "A.png" << "a.png" << -1;
        QTest::newRow("prefix first") << "page" << "page_1" << -1;
        QTest::newRow("equal") << "cover.png" << "cover.png" << 0;
        // A digit run against a letter is compared by character code: "a" is 97 and "1" is 49.
        QTest::newRow("text before digits by character") << "page_a.png" << "page_1.png" << 1;
    }
    void compare_names()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(::compare_names(a, b), order);
        // Swapping the names must flip the sign, or a sort using this comparison would have no
        // consistent order to work to.
        QCOMPARE(::compare_names(b, a), -order);
    }

    // A name whose bytes are not valid UTF-8 keeps its bytes, so the file
    // can be opened; its text is only for ordering and messages.
    void entries_keep_their_bytes()
    {
        TempWorkDir work;
        const QByteArray raw = QFile::encodeName(work.path()) + "/page_0\xff\xfe.png";
        QFile file(QFile::decodeName(QFile::encodeName(work.path()) + "/plain.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The file is made under a plain name and then renamed with the system call, which takes
        // raw bytes. A QString cannot carry the bytes ff and fe through to the file system
        // unchanged.
        QCOMPARE(::rename(QFile::encodeName(file.fileName()).constData(), raw.constData()), 0);
        const auto listed = list_folder_entries(work.path());
        QVERIFY(listed);
        QCOMPARE(int(listed.value.size()), 1);
        QCOMPARE(listed.value.front().bytes, QByteArray("page_0\xff\xfe.png"));
        QCOMPARE(entry_path(work.path(), listed.value.front()), raw);
        // Shows that the text is lossy: encoded again it gives other bytes, so a path built from
        // `name` would not find the file. That is why entry_path goes by `bytes`.
        QVERIFY(QFile::encodeName(listed.value.front().name) != listed.value.front().bytes);
        ::unlink(raw.constData());  // QTemporaryDir cannot remove it by its text
        const auto missing = list_folder_entries(work.file("missing"));
        // A missing folder is a failure with a system error behind it, not an empty listing.
        QVERIFY(!missing);
        QVERIFY(missing.failure.is_system());
        QVERIFY(missing.failure.reason().startsWith(QStringLiteral("文件或文件夹不存在")));
    }

    // The two tests differ in strictness: an image ending counts in any case, but the PNG test
    // takes only lower-case .png. So b.Png is an image and yet not a PNG by name.
    void name_tests_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("png");
        QTest::newRow("png") << "a.png" << true << true;
        QTest::newRow("jpg") << "c.jpg" << true << false;
        QTest::newRow("jpg without dot") << "ajpg" << false << false;
        QTest::newRow("mixed-case Png") << "b.Png" << true << false;
        QTest::newRow("camera JPG") << "IMG_0001.JPG" << true << false;
        QTest::newRow("jpeg with a blank") << "holiday 2.jpeg" << true << false;
        QTest::newRow("upper JPEG") << "a.JPEG" << true << false;
        QTest::newRow("screenshot PNG") << "Screenshot_1.PNG" << true << false;
        QTest::newRow("jpeg without dot") << "ajpeg" << false << false;
        QTest::newRow("gif") << "a.gif" << false << false;
        QTest::newRow("jpg.txt") << "a.jpg.txt" << false << false;
        QTest::newRow("png.bak") << "a.png.bak" << false << false;
        QTest::newRow("png without dot") << "apng" << false << false;
        // Nothing is required in front of the ending, so a hidden file called just .png passes
        // both tests.
        QTest::newRow("only the ending") << ".png" << true << true;
        QTest::newRow("text") << "notes.txt" << false << false;
    }
    void name_tests()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        QFETCH(bool, png);
        QCOMPARE(is_image_name(name), image);
        QCOMPARE(is_png_name(name), png);
    }

    void list_folder_sees_everything()
    {
        TempWorkDir work;
        QVERIFY(QDir().mkdir(work.file("sub")));
        // The temporary QFile closes again at the end of the statement, which leaves an empty file
        // behind.
        QFile(work.file(".hidden")).open(QIODevice::WriteOnly);
        QFile(work.file("a.png")).open(QIODevice::WriteOnly);
        // Hidden files and sub-folders are listed too, so callers have to filter. The names are
        // sorted here because the listing promises no order.
        QStringList names = *list_folder(work.path());
        names.sort();
        QCOMPARE(names, (QStringList {".hidden", "a.png", "sub"}));
        QVERIFY(!list_folder(work.file("missing")));
    }

    void output_names()
    {
        // The number goes in without padding, and the ending is png unless a third argument names
        // another.
        QCOMPARE(output_file_name("D:/books/一键长图", 12), QStringLiteral("D:/books/一键长图/page_12.png"));
        QCOMPARE(output_file_name("/x/720P图(压缩后)", 0, "jpg"), QStringLiteral("/x/720P图(压缩后)/page_0.jpg"));
    }

    void sibling_folders_data()
    {
        QTest::addColumn<QString>("image_dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("output");
        QTest::newRow("beside the pdf") << "D:/books/导出图片" << kOneClickFolder << "D:/books" << "D:/books/一键长图";
        QTest::newRow("compression") << "D:/books/导出图片" << k720ZipFolder << "D:/books" << "D:/books/720P图(压缩后)";
        QTest::newRow("doubled separator") << "D:/books//导出图片" << kGridFolder << "D:/books" << "D:/books/矩阵长图";
        // The parent of an entry at the top of a drive keeps its slash, and the sibling path adds
        // one more. The doubled slash is the exact text expected, and file systems read it as one.
        QTest::newRow("drive top") << "D:/scans" << kOneClickFolder << "D:/" << "D://一键长图";
        // A root has no folder above it, so it is its own parent.
        QTest::newRow("drive root") << "D:/" << kColumnFolder << "D:/" << "D://单列长图";
        QTest::newRow("unix top") << "/x" << kOneClickFolder << "/" << "//一键长图";
        QTest::newRow("unix deep") << "/home/u/导出图片" << kNormalZipFolder << "/home/u" << "/home/u/普通图(压缩后)";
    }
    void sibling_folders()
    {
        QFETCH(QString, image_dir);
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, output);
        QCOMPARE(parent_folder(image_dir), parent);
        QCOMPARE(sibling_output_folder(image_dir, name), output);
    }

    // Unlike the sibling paths above, a folder that already ends in a slash gets no second one.
    void join_path_joins_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "D:/a" << "page_0.png" << "D:/a/page_0.png";
        QTest::newRow("drive root") << "D:/" << "page_0.png" << "D:/page_0.png";
        QTest::newRow("unix root") << "/" << "b" << "/b";
        QTest::newRow("trailing separator") << "/x/" << "b" << "/x/b";
        // An empty folder must not add a slash, since "/b" would name an entry in the root.
        QTest::newRow("no folder") << "" << "b" << "b";
    }
    void join_path_joins()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(join_path(folder, name), path);
    }

    // What a path field or an argument takes from pasted text; %1 is a
    // working directory that holds "a b" and " spaced ".
    void pasted_paths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QByteArray>("path");  // the bytes it names, %1 replaced
        QTest::newRow("plain") << "%1/a b" << true << QByteArray("%1/a b");
        QTest::newRow("spaces and a line end") << "  %1/a b\n" << true << QByteArray("%1/a b");
        // Without trimming the leading space is part of the path, which then no longer starts at
        // the root.
        QTest::newRow("spaces kept untrimmed") << " %1/a b" << false << QByteArray(" %1/a b");
        // Trimming must give way here: the text as it stands names a folder that exists, so its
        // spaces belong to the name.
        QTest::newRow("a name with spaces of its own") << "%1/ spaced " << true << QByteArray("%1/ spaced ");
        QTest::newRow("URL") << "file://%1/a%20b" << false << QByteArray("%1/a b");
        QTest::newRow("URL, capitals, localhost") << "FILE://LocalHost%1/a%20b" << false << QByteArray("%1/a b");
        QTest::newRow("URL, query and fragment") << "file://%1/a%20b?x=1#top" << false << QByteArray("%1/a b");
        // These bytes are not valid UTF-8 and have to come through as they are. That is why the
        // expected path is a byte array and the result goes through native_path before it is
        // compared.
        QTest::newRow("URL of GBK bytes") << "file://%1/%B1%A8%B8%E6.pdf" << false << QByteArray("%1/\xB1\xA8\xB8\xE6.pdf");
        QTest::newRow("URL, percent-encoded Chinese") << "file://%1/%E6%8A%A5%E5%91%8A" << false << QByteArray("%1/报告");
        // Only an empty host or localhost means this machine. With another host the text stays
        // whole, and is not cut down to /share/a.
        QTest::newRow("another machine") << "file://server/share/a" << true << QByteArray("file://server/share/a");
        // A NUL would end the path early in a system call, so this URL is not decoded and the text
        // stays as typed.
        QTest::newRow("a NUL") << "file://%1/a%00/b" << true << QByteArray("file://%1/a%00/b");
        QTest::newRow("empty") << "" << true << QByteArray("");
    }
    void pasted_paths()
    {
        QFETCH(QString, text);
        QFETCH(bool, trim);
        QFETCH(QByteArray, path);
        TempWorkDir work;
        QVERIFY(QDir().mkdir(work.file("a b")));
        QVERIFY(QDir().mkdir(work.file(" spaced ")));
        const QString root = work.path();
        QCOMPARE(native_path(pasted_path(text.replace(QStringLiteral("%1"), root), trim)), path.replace("%1", root.toUtf8()));
    }

    // Only a regular file is opened, and a pipe in its place never blocks.
    void regular_files_only_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("kind");  // 0 opened, 1 special, 2 an error
        QTest::newRow("file") << "page.png" << 0;
        QTest::newRow("link to a file") << "link-page" << 0;
        // Opening a pipe for reading normally waits for a writer. There is none here, so an open
        // that blocks would hang the test.
        QTest::newRow("pipe") << "pipe.png" << 1;
        QTest::newRow("link to a pipe") << "link-pipe" << 1;
        QTest::newRow("folder") << "folder.png" << 1;
        QTest::newRow("missing") << "gone.png" << 2;
        QTest::newRow("dangling link") << "link-gone" << 2;
    }
    void regular_files_only()
    {
        QFETCH(QString, entry);
        QFETCH(int, kind);
        TempWorkDir work;
        const QByteArray root = QFile::encodeName(work.path()) + '/';
        write_bytes(work.file("page.png"), "bytes");
        QCOMPARE(::mkfifo(root + "pipe.png", 0600), 0);
        QVERIFY(QDir().mkdir(work.file("folder.png")));
        QVERIFY(QFile::link(work.file("page.png"), work.file("link-page")));
        QVERIFY(QFile::link(work.file("pipe.png"), work.file("link-pipe")));
        // gone.png is not created, so this link dangles and has to report the same error as the
        // missing name itself.
        QVERIFY(QFile::link(work.file("gone.png"), work.file("link-gone")));
        const RegularFile file(root + QFile::encodeName(entry));
        QCOMPARE(file.is_open(), kind == 0);
        QCOMPARE(file.special(), kind == 1);
        // A pipe or folder is not an error: `special` is set and the code stays 0. Links are
        // followed, so ENOENT speaks of the target.
        QCOMPARE(file.error(), kind == 2 ? ENOENT : 0);
        if (kind == 0)
            QCOMPARE(qint64(file.info().st_size), qint64(5));
    }

    void same_folder_compares_real_folders()
    {
        TempWorkDir work;
        const QString dir = work.file("导出图片");
        QVERIFY(QDir().mkdir(dir));
        QVERIFY(same_folder(dir, work.path() + "/./导出图片"));
        QVERIFY(same_folder(dir, work.path() + "/导出图片/"));
        QVERIFY(QFile::link(dir, work.file("link")));
        QVERIFY(same_folder(dir, work.file("link")));
        // This folder was not made, so an existing folder is compared with a missing one.
        QVERIFY(!same_folder(dir, work.file(kOneClickFolder)));
        // Neither path exists, so there are no real folders to compare, and the two agree only
        // once "x/.." is taken out of the text.
        QVERIFY(same_folder(work.file("missing"), work.path() + "/x/../missing"));
    }

    // Two questions are kept apart: whether the text is a whole number, and whether it fits in 64
    // bits. Thirty digits are whole but do not fit, so a caller can tell "too large" from "not a
    // number".
    void whole_numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("plain") << "42" << true << true << 42LL;
        QTest::newRow("plus") << "+3" << true << true << 3LL;
        QTest::newRow("minus") << "-7" << true << true << -7LL;
        QTest::newRow("leading zeros") << "007" << true << true << 7LL;
        QTest::newRow("full-width") << "１２" << true << true << 12LL;
        QTest::newRow("largest") << "9223372036854775807" << true << true << 9223372036854775807LL;
        // Written as a subtraction because 9223372036854775808 alone is too large for a signed
        // 64-bit literal, even with a minus in front.
        QTest::newRow("smallest") << "-9223372036854775808" << true << true << (-9223372036854775807LL - 1);
        QTest::newRow("overflow") << "9223372036854775808" << true << false << 0LL;
        QTest::newRow("negative overflow") << "-9223372036854775809" << true << false << 0LL;
        QTest::newRow("thirty digits") << "123456789012345678901234567890" << true << false << 0LL;
        // This character and the ½ below stand for numbers but are not decimal digits, unlike the
        // full-width １２ above.
        QTest::newRow("chinese numeral") << "五" << false << false << 0LL;
        QTest::newRow("fraction") << "½" << false << false << 0LL;
        QTest::newRow("decimal") << "2.0" << false << false << 0LL;
        QTest::newRow("exponent") << "1e3" << false << false << 0LL;
        QTest::newRow("inf") << "inf" << false << false << 0LL;
        QTest::newRow("empty") << "" << false << false << 0LL;
        QTest::newRow("lone plus") << "+" << false << false << 0LL;
        QTest::newRow("lone minus") << "-" << false << false << 0LL;
        QTest::newRow("two signs") << "+-3" << false << false << 0LL;
        // Blanks are not trimmed here, whereas the page key of "page_ 5 .png" is read as 5.
        QTest::newRow("blank") << " 3" << false << false << 0LL;
    }
    void whole_numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QFETCH(bool, fits);
        QFETCH(qlonglong, value);
        QCOMPARE(is_whole_number(text), whole);
        const auto number = to_whole_number(text);
        // Text that is not a whole number must give no value either; its 0 in the last column is
        // only a filler and is not compared.
        QCOMPARE(number.has_value(), fits);
        if (fits)
            QCOMPARE(*number, value);
    }
};

QTEST_MAIN(FoldersTest)
#include "test_folders.moc"
