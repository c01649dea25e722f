// Tiny files whose headers promise huge images: refused from what their data
// can hold before a decoder sizes a buffer from the header, both by the check
// every image job runs and by the real command line under a memory limit.
#include "image_files.h"
#include "support.h"
#include "vips_setup.h"

#include <QtTest>
#include <vips/vips8>
#include <zlib.h>

namespace {

const QString kMismatch = QStringLiteral("图片文件头写的尺寸和数据不符");


// A PNG whose header says width x height and whose pixels are a megabyte of
// zeros, deflated to about a kilobyte.
QByteArray png_claiming(quint32 width, quint32 height, int depth, int colour, bool interlaced)
{
    QByteArray ihdr;
    append_u32(ihdr, width);
    append_u32(ihdr, height);
    ihdr += char(depth);
    ihdr += char(colour);
    ihdr += QByteArray(2, '\0');
    ihdr += char(interlaced ? 1 : 0);
    const QByteArray raw(1 << 20, '\0');
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray idat(int(size), '\0');
    compress2(reinterpret_cast<Bytef *>(idat.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), 9);
    idat.truncate(int(size));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", idat)
        + png_chunk("IEND", QByteArray());
}

// A JPEG written by libvips: a flat picture, or noise.
QByteArray jpeg_bytes(int width, int height, int bands, bool progressive, bool noise)
{
    vips::VImage image = noise ? vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 60.0))
                               : vips::VImage::black(width, height, vips::VImage::option()->set("bands", bands)) + 255;
    for (int band = 1; noise && band < bands; ++band)
        image = image.bandjoin(vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("seed", band)));
    void *buffer = nullptr;
    size_t size = 0;
    image.cast(VIPS_FORMAT_UCHAR)
        .write_to_buffer(".jpg", &buffer, &size,
                         vips::VImage::option()->set("interlace", progressive)->set("optimize_coding", true)->set("Q", 90));
    const QByteArray bytes(static_cast<const char *>(buffer), int(size));
    g_free(buffer);
    return bytes;
}

// The frame header's size set to width x height.
void claim_jpeg_size(QByteArray &bytes, int width, int height)
{
    int at = bytes.indexOf("\xff\xc0");
    if (at < 0)
        at = bytes.indexOf("\xff\xc2");
    QVERIFY(at > 0);
    bytes[at + 5] = char(height >> 8);
    bytes[at + 6] = char(height);
    bytes[at + 7] = char(width >> 8);
    bytes[at + 8] = char(width);
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// program with arguments, its memory limited to 1.5 GB.
ProgramRun run_in_1536_mb(const QString &program, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");  // English
#ifdef __SANITIZE_ADDRESS__
    // An address-space limit breaks the sanitizer's shadow memory; it bounds the process itself.
    env.insert("ASAN_OPTIONS", "detect_leaks=0:allocator_may_return_null=1:hard_rss_limit_mb=1536");
    const QString limit = QStringLiteral("true");
#else
    const QString limit = QStringLiteral("ulimit -v %1").arg(1536 * 1024);
#endif
    return run_program(QStringLiteral("/bin/sh"), QStringList {"-c", limit + "; exec \"$0\" \"$@\"", program} + arguments,
                       QString(), env);
}

}  // namespace

class BombsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ensure_vips(); }

    // Sound JPEGs of every kind the check reads pass, also those as small as
    // an encoder makes them; a frame bigger than its scans can carry does not.
    void jpeg_scans_against_frame_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("baseline, noise") << "baseline noise" << QString();
        QTest::newRow("baseline, flat, two bits a block") << "baseline flat" << QString();
        QTest::newRow("progressive, flat") << "progressive flat" << QString();
        QTest::newRow("grey, progressive, noise") << "grey progressive noise" << QString();
        QTest::newRow("baseline claiming 65500 x 65500") << "baseline claim" << kMismatch;
        QTest::newRow("progressive claiming 65500 x 65500") << "progressive claim" << kMismatch;
        QTest::newRow("grey, progressive, enough bits for its first scan, too large to hold")
            << "grey progressive padded claim" << QStringLiteral("是超大的渐进式jpg图片");
    }
    void jpeg_scans_against_frame()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        TempWorkDir work;
        const bool progressive = kind.contains("progressive");
        const bool claim = kind.contains("claim");
        const int bands = kind.startsWith("grey") ? 1 : 3;
        const int side = claim ? 64 : 1500;
        QByteArray bytes = jpeg_bytes(side, side, bands, progressive, kind.contains("noise"));
        if (claim)
            claim_jpeg_size(bytes, 65500, 65500);
        if (kind.contains("padded")) {
            // Zero bytes are valid coded data: the first scan now has a bit for every block.
            const int scan = bytes.indexOf("\xff\xda");
            const int data = scan + 2 + (quint8(bytes[scan + 2]) << 8 | quint8(bytes[scan + 3]));
            bytes.insert(data, QByteArray(9 << 20, '\0'));
        }
        const QString path = work.file("page_0.jpg");
        write_bytes(path, bytes);
        const Result<ImageInfo> check = check_image_file(native(path), true);
        const QString &said = check.failure.reason();
        QVERIFY2(problem.isEmpty() ? check.value.jpeg : said.startsWith(problem), qPrintable(said));
        if (problem.isEmpty())  // and libvips reads every pixel of it
            QCOMPARE(vips::VImage::jpegload(native(path).constData(),
                                            vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_WARNING))
                         .width(),
                     side);
    }

    // The real command line on a kilobyte-sized file: under a memory limit
    // far below what its header asks for, the job fails with the reason, not
    // with a crash.
    void command_line_refuses_under_a_memory_limit_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("job");
        const QStringList long_image {"long"};
        const QStringList compress_720p {"compress", "720p", "jpg", "80"};
        const QStringList compress_plain {"compress", QStringLiteral("普通"), "png", "80"};
        for (const QString &file : {QStringLiteral("interlaced.png"), QStringLiteral("plain.png")}) {
            QTest::addRow("%s, long", qPrintable(file)) << file << long_image;
            QTest::addRow("%s, compress 720p", qPrintable(file)) << file << compress_720p;
        }
        for (const QString &file : {QStringLiteral("baseline.jpg"), QStringLiteral("progressive.jpg")}) {
            QTest::addRow("%s, compress 720p", qPrintable(file)) << file << compress_720p;
            QTest::addRow("%s, compress 普通", qPrintable(file)) << file << compress_plain;
        }
    }
    void command_line_refuses_under_a_memory_limit()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, job);
        const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/lumarel-cli");
        QVERIFY2(QFileInfo(cli).isExecutable(), "lumarel-cli is built beside the tests");
        TempWorkDir work;
        const QString dir = work.file("pages");
        QDir().mkpath(dir);
        QByteArray bytes;
        if (file == "interlaced.png")
            bytes = png_claiming(30000, 30000, 16, 6, true);
        else if (file == "plain.png")
            bytes = png_claiming(10000000, 10000000, 8, 2, false);
        else {
            bytes = jpeg_bytes(64, 48, 3, file == "progressive.jpg", false);
            claim_jpeg_size(bytes, 65500, 65500);
        }
        QVERIFY(bytes.size() < 2048);
        write_bytes(dir + "/page_0." + QFileInfo(file).suffix(), bytes);

        const ProgramRun run = run_in_1536_mb(cli, job + QStringList {dir});
        QCOMPARE(run.exit, 1);
        QVERIFY2(run.err.contains(QStringLiteral("the size in the image's header does not match its data")), qPrintable(run.err));
    }

    // A PDF holding a kilobyte JPEG whose header claims 65,500² pixels: the
    // JPEG decoder allocates on its own, beside the page's memory budget.
    // Under a memory limit each job fails the page by name, leaves no page
    // file, and never draws the page without its image as if it were whole.
    void pdf_with_a_jpeg_bomb_data()
    {
        QTest::addColumn<QStringList>("job");
        QTest::addColumn<bool>("progressive");
        for (const bool progressive : {true, false}) {
            const char *kind = progressive ? "progressive" : "baseline";
            QTest::addRow("convert, %s", kind) << QStringList {"convert", "--dpi", "72"} << progressive;
            QTest::addRow("long, %s", kind) << QStringList {"long", "--dpi", "72"} << progressive;
        }
    }
    void pdf_with_a_jpeg_bomb()
    {
        QFETCH(QStringList, job);
        QFETCH(bool, progressive);
        const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/lumarel-cli");
        TempWorkDir work;
        QByteArray jpeg = jpeg_bytes(64, 48, 3, progressive, true);  // noise: drawn, it is not white
        claim_jpeg_size(jpeg, 65500, 65500);
        make_pdf_with_jpeg(work.file("bomb.pdf"), 200, jpeg, 65500, 65500);
        const ProgramRun run = run_in_1536_mb(cli, job + QStringList {work.file("bomb.pdf")});
        if (run.exit == 0) {
            // Drawn within the limits: then the image is on the page, not a white page.
            const QString drawn = job.front() == "convert" ? work.file("导出图片/page_0.png")
                                                           : work.file("一键长图/page_0.png");
            QVERIFY2(!progressive, "a progressive JPEG of 65,500² cannot be decoded in 1.5 GB");
            QVERIFY(vips::VImage::new_from_file(native(drawn).constData()).avg() < 250);
            return;
        }
        QCOMPARE(run.exit, 1);
        QVERIFY2(run.err.contains("too much memory") && run.err.contains("page 1"), qPrintable(run.err));
        for (const char *folder : {"导出图片", "一键长图"})
            QVERIFY(entries(work.file(QString::fromUtf8(folder))).isEmpty());
    }
};

QTEST_MAIN(BombsTest)
#include "test_bombs.moc"
