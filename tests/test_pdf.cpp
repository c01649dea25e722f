// Pdf2Png: the page files, pixel for pixel, in page order,
// parallel and banded rendering, the folder's other files, stale pages and stopping.
#include "pdf_support.h"
#include "support.h"
#include "tool.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QtTest>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vips/vips8>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

// A picture under the drawing: random noise, which does not compress, so
// its page file needs more than one IDAT chunk; or a photo-like gradient
// with a little grain, which compresses some.
enum class Picture { none, noise, photo };

// Lets Picture be a column of test data for addColumn and QFETCH. The macro has to stand outside
// any namespace, after the full definition of the type.
Q_DECLARE_METATYPE(Picture)

namespace {

// Pages with what a real document holds: text in two sizes, filled and
// stroked shapes, a curve, a dashed line. Each page of sizes gets the same
// drawing, over `picture` when there is one.
void make_drawing_pdf(const QString &path, const Sizes &sizes, Picture picture = Picture::none)
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    pdf_document *doc = pdf_create_document(ctx);
    // One of the fonts built into MuPDF, so the drawing does not depend on the fonts of the
    // machine.
    fz_font *base_font = fz_new_base14_font(ctx, "Times-Roman");
    pdf_obj *font = pdf_add_simple_font(ctx, doc, base_font, PDF_SIMPLE_ENCODING_LATIN);
    // MuPDF objects are reference counted: the document keeps what it needs, and each drop here
    // gives up only this function's own reference.
    fz_drop_font(ctx, base_font);
    pdf_obj *image = nullptr;
    if (picture != Picture::none) {
        fz_pixmap *pixels = fz_new_pixmap(ctx, fz_device_rgb(ctx), 800, 800, nullptr, 0);
        // A fixed seed gives the same numbers on every run, and the standard fixes what mt19937
        // produces, so the page is the same each time.
        std::mt19937 random(7);
        unsigned char *samples = fz_pixmap_samples(ctx, pixels);
        // i counts bytes, three to a pixel and 2400 to a row. Byte 2405 is pixel 801, so x = 1, y
        // = 1 and channel 2; the photo value there is 0 + 80 plus a grain of 0 to 5. Towards the
        // far corner the sum passes 255 and the cast wraps it around.
        for (int i = 0; i < 800 * 800 * 3; ++i) {
            const int x = i / 3 % 800;
            const int y = i / 2400;
            samples[i] = static_cast<unsigned char>(picture == Picture::noise ? random()
                                                                              : (x + y) / 7 + i % 3 * 40 + random() % 6);
        }
        fz_image *drawn = fz_new_image_from_pixmap(ctx, pixels, nullptr);
        image = pdf_add_image(ctx, doc, drawn);
        fz_drop_image(ctx, drawn);
        fz_drop_pixmap(ctx, pixels);
    }
    // Sizes are in points, and the resources are built anew for each page while the font and the
    // picture are shared.
    for (const auto &[width, height] : sizes) {
        pdf_obj *resources = pdf_new_dict(ctx, doc, 2);
        // The keys F1 and Im1 are the names the content stream below uses for the font and the
        // picture, so both places must change together.
        pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1), "F1", font);
        if (image)
            pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1), "Im1", image);
        // The matrix stretches the picture to 400 x 400 points from the lower left corner, which
        // at scale 2 is 800 pixels, one for each sample. q and Q keep that scaling away from the
        // drawing that follows.
        QByteArray content = (image ? QStringLiteral("q 400 0 0 400 0 0 cm /Im1 Do Q ") : QString()).toLatin1();
        // Each arg() fills the lowest marker left, so their order matters: for 595 x 842 they are
        // 818, 198, 210, 585, 802 and 297. The percent sign in "3.5%" stays, as no digit follows
        // it. On very small pages some values are negative and that part of the drawing falls
        // outside the page.
        content += QStringLiteral("BT /F1 17 Tf 12 %1 Td (Quarterly results) Tj /F1 7 Tf 0 -12 Td (margin 3.5%) Tj ET "
                                  "0.9 0.3 0.1 rg 20 20 %2 %3 re f 0.1 0.5 0.2 RG 1.7 w 10 10 m %4 %5 l S "
                                  "0 0 1 RG 2 w 5 %3 m %2 5 %4 %5 %6 30 c S [4 3] 0 d 0.5 w 0 12 m %4 12 l S")
                       .arg(height - 24)
                       .arg(width / 3)
                       .arg(height / 4)
                       .arg(width - 10)
                       .arg(height - 40)
                       .arg(width / 2)
                       .toLatin1();
        fz_buffer *buffer =
            fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(content.constData()), size_t(content.size()));
        // pdf_add_page only creates the page object; it belongs to the document's pages once
        // pdf_insert_page has put it in, where -1 means at the end.
        pdf_obj *page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, float(width), float(height)), 0, resources, buffer);
        pdf_insert_page(ctx, doc, -1, page);
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, buffer);
        pdf_drop_obj(ctx, resources);
    }
    // image is null for a page without a picture, which pdf_drop_obj accepts.
    pdf_drop_obj(ctx, image);
    pdf_drop_obj(ctx, font);
    pdf_save_document(ctx, doc, QFile::encodeName(path).constData(), &pdf_default_write_options);
    // The generic document is the first part of a pdf_document, and the drop function takes that.
    fz_drop_document(ctx, &doc->super);
    fz_drop_context(ctx);
}

// Page `index` as MuPDF renders it for us: scale 2, RGB, no alpha, packed
// rows. Also saves it with MuPDF's own PNG writer to reference_png, when given.
QByteArray mupdf_pixels(const QString &pdf, int index, const QString &reference_png = QString())
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    // A new context knows no file formats, so without this the PDF could not be opened.
    fz_register_document_handlers(ctx);
    fz_document *doc = fz_open_document(ctx, QFile::encodeName(pdf).constData());
    fz_page *page = fz_load_page(ctx, doc, index);
    // Scale 2 turns 72 units per inch into 144 dpi. The rotation by 0 changes nothing, and without
    // alpha the page is drawn on white.
    fz_pixmap *pixmap = fz_new_pixmap_from_page(ctx, page, fz_pre_rotate(fz_scale(2, 2), 0), fz_device_rgb(ctx), 0);
    QByteArray pixels;
    // A pixmap's stride may be wider than its pixels, so only width * 3 bytes of each row are
    // taken; the packed result can then be compared directly with the decoders' output.
    const int row = fz_pixmap_width(ctx, pixmap) * 3;
    for (int y = 0; y < fz_pixmap_height(ctx, pixmap); ++y)
        pixels.append(reinterpret_cast<const char *>(fz_pixmap_samples(ctx, pixmap)) + y * fz_pixmap_stride(ctx, pixmap), row);
    if (!reference_png.isEmpty())
        fz_save_pixmap_as_png(ctx, pixmap, QFile::encodeName(reference_png).constData());
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_page(ctx, page);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return pixels;
}

// A PNG's pixels as packed 8-bit RGB rows, decoded by libvips failing on any
// warning (a bad checksum, a short or overlong stream, trailing data). Empty
// when it does not decode cleanly or is not 8-bit RGB.
QByteArray strict_pixels(const QString &path)
{
    image_info(path);  // starts libvips
    try {
        const vips::VImage image = vips::VImage::new_from_file(
            QFile::encodeName(path).constData(), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_WARNING));
        if (image.bands() != 3 || image.format() != VIPS_FORMAT_UCHAR)
            return QByteArray();
        // This is where the pixels are really decoded, so damage in the image data throws here and
        // not when the file is opened. The memory belongs to the caller, and QByteArray makes its
        // own copy before it is freed.
        size_t size = 0;
        void *data = image.write_to_memory(&size);
        const QByteArray pixels(static_cast<const char *>(data), int(size));
        g_free(data);
        return pixels;
    } catch (const vips::VError &) {
        return QByteArray();
    }
}

// The same PNG decoded by Qt (libpng), as packed 8-bit RGB rows.
QByteArray qt_pixels(const QString &path)
{
    // QImage pads its rows to four bytes: 202 pixels take 606 bytes but are stored as 608, so rows
    // are copied without the padding. A file that cannot be read gives a null image of height 0
    // and so an empty result.
    QImageReader reader(path);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 3);
    return pixels;
}

// Checks that a page file decodes cleanly in libvips and in Qt to MuPDF's
// rendering of the page.
void verify_page_file(const QString &png, const QString &pdf, int index)
{
    const QByteArray expected = mupdf_pixels(pdf, index);
    // strict_pixels() and qt_pixels() return nothing for a bad file, so an empty expectation would
    // make a failure look like a match. A failed check leaves only this function; the calling test
    // goes on but is marked as failed.
    QVERIFY(!expected.isEmpty());
    QVERIFY2(strict_pixels(png) == expected, qPrintable(QStringLiteral("page %1: libvips").arg(index)));
    QVERIFY2(qt_pixels(png) == expected, qPrintable(QStringLiteral("page %1: Qt").arg(index)));
}

}  // namespace

// Most tests make a PDF, run convert() on it and then compare the Run it returns and the files in
// the folder 导出图片 beside the PDF. The stopping tests drive Pdf2Png themselves, because they have
// to interrupt it from its own signal. Expected pixels come from mupdf_pixels(), and the files are
// decoded by two independent libraries.
class PdfTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void page_is_twice_its_size_in_rgb()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        make_pdf(pdf, {{300, 400}});
        const Run run = convert(pdf);
        QCOMPARE(run.failure, QString());
        const QString png = page_file(dir.filePath(QStringLiteral("导出图片")), 0);
        const PixelSample info = image_info(png);
        QCOMPARE(info.width, 600);
        QCOMPARE(info.height, 800);
        QCOMPARE(info.bands, 3);
        verify_page_file(png, pdf, 0);
        // Drawn at 144 dpi, and the file says so: placed in a document, the page keeps the paper's size.
        const QImage image(png);
        // PNG stores pixels per metre: 144 / 0.0254 = 5669.3, kept as 5669.
        QCOMPARE(image.dotsPerMeterX(), 5669);
        QCOMPARE(image.dotsPerMeterY(), 5669);
    }

    void pages_are_mupdfs_rendering_pixel_for_pixel_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<Picture>("picture");
        QTest::addColumn<bool>("no_larger");  // than MuPDF's files; pages of a few pixels differ by header bytes
        QTest::newRow("A4, landscape, odd sizes") << Sizes{{595, 842}, {842, 595}, {333, 517}, {101, 37}} << Picture::none << true;
        QTest::newRow("one point, one pixel row per point") << Sizes{{1, 1}, {1, 300}, {300, 1}} << Picture::none << false;
        // The picture covers the first page completely, 800 x 800 pixels or 1,920,000 bytes of
        // noise; on the second page it fills only a corner, so one file mixes data that compresses
        // with data that does not.
        QTest::newRow("noise spanning several chunks") << Sizes{{400, 400}, {595, 842}} << Picture::noise << true;
        QTest::newRow("photo") << Sizes{{400, 400}, {595, 842}} << Picture::photo << true;
    }
    void pages_are_mupdfs_rendering_pixel_for_pixel()
    {
        QFETCH(Sizes, sizes);
        QFETCH(Picture, picture);
        QFETCH(bool, no_larger);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        make_drawing_pdf(pdf, sizes, picture);
        const Run run = convert(pdf, 2);
        QCOMPARE(run.failure, QString());
        qint64 ours = 0;
        qint64 mupdfs = 0;
        for (int i = 0; i < int(sizes.size()); ++i) {
            const QString png = page_file(dir.filePath(QStringLiteral("导出图片")), i);
            const QString reference = dir.filePath(QStringLiteral("reference_%1.png").arg(i));
            // mupdf_pixels() also writes the reference file, so this line must come before the
            // next one, which reads it. Together they compare our file with MuPDF's samples, and
            // Qt's reading of it with libvips' reading of MuPDF's file.
            QCOMPARE(strict_pixels(png), mupdf_pixels(pdf, i, reference));
            QCOMPARE(qt_pixels(png), strict_pixels(reference));
            // The sizes are added up over all pages, so a single page may be larger as long as the
            // total is not.
            ours += QFileInfo(png).size();
            mupdfs += QFileInfo(reference).size();
        }
        // The filtered rows deflate smaller than MuPDF's own writer makes them.
        if (no_larger)
            QVERIFY2(ours <= mupdfs, qPrintable(QStringLiteral("%1 bytes against MuPDF's %2").arg(ours).arg(mupdfs)));
    }

    void pages_are_written_and_reported_in_order_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("threads");
        QTest::newRow("3 pages, 1 thread") << 3 << 1;
        // 0 threads asks for one per core.
        QTest::newRow("3 pages, one per core") << 3 << 0;
        // Eleven pages bring in a two-digit index, and with two threads pages may be finished out
        // of order while the reports must still come in order.
        QTest::newRow("11 pages, 2 threads") << 11 << 2;
    }
    void pages_are_written_and_reported_in_order()
    {
        QFETCH(int, pages);
        QFETCH(int, threads);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        make_pdf(pdf, Sizes(size_t(pages), {100, 120}));
        const Run run = convert(pdf, threads);
        QCOMPARE(run.failure, QString());
        // One report for each page, in page order, whichever thread finished first.
        QCOMPARE(run.reports, pairs_for(pages));
        QCOMPARE(run.printed, QStringList{QStringLiteral("图片导出成功")});
        QStringList expected;
        for (int i = 0; i < pages; ++i)
            expected << QStringLiteral("page_%1.png").arg(i);  // page_10, never page_010
        // Sorting by text puts page_10 between page_1 and page_2, so the list built by number has
        // to be sorted to match the folder's.
        expected.sort();
        QCOMPARE(sorted_entries(dir.filePath(QStringLiteral("导出图片"))), expected);
    }

    void folder_keeps_everything_but_the_stale_pages()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        // The output folder exists before the first conversion, with a subfolder and a file that
        // are not pages.
        QDir().mkpath(out + QStringLiteral("/sub"));
        QFile notes(out + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
        notes.close();

        const QString ten = dir.filePath(QStringLiteral("ten.pdf"));
        const QString five = dir.filePath(QStringLiteral("five.pdf"));
        // The two PDFs differ in shape so that the width tells them apart: pages of this one are
        // 400 pixels wide, those of the next 200.
        make_pdf(ten, Sizes(10, {200, 100}));
        make_pdf(five, Sizes(5, {100, 200}));
        // The longer PDF has to go first, so that the second conversion finds pages 5 to 9 left
        // over.
        QCOMPARE(convert(ten).failure, QString());
        QCOMPARE(convert(five).failure, QString());

        for (int i = 0; i < 5; ++i)
            QCOMPARE(image_info(page_file(out, i)).width, 200);  // the second PDF's pages
        QCOMPARE(read_bytes(out + QStringLiteral("/notes.txt")), QByteArray("keep me"));
        QVERIFY(QFileInfo(out + QStringLiteral("/sub")).isDir());
        // The first PDF's pages 5 to 9 went with the second conversion.
        QCOMPARE(sorted_entries(out), (QStringList{"notes.txt", "page_0.png", "page_1.png", "page_2.png", "page_3.png",
                                                   "page_4.png", "sub"}));
    }

    void threads_write_what_one_thread_writes()
    {
        QTemporaryDir dir;
        // Fourteen pages from 150 x 400 to 631 x 257 points, no two alike, so threads finish at
        // different times and a page written under another's name is noticed.
        Sizes sizes;
        for (int i = 0; i < 14; ++i)
            sizes.push_back({150 + 37 * i, 400 - 11 * i});
        QMap<int, Run> runs;
        for (int threads : {1, 2, 3}) {
            // Each thread count gets its own folder, since the pages are written beside the PDF
            // and would otherwise overwrite each other.
            const QString folder = dir.filePath(QString::number(threads));
            QDir().mkpath(folder);
            make_pdf(folder + QStringLiteral("/a.pdf"), sizes);
            runs[threads] = convert(folder + QStringLiteral("/a.pdf"), threads);
            QCOMPARE(runs[threads].failure, QString());
        }
        for (int threads : {2, 3}) {
            QCOMPARE(runs[threads].reports, runs[1].reports);
            for (int i = 0; i < 14; ++i) {
                // Whole files are compared, not just pixels, so compression and header must not
                // depend on the number of threads either.
                const QByteArray one = read_bytes(page_file(dir.filePath(QStringLiteral("1/导出图片")), i));
                // Guards the comparison below, where two empty results would count as equal.
                QVERIFY(!one.isEmpty());
                QVERIFY2(one == read_bytes(page_file(dir.filePath(QStringLiteral("%1/导出图片").arg(threads)), i)),
                         qPrintable(QStringLiteral("page %1 differs with %2 threads").arg(i).arg(threads)));
            }
        }
    }

    void stop_leaves_only_whole_files_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("1 thread") << 1;
        QTest::newRow("2 threads") << 2;
    }
    void stop_leaves_only_whole_files()
    {
        QFETCH(int, threads);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        // Forty A4 pages leave plenty of work after the first report, so a worker that ignores the
        // request is caught by the count of reports.
        const int pages = 40;
        make_pdf(pdf, Sizes(size_t(pages), {595, 842}));
        ConvertSettings settings;
        settings.render_threads = threads;
        Pdf2Png worker(opened_pdf(pdf), settings);
        // The lambda below is connected without a receiver object, so it runs in the thread that
        // emits the signal. The list is therefore read here only after wait() has returned.
        Pairs reports;
        // Asked to stop as soon as the first page is reported, from the worker's side.
        QObject::connect(&worker, &Worker::trigger, [&](int index, int count) {
            reports.append({index, count});
            worker.requestInterruption();
        });
        // Set up before the worker starts, so that nothing it prints is missed.
        StdoutCapture capture;
        worker.start();
        QVERIFY(worker.wait(60000));
        const QStringList printed = capture.lines();

        // A stopped job does not print the success line, and being stopped does not count as a
        // failure.
        QVERIFY(printed.isEmpty());
        QVERIFY(!worker.has_failed());
        QVERIFY2(reports.size() < pages, "the job did not stop");
        // Reports must be pages 0, 1, 2 and so on without a gap, each with the full count of 40,
        // even when two threads were drawing at the moment of the stop.
        for (int i = 0; i < reports.size(); ++i)
            QCOMPARE(reports[i], qMakePair(i, pages));
        const QStringList entries = sorted_entries(out);
        QCOMPARE(entries.size(), reports.size());  // every page written was reported, no temporary file
        QStringList written;
        for (int i = 0; i < reports.size(); ++i)
            written << page_file(out, i);
        QCOMPARE(png_problems(written), QString());
        for (int i = 0; i < reports.size(); ++i) {
            QImageReader reader(page_file(out, i));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            // 595 x 842 points at scale 2, so even the last file written has its full size.
            QCOMPARE(image.size(), QSize(1190, 1684));
            // Three bytes per pixel make 6,011,880. A cut or damaged file gives an empty array and
            // so a size of 0.
            QCOMPARE(strict_pixels(page_file(out, i)).size(), 1190 * 1684 * 3);
        }
    }

    // The limits are in bytes, to be read against the row length: an A4 page is 1190 pixels wide,
    // or 3570 bytes a row. One byte is less than a row, 50000 hold 14 rows, and 1000000 hold 280,
    // which leaves 4 of the 1684 rows over after six bands.
    void large_pages_are_written_in_bands_pixel_for_pixel_data()
    {
        QTest::addColumn<long long>("band_bytes");
        QTest::newRow("one row a band") << 1LL;
        QTest::newRow("a few rows a band") << 50000LL;
        QTest::newRow("bands that do not divide the page") << 1000000LL;
    }
    void large_pages_are_written_in_bands_pixel_for_pixel()
    {
        QFETCH(long long, band_bytes);
        QTemporaryDir dir;
        const Sizes sizes = {{300, 400}, {595, 842}, {842, 595}, {333, 517}};
        // The same pages are made twice in separate folders, because each conversion writes beside
        // its own PDF.
        for (const QString &name : {QStringLiteral("whole"), QStringLiteral("bands")}) {
            QDir().mkpath(dir.filePath(name));
            make_pdf(dir.filePath(name + QStringLiteral("/a.pdf")), sizes);
        }
        // This run leaves the band size at its default; the next one sets it and draws with two
        // threads as well.
        QCOMPARE(convert(dir.filePath(QStringLiteral("whole/a.pdf"))).failure, QString());
        const Run banded = convert(dir.filePath(QStringLiteral("bands/a.pdf")), 2, band_bytes);
        QCOMPARE(banded.failure, QString());
        QCOMPARE(banded.reports, pairs_for(int(sizes.size())));
        for (int i = 0; i < int(sizes.size()); ++i) {
            const QString whole_png = page_file(dir.filePath(QStringLiteral("whole/导出图片")), i);
            const QString banded_png = page_file(dir.filePath(QStringLiteral("bands/导出图片")), i);
            QCOMPARE(image_info(banded_png).bands, 3);
            // The PDF in the other folder has the same pages, so MuPDF's rendering of it serves as
            // the expectation for the banded files too.
            QCOMPARE(strict_pixels(banded_png), mupdf_pixels(dir.filePath(QStringLiteral("whole/a.pdf")), i));
            const QImage whole(whole_png);
            const QImage bands(banded_png);
            // Two null images compare as equal, so one of them has to be known to have loaded.
            QVERIFY(!whole.isNull());
            QCOMPARE(bands.size(), whole.size());
            // Images in different formats do not compare as equal, so both are brought to the same
            // one first.
            QVERIFY2(bands.convertToFormat(QImage::Format_RGB888) == whole.convertToFormat(QImage::Format_RGB888),
                     qPrintable(QStringLiteral("page %1 differs when drawn in bands").arg(i)));
        }
    }

    void stale_pages_of_a_longer_pdf_are_removed_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("every page written") << "complete";
        QTest::newRow("a page failed") << "failed";
        QTest::newRow("stopped") << "stopped";
    }
    // All three endings start from the same folder: twelve pages of an earlier PDF plus files that
    // must survive. Only the ending of the second conversion differs, and with it whether the
    // left-over pages go.
    void stale_pages_of_a_longer_pdf_are_removed()
    {
        QFETCH(QString, ending);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
        const QString out = dir.filePath(QStringLiteral("导出图片"));
        // Twelve pages of an earlier PDF, written by this program; then the
        // user's own files, one of them copied over a page of ours.
        make_pdf(dir.filePath(QStringLiteral("earlier.pdf")), Sizes(12, {50, 50}));
        QCOMPARE(convert(dir.filePath(QStringLiteral("earlier.pdf")), 2).failure, QString());
        // Pages 4, 5, 6 and 8 to 11 lie beyond the new PDF's four pages. Page 7 is left out
        // because the user's file replaces it below.
        QStringList stale;
        for (int i = 4; i < 12; ++i)
            if (i != 7)
                stale << QStringLiteral("page_%1.png").arg(i);
        // Near misses of a page name: leading zeros, a sign, a blank, other letter case, a digit
        // of another script, another ending, a number too large for an integer. page_7.png and
        // page_13.png are proper page names, but their content was not written by the program, so
        // the name alone must not decide.
        const QStringList kept = {"page_x.png",  "page_07.png", "page_007.png", "page_5.jpg", "page_8.png.txt",
                                  "Page_9.png",  "page_-6.png", "page_+6.png",  "page_ 6.png", "page_6.PNG",
                                  "page_٦.png", "notes.txt",   ".page_6.png",  "page_7.png", "page_13.png",
                                  "page_99999999999999999999.png"};
        // This also overwrites the page_7.png that the earlier conversion made.
        for (const QString &name : kept)
            write_bytes(out + QLatin1Char('/') + name, "old");
        QDir().mkpath(out + QStringLiteral("/page_12.png"));  // a folder of that name stays

        Run run;
        if (ending == QLatin1String("complete")) {
            make_pdf(pdf, Sizes(4, {100, 100}));
            run = convert(pdf, 2);
        } else if (ending == QLatin1String("failed")) {
            make_pdf_with_missing_page(pdf, Sizes(3, {100, 100}));  // the fourth page cannot be loaded
            run = convert(pdf, 2);
        } else {
            // Large pages take longer to draw than the reports take to arrive, so the request made
            // at the first one comes before the fourth page is done.
            make_pdf(pdf, Sizes(4, {595, 842}));
            ConvertSettings settings;
            settings.render_threads = 1;
            Pdf2Png worker(opened_pdf(pdf), settings);
            QObject::connect(&worker, &Worker::trigger, [&](int index, int count) {
                run.reports.append({index, count});
                worker.requestInterruption();
            });
            // run.reports is filled from the worker's thread and is read only after wait() below.
            worker.start();
            QVERIFY(worker.wait(60000));
            QVERIFY(run.reports.size() < 4);
        }
        // page_0 to page_3 are expected in all three cases: pages the failed or stopped run did
        // not reach are still there from the earlier PDF.
        QStringList expected =
            kept + QStringList {"page_0.png", "page_1.png", "page_2.png", "page_3.png", "page_12.png"};
        if (ending != QLatin1String("complete"))
            expected += stale;  // only a conversion of every page removes anything
        expected.sort();
        // The full listing also shows that no temporary file stayed behind.
        QCOMPARE(sorted_entries(out), expected);
        // The names alone would not show a file that was overwritten, so the contents are checked
        // too.
        for (const QString &name : kept)
            QCOMPARE(read_bytes(out + QLatin1Char('/') + name), QByteArray("old"));
        if (ending == QLatin1String("complete")) {
            QCOMPARE(run.failure, QString());
            // 200 pixels is a page of the new PDF; the earlier one's pages of 50 points were 100
            // wide.
            QCOMPARE(image_info(page_file(out, 3)).width, 200);
        }
    }
};

QTEST_MAIN(PdfTest)
#include "test_pdf.moc"
