// Bad input, fed to the job that would meet it: the user always gets a clear
// box or the failure path, no input file is changed or removed, nothing crashes.
#include "native_path.h"
#include "output_names.h"
#include "support_gui.h"
#include "tool.h"
#include "vips_setup.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <map>
#include <unistd.h>
#include <vips/vips8>

namespace {

// A path typed into a field of the current panel, as one edit.
void type_path(MainWindow &window, const char *field, const QString &path)
{
    // The field is looked up by object name in the panel shown at the moment, so the right panel
    // must be open first. A missing field fails the check and returns from this helper only; the
    // calling test goes on.
    auto *edit = in_panel<QLineEdit>(window, field);
    QVERIFY(edit);
    edit->setText(path);
    // QLineEdit::setText() emits textChanged but not textEdited, which Qt reserves for user input.
    // The signal is sent by hand so that slots waiting for an edit by the user run too.
    Q_EMIT edit->textEdited(path);
}

// Every file under dir with a hash of its bytes, output folders excluded.
std::map<QString, QByteArray> snapshot(const QString &dir, const QStringList &skip = {})
{
    // The map is keyed by path, so comparing two snapshots with == shows files added, removed,
    // renamed or rewritten. An entry of skip matches anywhere in the whole path, also in dir
    // itself, so a skip word that is part of dir would leave the map empty.
    std::map<QString, QByteArray> files;
    // Hidden files are listed too, so leftovers with a leading dot would show up. Folders get no
    // entry of their own; only the files inside them count.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (std::any_of(skip.begin(), skip.end(), [&](const QString &s) { return path.contains(s); }))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[path] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    }
    return files;
}

// A PNG header that claims 100000 x 100000 pixels, followed by no real data.
QByteArray huge_png_header(const QString &scratch)
{
    // A real 4 x 4 PNG is the base, so the signature and the chunk layout are valid and just the
    // size is a lie. The scratch file is removed again before the caller takes its snapshot of the
    // folder.
    make_image(scratch, 4, 4, 3, 1);
    QByteArray png = read_bytes(scratch);
    QFile::remove(scratch);
    const quint32 side = 100000;
    // The signature takes 8 bytes and the chunk's length and type 4 each, so the width starts at
    // 16 and the height at 20. The shifts 24, 16, 8 and 0 write 100000, which is 0x000186A0, as 00
    // 01 86 A0.
    for (int offset : {16, 20})  // IHDR width and height, big-endian
        for (int i = 0; i < 4; ++i)
            png[offset + i] = char((side >> (24 - 8 * i)) & 0xff);
    // The IHDR checksum is now wrong, which a careful reader rejects too.
    return png;
}

void make_palette_png(const QString &path)
{
    // libvips has to be started through ensure_vips() before the first image is built, here and in
    // the two makers below.
    ensure_vips();
    vips::VImage image = vips::VImage::black(40, 40, vips::VImage::option()->set("bands", 3)) + 90;
    // Adding a constant turns the 8-bit image into floating point, so it is cast back to bytes
    // before saving. The palette option makes the saver write indexed colours instead of RGB
    // samples.
    image.cast(VIPS_FORMAT_UCHAR)
        .pngsave(QFile::encodeName(path).constData(), vips::VImage::option()->set("palette", true));
}

void make_16bit_png(const QString &path)
{
    ensure_vips();
    // The value 30000 does not fit in 8 bits, so the samples need the 16-bit format. The RGB16
    // interpretation marks them as using the full 16-bit range.
    vips::VImage image = (vips::VImage::black(40, 40, vips::VImage::option()->set("bands", 3)) + 30000)
                             .cast(VIPS_FORMAT_USHORT)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    image.pngsave(QFile::encodeName(path).constData());
}

void make_cmyk_jpeg(const QString &path)
{
    ensure_vips();
    // The interpretation is what makes four bands mean CMYK; without it they would be just four
    // bands of numbers with no ink meaning.
    vips::VImage image = (vips::VImage::black(40, 40, vips::VImage::option()->set("bands", 4)) + 60)
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    image.jpegsave(QFile::encodeName(path).constData());
}

}  // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot ending in _data to
// fill the rows of the test with the same name. The first slot must stay first, since it looks at
// the effect of starting libvips, which later tests would already have caused.
class BadInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void only_the_loaders_jobs_use_start();  // first: libvips starts once per process
    void pdf_that_cannot_be_converted_data();
    void pdf_that_cannot_be_converted();
    void image_among_the_pages_data();
    void image_among_the_pages();
    void folders_that_cannot_serve();
    void damaged_pdfs_data();
    void damaged_pdfs();

    void hostile_image_folders_data();
    void hostile_image_folders();
};

// libvips' optional loaders (ImageMagick, PDF, HEIF, JPEG XL, OpenSlide)
// never start: no file reaches them by sniffing, and the environment that
// kept them out is as it was.
void BadInputTest::only_the_loaders_jobs_use_start()
{
    // Presence and value are kept apart because qgetenv() gives an empty array both for a variable
    // that is unset and for one that is set to nothing.
    const bool was_set = qEnvironmentVariableIsSet("VIPSHOME");
    const QByteArray before = qgetenv("VIPSHOME");
    ensure_vips();
    // These loaders must be registered. Without this check the next loop would also pass if
    // libvips had registered nothing at all.
    for (const char *loader : {"jpegload_source", "jpegload", "pngload"})
        QVERIFY2(vips_type_find("VipsOperation", loader), loader);
    // vips_type_find() returns 0 for an unknown name, so each of these must have no registered
    // operation.
    for (const char *loader : {"magickload", "pdfload", "heifload", "jxlload", "openslideload"})
        QVERIFY2(!vips_type_find("VipsOperation", loader), loader);
    QCOMPARE(qEnvironmentVariableIsSet("VIPSHOME"), was_set);
    QCOMPARE(qgetenv("VIPSHOME"), before);
}

// Each row names a kind of file that the test builds itself, and whether a conversion without a
// box is an accepted outcome.
void BadInputTest::pdf_that_cannot_be_converted_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("may_succeed");  // MuPDF may repair what is left
    QTest::newRow("zero-byte") << "empty" << false;
    QTest::newRow("text named .pdf") << "text" << false;
    QTest::newRow("truncated") << "truncated" << true;
    QTest::newRow("broken page tree") << "tree" << false;
    QTest::newRow("folder named x.pdf") << "folder" << false;
}

void BadInputTest::pdf_that_cannot_be_converted()
{
    QFETCH(QString, kind);
    QFETCH(bool, may_succeed);
    // The working folder is declared before the window and so outlives it, and the working files
    // are made before the window is built, the same order as in App.
    TempWorkDir work;
    make_working_files();
    const QString dir = work.file(QStringLiteral("in 输入 \U0001F600"));
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/x.pdf");
    if (kind == QLatin1String("empty")) {
        write_bytes(pdf, QByteArray());
    } else if (kind == QLatin1String("text")) {
        write_bytes(pdf, "just some notes, not a document\n");
    } else if (kind == QLatin1String("truncated")) {
        // Four pages are written and the second half of the bytes is cut off, which takes away the
        // end of the file, where a PDF reader starts looking for its tables.
        make_pdf(pdf, std::vector<std::pair<int, int>>(4, {200, 300}));
        const QByteArray whole = read_bytes(pdf);
        write_bytes(pdf, whole.left(whole.size() / 2));
    } else if (kind == QLatin1String("tree")) {
        // The page tree loops: node 2 lists node 3, and node 3 lists node 2 as its child. Object 9
        // is never defined, and there is no cross-reference table, so the reader must also find
        // the objects by itself. A reader that followed the children blindly would never end.
        write_bytes(pdf, "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >> endobj\n"
                         "3 0 obj << /Type /Pages /Kids [2 0 R] /Count 1 >> endobj\n"
                         "trailer << /Root 1 0 R >>\n%%EOF\n");
    } else {
        // A folder takes the place of the file. It holds no files, so for this row both snapshots
        // are empty and the box is the real check.
        QDir().mkpath(pdf);
    }
    // The output folder lies inside dir, so it is left out; pages that a repaired file does yield
    // are then not counted as changes to the input.
    const auto before = snapshot(dir, {QStringLiteral("导出图片")});

    ModalAnswerer modal;
    MainWindow window;
    type_path(window, "pdf_path_field", pdf);
    // The reply is queued before the press, since a box with nothing queued is closed with Escape
    // and counted as unexpected.
    modal.answer(ModalAnswerer::Enter);  // answers the box if one comes
    press(window.centralWidget(), QStringLiteral("pdf转png"));
    QVERIFY(jobs_settled(window));

    // The worker is null when the file was refused before a job began, so success needs a worker,
    // no failure and no box.
    const Pdf2Png *job = job_of<Pdf2Png>(window, JobKind::Convert);
    const bool succeeded = job && !job->has_failed() && modal.boxes.isEmpty();
    // Just the truncated row may skip these checks, and only if it really succeeded. In the other
    // rows a silent success lands here as well and fails on the missing box.
    if (!(may_succeed && succeeded)) {
        QCOMPARE(modal.boxes.size(), 1);
        QCOMPARE(modal.boxes.first().title, QStringLiteral("错误"));
        QVERIFY(!modal.boxes.first().text.isEmpty());
        // The progress dialog may never have been made; if it was, it must not stay on screen
        // after the failure.
        if (window.jobs().progress_dialog())
            QVERIFY(!window.jobs().progress_dialog()->isVisible());
    }
    QCOMPARE(snapshot(dir, {QStringLiteral("导出图片")}), before);
}

// The two expectations are separate columns because the stitcher and the compressor are different
// workers. The sound but unusual formats must pass both.
void BadInputTest::image_among_the_pages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("stitch_fails");
    QTest::addColumn<bool>("zip_fails");
    QTest::newRow("zero-byte png") << "empty" << true << true;
    QTest::newRow("text named .png") << "text" << true << true;
    QTest::newRow("truncated png") << "truncated" << true << true;
    QTest::newRow("header claims 100000 x 100000") << "huge" << true << true;
    QTest::newRow("16-bit png") << "16bit" << false << false;
    QTest::newRow("palette png") << "palette" << false << false;
    QTest::newRow("grey png with alpha") << "greyalpha" << false << false;
    QTest::newRow("cmyk jpeg") << "cmyk" << false << false;
    QTest::newRow("folder named a.png") << "folder" << true << true;
    QTest::newRow("names with blanks, 中文 and \U0001F600") << "names" << false << false;
}

void BadInputTest::image_among_the_pages()
{
    QFETCH(QString, kind);
    QFETCH(bool, stitch_fails);
    QFETCH(bool, zip_fails);
    TempWorkDir work;
    const QString dir = work.file(QStringLiteral("页 面 \U0001F600"));
    // Three sound pages are made first. Most kinds then overwrite page_1.png, while the CMYK,
    // folder and odd-name rows leave it alone and add an entry beside the pages.
    make_pages(dir, 3, 40, 40);
    const QString bad = dir + QStringLiteral("/page_1.png");
    if (kind == QLatin1String("empty")) {
        write_bytes(bad, QByteArray());
    } else if (kind == QLatin1String("text")) {
        write_bytes(bad, "not an image");
    } else if (kind == QLatin1String("truncated")) {
        make_image(bad, 400, 400, 3, 77);
        const QByteArray whole = read_bytes(bad);
        write_bytes(bad, whole.left(whole.size() / 2));
    } else if (kind == QLatin1String("huge")) {
        write_bytes(bad, huge_png_header(dir + QStringLiteral("/scratch.png")));
    } else if (kind == QLatin1String("16bit")) {
        make_16bit_png(bad);
    } else if (kind == QLatin1String("palette")) {
        make_palette_png(bad);
    } else if (kind == QLatin1String("greyalpha")) {
        // Two bands make a grey image with an alpha channel.
        make_image(bad, 40, 40, 2, 200);
    } else if (kind == QLatin1String("cmyk")) {
        make_cmyk_jpeg(dir + QStringLiteral("/page_3.jpg"));
    } else if (kind == QLatin1String("folder")) {
        QDir().mkpath(dir + QStringLiteral("/a.png"));
    } else {
        make_image(dir + QStringLiteral("/page_7 中文 \U0001F600.png"), 40, 40, 3, 5);
    }
    const QStringList outputs = {kOneClickFolder, k720ZipFolder};
    const auto before = snapshot(dir, outputs);

    // The workers are run directly, without window or thread, so run() returns when the job is
    // over and its result can be read at once.
    GenLongPng stitch(100, dir, sibling_output_folder(dir, kOneClickFolder));
    stitch.run();
    QCOMPARE(stitch.has_failed(), stitch_fails);
    if (stitch_fails)
        QVERIFY(!stitch.failure_reason().isEmpty());
    else
        QVERIFY(QFileInfo::exists(sibling_output_folder(dir, kOneClickFolder) + QStringLiteral("/page_0.png")));

    ZipPng zip(QStringLiteral("720p"), QStringLiteral("jpg"), 80, dir);
    int steps = 0;
    connect(&zip, &Worker::trigger, [&steps](int, int) { ++steps; });
    zip.run();
    QCOMPARE(zip.has_failed(), zip_fails);
    const QStringList zipped = QDir(sibling_output_folder(dir, k720ZipFolder)).entryList(QDir::Files);
    // With one of three pages spoiled two sound ones remain, hence the lower bound of 2. The
    // compressor carries on past a bad page, unlike the stitcher, which fails as a whole.
    QVERIFY(zipped.size() >= 2);  // the good pages are written whatever else happens
    QVERIFY(steps >= zipped.size());
    if (zip_fails) {
        const QString reason = zip.failure_reason();
        // The failure must name the culprit: page_1.png where that page was spoiled, a.png in the
        // row with the folder.
        QVERIFY2(reason.contains(QStringLiteral("page_1.png")) || reason.contains(QStringLiteral("a.png")),
                 qPrintable(reason));
    }

    QCOMPARE(snapshot(dir, outputs), before);
}

void BadInputTest::folders_that_cannot_serve()
{
    TempWorkDir work;
    make_working_files();
    ModalAnswerer modal;
    MainWindow window;
    window.show_panel(PanelIndex::Stitching);

    // A missing folder in force.
    type_path(window, "folder_field", work.file(QStringLiteral("gone")));
    modal.answer(ModalAnswerer::Enter);
    press(window.centralWidget(), QStringLiteral("一键长图"));
    QVERIFY(jobs_settled(window));
    QCOMPARE(modal.boxes.size(), 1);
    QCOMPARE(modal.boxes.last().title, QStringLiteral("警告"));
    QVERIFY(modal.boxes.last().text.contains(QStringLiteral("不存在")));
    // A refusal must not leave an empty output folder next to the missing one.
    QVERIFY(!QFileInfo::exists(work.file(kOneClickFolder)));

    // An image folder that is its own output folder: refused by the panel and by the worker.
    const QString own = work.file(QStringLiteral("x/") + kOneClickFolder);
    make_pages(own, 3);
    // No skip list is given here: the folder's own path contains the output name, so skipping that
    // name would empty both snapshots and the comparison would prove nothing.
    const auto before = snapshot(own);
    type_path(window, "folder_field", own);
    // This shows that the typed folder has taken effect, so the next warning is about this folder
    // and not still about the missing one.
    QCOMPARE(window.values().stitch_folder, std::optional<QString>(own));
    modal.answer(ModalAnswerer::Enter);
    press(window.centralWidget(), QStringLiteral("一键长图"));
    QVERIFY(jobs_settled(window));
    // The boxes add up over the whole test, so the second refusal makes the count 2.
    QCOMPARE(modal.boxes.size(), 2);
    QCOMPARE(modal.boxes.last().title, QStringLiteral("警告"));
    // Built directly, the worker gets past the panel's check and has to refuse the folder by
    // itself.
    GenLongPng worker(3, own, sibling_output_folder(own, kOneClickFolder));
    worker.run();
    QVERIFY(worker.has_failed());
    QCOMPARE(snapshot(own), before);

    // A read-only output folder holding an old result.
    const QString pages = work.file(QStringLiteral("y/pages"));
    make_pages(pages, 2);
    const QString out = sibling_output_folder(pages, kOneClickFolder);
    QDir().mkpath(out);
    write_bytes(out + QStringLiteral("/page_0.png"), "old");
    // Without write permission no entry can be created, renamed or removed in the folder, even
    // though the old page_0.png keeps its own permissions.
    QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    GenLongPng blocked(2, pages, out);
    blocked.run();
    if (geteuid() != 0) {  // root writes anyway
        QVERIFY(blocked.has_failed());
        QVERIFY(blocked.failure_reason().contains(out) || blocked.failure_reason().contains(QStringLiteral("page_0")));
    }
    // Write permission is given back so that the temporary folder can be emptied when the test
    // ends.
    QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(modal.unexpected, 0);
}

void BadInputTest::damaged_pdfs_data()
{
    // The LL suffixes in the rows matter, because Qt Test requires the type of each value to match
    // its column exactly.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<long long>("value");  // page count or page width in points
    QTest::addColumn<QString>("message");
    const QString no_page = QStringLiteral("没有可以读取的页面");
    QTest::newRow("no pages") << "empty" << 0LL << no_page;
    QTest::newRow("page count 0 over a page") << "count" << 0LL << no_page;
    QTest::newRow("page count -1") << "count" << -1LL << no_page;
    // This row and the next are the limits of a 32-bit signed integer, where arithmetic on the
    // page count could overflow.
    QTest::newRow("page count -2147483648") << "count" << -2147483648LL << no_page;
    QTest::newRow("page count 2147483647") << "count" << 2147483647LL << no_page;
    QTest::newRow("page of 40000 pt") << "width" << 40000LL << QStringLiteral("页面太大（40000 × 300 点）");
    // Only the start of the message is compared here, so the way this width is printed stays open;
    // the 40000 row above checks the full size text.
    QTest::newRow("page of 2147483647 pt") << "width" << 2147483647LL << QStringLiteral("页面太大（");
}

void BadInputTest::damaged_pdfs()
{
    QFETCH(QString, kind);
    QFETCH(long long, value);
    QFETCH(QString, message);
    TempWorkDir work;
    make_working_files();
    const QString dir = work.file(QStringLiteral("in 输入 \U0001F600"));
    QDir().mkpath(dir);
    const QString pdf = dir + QStringLiteral("/x.pdf");
    const QString out = dir + QStringLiteral("/导出图片");
    if (kind == QLatin1String("empty"))
        make_pdf(pdf, {});
    else if (kind == QLatin1String("count"))
        make_pdf_with_page_count(pdf, {{200, 300}}, value);
    else
        make_pdf(pdf, {{200, 300}, {int(value), 300}, {200, 300}});
    const auto before = snapshot(dir, {QStringLiteral("导出图片")});

    ModalAnswerer modal;
    MainWindow window;
    type_path(window, "pdf_path_field", pdf);
    modal.answer(ModalAnswerer::Enter);
    press(window.centralWidget(), QStringLiteral("pdf转png"));
    QVERIFY(jobs_settled(window));
    if (kind == QLatin1String("width")) {
        // The bad page fails by name, with its size; the others are converted.
        QTRY_COMPARE(modal.boxes.size(), 1);
        QVERIFY2(modal.boxes.first().text.contains(QStringLiteral("第2页")), qPrintable(modal.boxes.first().text));
        // The message counts pages from 1 and the files from 0, so page 2 is the missing
        // page_1.png. The third page keeps its number and is not moved up into the gap.
        QCOMPARE(entries(out), (QStringList{"page_0.png", "page_2.png"}));
    } else {
        // Refused at open: no progress dialog, no worker, no page.
        QCOMPARE(modal.boxes.size(), 1);
        // job_of() gives null as long as no worker of the kind has been made, which shows that the
        // refusal came before the job.
        QVERIFY(!job_of<Pdf2Png>(window, JobKind::Convert));
        QVERIFY(!window.jobs().progress_dialog());
        QVERIFY2(modal.boxes.first().text.contains(pdf), qPrintable(modal.boxes.first().text));
        QCOMPARE(entries(out), QStringList());
        QCOMPARE(read_bytes(work.file(QStringLiteral("data.json"))), QByteArray("{}"));  // nothing stored
    }
    QCOMPARE(modal.boxes.first().title, QStringLiteral("错误"));
    QVERIFY2(modal.boxes.first().text.contains(message), qPrintable(modal.boxes.first().text));
    QCOMPARE(snapshot(dir, {QStringLiteral("导出图片")}), before);
    QCOMPARE(modal.unexpected, 0);
}

// Image folders as users and other programs leave them. Every image job
// ends (nothing blocks on a pipe or reads a device forever), takes only real
// PNG and JPEG files, whatever their image name says, opens names by their
// exact bytes, and names the file it could not take.
void BadInputTest::hostile_image_folders_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("stitched");  // images in the long image, in order; empty: the stitch fails
    QTest::addColumn<QStringList>("zipped");    // images in the compressor's numbering
    QTest::addColumn<QString>("bad");           // the file that failures name
    QTest::addColumn<QString>("stitch_reason"); // words of the stitch's failure
    QTest::addColumn<QString>("zip_reason");    // words of the compressor's failure; empty: none
    // The names run from page_0 to page_11, so the row expects order by number; sorted as text,
    // page_10 would come before page_2.
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve << QStringLiteral("page_%1.png").arg(i);
    const QStringList four {"page_0.png", "page_1.png", "page_2.png", "page_3.png"};
    // The bytes FF and FE never occur in UTF-8, so this name cannot be decoded as ordinary text
    // and must still lead back to the same file.
    const QString raw = path_from_native("page_1\xff\xfe.png");  // its bytes kept, shown as "\xFF"
    const QString special = QStringLiteral("不是普通文件");
    QTest::newRow("desktop.ini, Thumbs.db, .DS_Store") << "system files" << twelve << twelve << "" << "" << "";
    QTest::newRow("cover.png without a page number")
        << "cover" << QStringList {"cover.png", "page_1.jpg", "page_2.png", "page_10.png"}
        << QStringList {"cover.png", "page_1.jpg", "page_2.png", "page_10.png"} << "" << "" << "";
    // The bad file stays in the list of the compressor because it still takes up a number there,
    // while the empty list for the stitcher stands for failure.
    QTest::newRow("page_2.png links to /dev/zero") << "device" << QStringList {} << four << "page_2.png" << special
                                                   << special;
    QTest::newRow("page_2.png is a named pipe") << "pipe" << QStringList {} << four << "page_2.png" << special
                                                << special;
    QTest::newRow("page_2.png links to nothing")
        << "dangling" << QStringList {} << four << "page_2.png" << QStringLiteral("不存在") << QStringLiteral("不存在");
    QTest::newRow("svg of 100000 x 100000 named page_0.png")
        << "svg" << QStringList {} << QStringList {"page_0.png", "page_1.png", "page_2.png"} << "page_0.png"
        << QStringLiteral("不是png或jpg图片") << QStringLiteral("不是png或jpg图片");
    QTest::newRow("svg named page_1.jpg")
        << "svg jpg" << QStringList {} << QStringList {"page_0.png", "page_1.jpg", "page_2.png"} << "page_1.jpg"
        << QStringLiteral("不是png或jpg图片") << QStringLiteral("不是png或jpg图片");
    // The extension does not match the data, yet both reasons are empty: a real JPEG is accepted
    // under a PNG name.
    QTest::newRow("jpeg named page_1.png")
        << "jpeg as png" << QStringList {"page_0.png", "page_1.png", "page_2.png"}
        << QStringList {"page_0.png", "page_1.png", "page_2.png"} << "page_1.png" << "" << "";
    QTest::newRow("name not valid in the file-name encoding")
        << "raw name" << QStringList {"page_0.png", raw, "page_2.png"} << QStringList {"page_0.png", raw, "page_2.png"}
        << "" << "" << "";
    QTest::newRow("name not valid, and not a PNG either")
        << "raw svg" << QStringList {} << QStringList {"page_0.png", raw, "page_2.png"} << raw
        << QStringLiteral("无法识别的字符") << QStringLiteral("无法识别的字符");
    // libvips can take options in square brackets after a file name, so a name with brackets has
    // to arrive as a plain name.
    QTest::newRow("brackets in the name") << "brackets" << QStringList {"page_0.png", "page_1[1].png", "page_2.png"}
                                          << QStringList {"page_0.png", "page_1[1].png", "page_2.png"} << ""
                                          << "" << "";
}

void BadInputTest::hostile_image_folders()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, stitched);
    QFETCH(QStringList, zipped);
    QFETCH(QString, bad);
    QFETCH(QString, stitch_reason);
    QFETCH(QString, zip_reason);
    TempWorkDir work;
    const QString dir = work.file(QStringLiteral("页 面"));
    QDir().mkpath(dir);

    // Every image gets its own grey, so its place in an output shows.
    QHash<QString, int> grey;
    QByteArray raw_path;
    // The lists are joined because a row whose stitch fails has its names in zipped alone; names
    // found in both are made once.
    for (const QString &name : zipped + stitched) {
        if (grey.contains(name))
            continue;
        // The right side is evaluated before the new key is inserted, so the first image gets 20,
        // the second 35, and the twelfth 20 + 15 * 11 = 185, still within a byte.
        grey[name] = 20 + 15 * grey.size();
        // The bad file gets a grey but no image here; the branches below create it in its own way.
        if (name == bad)
            continue;
        // The image is written under a simple name and then renamed byte for byte, so the odd name
        // matters to the jobs under test and not to the helper that makes the image.
        const QString plain = dir + QStringLiteral("/plain.") + (name.endsWith("jpg") ? "jpg" : "png");
        make_image(plain, 40, 40, 3, grey[name]);
        if (kind == QLatin1String("raw name") && has_foreign_bytes(name))
            raw_path = rename_to_bytes(plain, "page_1\xff\xfe.png");
        else
            rename_to_bytes(plain, QFile::encodeName(name));
    }
    const QString bad_path = dir + QLatin1Char('/') + bad;
    if (kind == QLatin1String("system files")) {
        for (const char *name : {"desktop.ini", "Thumbs.db", ".DS_Store"})
            write_bytes(dir + QLatin1Char('/') + QLatin1String(name), "[.ShellClassInfo]\n");
    } else if (kind == QLatin1String("device")) {
        // Reading this link would give zeros without end, so the jobs have to look at the kind of
        // file before reading.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), bad_path));
    } else if (kind == QLatin1String("pipe")) {
        // Opening a pipe for reading normally waits for a writer, and none ever comes.
        make_fifo(bad_path);
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(dir + QStringLiteral("/gone.png"), bad_path));
    } else if (kind.startsWith(QLatin1String("svg"))) {
        write_svg_declaring(bad_path, 100000, 100000);
    } else if (kind == QLatin1String("raw svg")) {
        // The name goes through a rename to raw bytes, and the bytes are kept for the removal at
        // the end.
        write_svg_declaring(dir + QStringLiteral("/plain.png"), 100000, 100000);
        raw_path = rename_to_bytes(dir + QStringLiteral("/plain.png"), "page_1\xff\xfe.png");
    } else if (kind == QLatin1String("jpeg as png")) {
        make_image(dir + QStringLiteral("/photo.jpg"), 40, 40, 3, grey[bad]);
        QVERIFY(QFile::rename(dir + QStringLiteral("/photo.jpg"), bad_path));
    }
    // The snapshot would read the device through the link without end.
    QStringList outputs = {kOneClickFolder, kGridFolder, k720ZipFolder};
    // With an empty name bad_path would be the folder plus a slash, which is part of every path in
    // it, and the snapshot would skip everything.
    if (!bad.isEmpty())
        outputs << bad_path;
    const auto before = snapshot(dir, outputs);

    // Both stitchers take the same pages the same way.
    const QString column_out = sibling_output_folder(dir, kOneClickFolder);
    GenLongPng column(100, dir, column_out);
    StdoutCapture column_lines;
    column.run();
    column_lines.lines();
    GenLongPng2 grid(1, 100, 0, dir, sibling_output_folder(dir, kGridFolder));
    StdoutCapture grid_lines;
    grid.run();
    grid_lines.lines();
    // An empty list in the row means that both stitchers must fail; otherwise both must succeed.
    QCOMPARE(column.has_failed(), stitched.isEmpty());
    QCOMPARE(grid.has_failed(), stitched.isEmpty());
    if (stitched.isEmpty()) {
        for (const Worker *job : {static_cast<const Worker *>(&column), static_cast<const Worker *>(&grid)}) {
            const QString reason = job->failure_reason();
            QVERIFY2(reason.contains(bad_path) && reason.contains(stitch_reason), qPrintable(reason));
            // A file of the wrong kind must not be reported as damaged, since that would send the
            // user after the wrong problem.
            QVERIFY2(!reason.contains(QStringLiteral("损坏")), qPrintable(reason));
        }
        // One bad page fails the whole stitch, and no partial image may remain.
        QCOMPARE(entries(column_out), QStringList());
    } else {
        const QString path = column_out + QStringLiteral("/page_0.png");
        // Each page is 40 high, so three pages give 120. The loop below reads the middle of each
        // band, for the third page at row 40 * 2 + 20 = 100, and its grey tells which page landed
        // there.
        QCOMPARE(image_info(path).height, 40 * stitched.size());
        for (int i = 0; i < stitched.size(); ++i)
            QVERIFY2(pixel_at(path, 20, 40 * i + 20)[0] == grey[stitched[i]], qPrintable(stitched[i]));
    }

    // PNG output is lossless, so the greys can be compared exactly below.
    ZipPng zip(QStringLiteral("720p"), QStringLiteral("png"), 80, dir);
    int steps = 0;
    connect(&zip, &Worker::trigger, [&steps](int, int) { ++steps; });
    StdoutCapture zip_lines;
    zip.run();
    zip_lines.lines();
    // A page that fails still counts as a step, so the progress reaches its end.
    QCOMPARE(steps, zipped.size());
    QCOMPARE(zip.has_failed(), !zip_reason.isEmpty());
    if (!zip_reason.isEmpty()) {
        QVERIFY2(zip.failure_reason().contains(bad) && zip.failure_reason().contains(zip_reason),
                 qPrintable(zip.failure_reason()));
    }
    const QString zip_out = sibling_output_folder(dir, k720ZipFolder);
    for (int i = 0; i < zipped.size(); ++i) {
        const QString path = output_file_name(zip_out, i, QStringLiteral("png"));
        // Both conditions are needed: the JPEG under a PNG name is also set as bad, but it has no
        // failure reason and must be written. A skipped page leaves a gap, so with page_2.png bad,
        // page_3.png still goes to index 3.
        const bool skipped = zipped[i] == bad && !zip_reason.isEmpty();
        QCOMPARE(QFileInfo::exists(path), !skipped);
        if (!skipped)
            QVERIFY2(pixel_at(path, 20, 20)[0] == grey[zipped[i]], qPrintable(zipped[i]));
    }

    QCOMPARE(snapshot(dir, outputs), before);
    if (!raw_path.isEmpty())
        ::unlink(raw_path.constData());  // QTemporaryDir cannot remove it by its text
}

// The .moc file is included because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(BadInputTest)
#include "test_bad_input.moc"
