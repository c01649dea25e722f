/*
 * Builds the fixtures that tests need, runs jobs and child programs over them, and reads the
 * results back in plain forms. PDFs come from MuPDF's writer, or are put together byte by byte
 * where a test wants a shape or damage that a writer would not give; images come from libvips,
 * which each image helper sets up through ensure_vips first. TempWorkDir and StdoutCapture take
 * over state of the whole process, the working directory and descriptor 1, and give it back when
 * destroyed, so nested ones must end in reverse order. The finished PNGs are judged by several
 * independent decoders, whose complaints are joined into one text.
 */
#include "support.h"

#include "diagnostics.h"
#include "folder_listing.h"
#include "tool.h"
#include "vips_setup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <spng.h>
#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips8>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

TempWorkDir::TempWorkDir() : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

TempWorkDir::~TempWorkDir()
{
    // This body runs before the members are destroyed, so the process has already left the
    // directory when QTemporaryDir removes it.
    QDir::setCurrent(previous_);
}

void make_pdf(const QString &path, const std::vector<std::pair<int, int>> &page_sizes, const QString &password)
{
    // An empty password stays empty as UTF-8, which make_locked_pdf takes as no encryption; the
    // choice of AES-256 then has no effect.
    make_locked_pdf(path, page_sizes, password.toUtf8(), true);
}

void make_locked_pdf(const QString &path, const std::vector<std::pair<int, int>> &page_sizes,
                     const QByteArray &password, bool aes256)
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    pdf_document *doc = nullptr;
    fz_try(ctx)
    {
        doc = pdf_create_document(ctx);
        fz_font *base_font = fz_new_base14_font(ctx, "Helvetica");
        // One font object serves every page, so its reference is dropped only after the loop.
        pdf_obj *font = pdf_add_simple_font(ctx, doc, base_font, PDF_SIMPLE_ENCODING_LATIN);
        fz_drop_font(ctx, base_font);
        int index = 0;
        for (const auto &[width, height] : page_sizes) {
            pdf_obj *resources = pdf_new_dict(ctx, doc, 1);
            pdf_obj *fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
            pdf_dict_puts(ctx, fonts, "F1", font);
            // The divisions are whole-number ones and pages count from 0: a first page of 200 x
            // 300 gets a rectangle of 100 x 100 at (10, 10) and the text "Page 0" at (20, 270). A
            // height under 30 would put the text below the page.
            const QByteArray content = QStringLiteral("0.2 0.4 0.8 rg 10 10 %1 %2 re f BT /F1 12 Tf 20 %3 Td (Page %4) Tj ET")
                                           .arg(width / 2)
                                           .arg(height / 3)
                                           .arg(height - 30)
                                           .arg(index++)
                                           .toLatin1();
            fz_buffer *buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(content.constData()),
                                                               size_t(content.size()));
            pdf_obj *page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, width, height), 0, resources, buffer);
            // pdf_add_page only creates the page object; this call links it into the page tree,
            // and -1 means at the end, which keeps the order of page_sizes. The document holds its
            // own references, so the local ones are dropped in each round.
            pdf_insert_page(ctx, doc, -1, page);
            pdf_drop_obj(ctx, page);
            fz_drop_buffer(ctx, buffer);
            pdf_drop_obj(ctx, resources);
        }
        pdf_drop_obj(ctx, font);
        pdf_write_options options = pdf_default_write_options;
        if (!password.isEmpty()) {
            options.do_encrypt = aes256 ? PDF_ENCRYPT_AES_256 : PDF_ENCRYPT_AES_128;
            // The same bytes become the user and the owner password, so either role opens the file
            // with them. fz_strlcpy stops at a zero byte and cuts what does not fit the field.
            fz_strlcpy(options.upwd_utf8, password.constData(), sizeof options.upwd_utf8);
            fz_strlcpy(options.opwd_utf8, password.constData(), sizeof options.opwd_utf8);
        }
        pdf_save_document(ctx, doc, QFile::encodeName(path).constData(), &options);
    }
    fz_always(ctx)
    {
        // Runs after success and after an error alike, and before the context goes, because
        // dropping the document needs it.
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx)
    {
        // Inside fz_catch MuPDF has already unwound its own error frame, so a C++ exception may
        // leave from here, but not from within fz_try. The context is dropped first because
        // nothing after the throw would do it.
        fz_drop_context(ctx);
        throw std::runtime_error("make_pdf failed");
    }
    fz_drop_context(ctx);
}

void make_image(const QString &path, int width, int height, int bands, int value)
{
    ensure_vips();
    vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", bands));
    // Adding a constant turns the samples into floats, so the cast is what makes them 8-bit again.
    // It clips: a value of 300 is stored as 255.
    image = (image + value).cast(VIPS_FORMAT_UCHAR);
    // Only the tag changes here, not the samples. Without it a saver could not tell colour bands
    // from grey ones; 4 bands count as sRGB plus alpha, 2 as grey plus alpha.
    image = image.copy(vips::VImage::option()->set(
        "interpretation", bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W));
    image.write_to_file(QFile::encodeName(path).constData());
}

void make_pages(const QString &folder, int count, int width, int height, int bands)
{
    QDir().mkpath(folder);
    // The values run 10, 30, 50 up to 230 for page 11, then start over: page 12 gives 10 + 240 %
    // 240 = 10. Tests that tell pages apart by grey should stay within 12 pages. With 2 or 4 bands
    // the alpha gets the same value.
    for (int i = 0; i < count; ++i)
        make_image(folder + QStringLiteral("/page_%1.png").arg(i), width, height, bands, 10 + (i * 20) % 240);
}

PixelSample image_info(const QString &path)
{
    ensure_vips();
    // Opening an image reads its header; the pixels are not decoded for these three numbers, so
    // damaged pixel data can go unnoticed here.
    const vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    return {image.width(), image.height(), image.bands()};
}

std::vector<double> pixel_at(const QString &path, int x, int y)
{
    ensure_vips();
    vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(path).constData());
    // Gives one number per band in the file's own range, so up to 65535 for a 16-bit image. A
    // point outside the image throws vips::VError.
    return image.getpoint(x, y);
}

void make_image16(const QString &path, int width, int height, int bands, int value)
{
    ensure_vips();
    vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", bands));
    image = (image + value).cast(VIPS_FORMAT_USHORT);
    // The 16-bit interpretation matters as much as the cast: libvips goes by it when it chooses
    // the depth of a PNG to write.
    image = image.copy(vips::VImage::option()->set(
        "interpretation", bands >= 3 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16));
    image.write_to_file(QFile::encodeName(path).constData());
}

bool is_16_bit(const QString &path)
{
    ensure_vips();
    return vips::VImage::new_from_file(QFile::encodeName(path).constData()).format() == VIPS_FORMAT_USHORT;
}

StdoutCapture::StdoutCapture() : file_(dir_.filePath(QStringLiteral("stdout.txt")))
{
    send_diagnostics_to_stdout();
    // Text still buffered from before the capture must reach the real output now, or it would be
    // flushed into the file later.
    std::fflush(stdout);
    // The swap is made on the descriptor itself, so printf and direct writes to descriptor 1 both
    // land in the file. saved_ keeps the real output open for bytes() to restore; fd can be closed
    // because descriptor 1 now refers to the same open file.
    saved_ = dup(STDOUT_FILENO);
    const int fd = open(QFile::encodeName(file_).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

StdoutCapture::~StdoutCapture()
{
    // Called for its side effect: it restores standard output if the test has not asked for the
    // text yet.
    lines();
}

QByteArray StdoutCapture::bytes()
{
    // The flush has to come while descriptor 1 still points at the file, or the last lines would
    // go to the real output. Setting saved_ to -1 makes a second call skip the restoring and just
    // read the file again.
    if (saved_ >= 0) {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList StdoutCapture::lines()
{
    return QString::fromUtf8(bytes()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// CRC-32 as PNG defines it, one bit at a time. 0u - (crc & 1u) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch. The cast to quint8 keeps a
// negative char from spreading its sign over the upper bits.
static quint32 png_crc(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void pad_png(const QString &path, long long bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("pad_png: cannot read");
    QByteArray data = file.readAll();
    file.close();
    // The last "IEND" is the type field of the closing chunk; its length field starts four bytes
    // earlier, and that is where the new chunk goes. When nothing is found, -1 - 4 = -5 fails the
    // check below.
    const int iend = data.lastIndexOf("IEND") - 4;
    // A chunk costs 12 bytes besides its data: length, type and checksum, 4 each. Growing 100
    // bytes to 150 leaves a payload of 38. A payload of 0 is still a valid chunk.
    const long long payload = bytes - data.size() - 12;
    if (iend < 8 || payload < 0)
        throw std::runtime_error("pad_png: file too large or not a PNG");
    QByteArray chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((payload >> shift) & 0xff);
    // The case of the letters carries meaning in PNG: the small first letter marks the chunk as
    // ancillary and the small second one as private. The checksum covers type and data but not the
    // length, so these two are joined apart from it.
    const QByteArray body = QByteArray("zfIl") + QByteArray(int(payload), 'x');
    const quint32 crc = png_crc(body);
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += char((crc >> shift) & 0xff);
    data.insert(iend, chunk);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw std::runtime_error("pad_png: cannot write");
}

void make_pdf_with_missing_page(const QString &path, const std::vector<std::pair<int, int>> &page_sizes)
{
    // Two sizes give a file that holds two pages and claims three.
    make_pdf_with_page_count(path, page_sizes, static_cast<long long>(page_sizes.size()) + 1);
}

QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("write_bytes: cannot write");
}

QStringList entries(const QString &folder)
{
    // No value from list_folder becomes an empty list, so the two cases look the same to the
    // caller. Names sort as text: page_10.png comes before page_2.png.
    QStringList names = list_folder(folder).value_or(QStringList());
    names.sort();
    return names;
}

bool job_ended(const Worker *worker)
{
    if (!worker)
        return false;
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop turning, so reports queued from the worker's thread are delivered
    // during the wait; a blocking wait would hold them up.
    while (worker->isRunning() && clock.elapsed() < 60000)
        QTest::qWait(20);
    // The thread may stop just after posting its last signals; this extra turn of the loop
    // delivers them before the test looks. A job still running after the minute gives false.
    QTest::qWait(150);
    return !worker->isRunning();
}

// Damaged PDFs

void make_pdf_with_page_count(const QString &path, const std::vector<std::pair<int, int>> &page_sizes, long long count)
{
    // The sound file gets a name of its own because MuPDF goes on reading objects from its source
    // while it saves, so source and target must differ.
    const QString whole = path + QStringLiteral(".whole");
    make_pdf(whole, page_sizes);
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    pdf_document *doc = nullptr;
    // doc changes inside fz_try and is read after a possible longjmp; fz_var keeps its value from
    // being lost in a register.
    fz_var(doc);
    fz_try(ctx)
    {
        doc = pdf_open_document(ctx, QFile::encodeName(whole).constData());
        pdf_obj *pages = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        // Only the number changes; the Kids array keeps the pages that are really there.
        pdf_dict_put_int(ctx, pages, PDF_NAME(Count), int64_t(count));
        pdf_save_document(ctx, doc, QFile::encodeName(path).constData(), &pdf_default_write_options);
    }
    fz_always(ctx)
    {
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx)
    {
        fz_drop_context(ctx);
        QFile::remove(whole);
        throw std::runtime_error("make_pdf_with_page_count failed");
    }
    fz_drop_context(ctx);
    QFile::remove(whole);
}

namespace {

// A one-page PDF of points x points that shows one image XObject: its size,
// colour space, filter and stream as given.
void write_image_pdf(const QString &path, int points, int width, int height, int colours, const char *filter,
                     const QByteArray &stream)
{
    // An image is drawn into the unit square, so this matrix stretches it over the whole page
    // whatever its size in samples.
    const QByteArray content = QStringLiteral("q %1 0 0 %1 0 0 cm /Im0 Do Q").arg(points).toLatin1();
    // The position in the list sets the object number, first is 1, and the references inside the
    // texts (2 0 R, 5 0 R) as well as /Root 1 0 R rely on this order. The image stream is joined
    // as raw bytes after the text is converted, since it must not pass through QString.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %1 %1] /Resources << /XObject << /Im0 5 0 R >> >> "
                       "/Contents 4 0 R >>")
            .arg(points)
            .toLatin1(),
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        QStringLiteral("<< /Type /XObject /Subtype /Image /Width %1 /Height %2 /ColorSpace /%3 /BitsPerComponent 8 "
                       "/Filter /%4 /Length %5 >>\nstream\n")
                .arg(width)
                .arg(height)
                .arg(colours == 1 ? "DeviceGray" : "DeviceRGB")
                .arg(QLatin1String(filter))
                .arg(stream.size())
                .toLatin1()
            + stream + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.7\n";
    // Entry 0 is the head of the list of free objects, so the table has one entry more than there
    // are objects. Each entry must be exactly 20 bytes, line end included.
    QByteArray table = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended. The header line is 9 bytes long, so
        // object 1 is entered as 0000000009.
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Taken before the table is added, so it is the offset of the word xref, which startxref must
    // give.
    const QByteArray start = QByteArray::number(pdf.size());
    pdf += table + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + start
        + "\n%%EOF\n";
    write_bytes(path, pdf);
}

}  // namespace

void make_pdf_with_image(const QString &path, int points, int width, int height, int colours)
{
    const QByteArray zeros(4096, '\0');
    // size goes in as the room available and comes back as the bytes used, hence the truncation.
    // The stream is valid but unpacks to only 4096 bytes, while 1000 x 1000 RGB samples would need
    // 3,000,000.
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray samples(int(size), '\0');
    compress2(reinterpret_cast<Bytef *>(samples.data()), &size, reinterpret_cast<const Bytef *>(zeros.constData()),
              uLong(zeros.size()), 9);
    samples.truncate(int(size));
    write_image_pdf(path, points, width, height, colours, "FlateDecode", samples);
}

void make_pdf_with_jpeg(const QString &path, int points, const QByteArray &jpeg, int width, int height)
{
    // The 3 declares DeviceRGB, so the JPEG should have three components. Width and height go into
    // the PDF as given; they are not read from the JPEG.
    write_image_pdf(path, points, width, height, 3, "DCTDecode", jpeg);
}

// Hostile image folders

void make_fifo(const QString &path)
{
    // mkfifo also fails when something already exists at path, so the name must be free.
    if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("make_fifo: cannot make the pipe");
}

void write_svg_declaring(const QString &path, int width, int height)
{
    write_bytes(path, QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                                     "<rect width=\"9\" height=\"9\"/></svg>\n")
                          .arg(width)
                          .arg(height)
                          .toUtf8());
}

QByteArray rename_to_bytes(const QString &from, const QByteArray &name)
{
    const QByteArray source = QFile::encodeName(from);
    // Keeps the folder with its slash: out/a.png renamed to a[1].png gives out/a[1].png. Without a
    // slash, -1 + 1 = 0 keeps nothing and the name is relative to the working directory. The C
    // function takes the bytes as they are, where a QString could not carry every sequence, and it
    // replaces an existing file.
    const QByteArray target = source.left(source.lastIndexOf('/') + 1) + name;
    if (::rename(source.constData(), target.constData()) != 0)
        throw std::runtime_error("rename_to_bytes: cannot rename");
    return target;
}

ProgramRun run_program(const QString &program, const QStringList &arguments, const QString &folder,
                       const QProcessEnvironment &env)
{
    QProcess process;
    process.setWorkingDirectory(folder.isEmpty() ? QDir::currentPath() : folder);
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun result;
    // False both when the program never started and when the time ran out; exit then keeps its -1.
    // The second wait lets the killed child be collected before process is destroyed.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("%1: %2").arg(program, process.errorString());
        return result;
    }
    // exitCode() means nothing after a crash, so -1 stands in for it.
    result.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

namespace {

// Runs program with arguments; its output when it fails.
QString failed_run(const QString &program, const QStringList &arguments)
{
    const ProgramRun run = run_program(program, arguments);
    if (run.exit == 0)
        return QString();
    return (run.out + run.err).trimmed();
}

// libspng with every checksum checked and every chunk read, the ones after
// the pixels too, against libvips failing on any warning, row by row as
// 16-bit RGBA in the machine's order, a strip at a time so that a long image
// costs little memory: what is wrong, or nothing. Each decoder reads the
// whole file whatever the other says.
QString decoders_disagree(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Declared before ctx and so closed after it: the libspng context reads from this file until
    // it is freed.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(native.constData(), "rb"), std::fclose);
    if (!file)
        return QStringLiteral("libspng: cannot open the file");
    std::unique_ptr<spng_ctx, void (*)(spng_ctx *)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr ihdr {};
    // The two actions are for critical and for ancillary chunks. Each later step runs only while
    // error is 0, so the first failure is the one reported.
    int error = spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (!error)
        error = spng_set_png_file(ctx.get(), file.get());
    if (!error)
        error = spng_get_ihdr(ctx.get(), &ihdr);
    // An interlaced file gives its rows by passes: decoded whole instead.
    std::vector<unsigned char> whole;
    size_t size = 0;
    if (!error && ihdr.interlace_method)
        error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA16, &size);
    if (!error && ihdr.interlace_method) {
        whole.resize(size);
        error = spng_decode_image(ctx.get(), whole.data(), size, SPNG_FMT_RGBA16, 0);
    } else if (!error) {
        // With this flag no pixels are written yet; it only prepares for the spng_decode_row calls
        // below.
        error = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA16, SPNG_DECODE_PROGRESSIVE);
    }
    auto spng_words = [](int code) { return QString::fromUtf8(spng_strerror(code)); };
    if (error)
        return QStringLiteral("libspng: ") + spng_words(error);
    QStringList faults;
    const int width = int(ihdr.width), height = int(ihdr.height);
    // Four channels of two bytes: a width of 100 makes rows of 800 bytes.
    const size_t row_bytes = size_t(width) * 8;
    std::vector<unsigned char> row(row_bytes);
    std::optional<vips::VRegion> region;  // the rows of libvips, while they agree
    try {
        // Sequential access lets libvips stream the file, on the condition that rows are asked for
        // from top to bottom, as the loop below does.
        const vips::VImage image = vips::VImage::new_from_file(native.constData(), vips::VImage::option()
                                                                   ->set("fail_on", VIPS_FAIL_ON_WARNING)
                                                                   ->set("access", VIPS_ACCESS_SEQUENTIAL));
        const bool wide = image.format() == VIPS_FORMAT_USHORT;
        const bool alpha = image.bands() == 2 || image.bands() == 4;
        // Brings every layout to RGBA: grey is repeated three times, and a missing alpha is made
        // from a zeroed band plus the full value, which gives it the right size.
        const vips::VImage colour = image.bands() >= 3 ? image.extract_band(0, vips::VImage::option()->set("n", 3))
                                                       : vips::VImage::bandjoin({image[0], image[0], image[0]});
        vips::VImage rgba = colour.bandjoin(alpha ? image[image.bands() - 1] : image[0] * 0 + (wide ? 65535 : 255));
        // Times 257 spreads 8 bits over the full 16: 255 becomes 65535 and 128 becomes 32896, both
        // bytes alike. The cast is needed since arithmetic widens the type, and memcmp wants
        // exactly two bytes a sample.
        rgba = (wide ? rgba : rgba * 257).cast(VIPS_FORMAT_USHORT);
        if (image.width() == width && image.height() == height)
            region = rgba.region();
        else
            faults << QStringLiteral("libspng and libvips read different sizes");
    } catch (const vips::VError &failed) {
        faults << QStringLiteral("libvips: ") + QString::fromUtf8(failed.what()).trimmed();
    }
    constexpr int kStrip = 64;
    for (int y = 0; y < height; ++y) {
        const unsigned char *strict = whole.data() + size_t(y) * row_bytes;
        if (whole.empty()) {
            error = spng_decode_row(ctx.get(), row.data(), row_bytes);
            // End of image is the normal answer for the last row only; on an earlier row it means
            // the pixels ran out.
            if (error && !(error == SPNG_EOI && y + 1 == height))
                return (faults << QStringLiteral("libspng: row %1: %2").arg(y).arg(spng_words(error)))
                    .join(QStringLiteral("; "));
            strict = row.data();
        }
        try {
            // A strip is prepared once and serves the next 64 rows; a height of 150 takes strips
            // at 0, 64 and 128, the last with 22 rows.
            if (region && y % kStrip == 0)
                region->prepare(0, y, width, std::min(kStrip, height - y));
        } catch (const vips::VError &failed) {
            faults << QStringLiteral("libvips: ") + QString::fromUtf8(failed.what()).trimmed();
            region.reset();
        }
        // The first difference ends the comparison, so one fault does not fill the report with
        // rows, while libspng still decodes the rest.
        if (region && std::memcmp(region->addr(0, y), strict, row_bytes) != 0) {
            faults << QStringLiteral("libspng and libvips decode row %1 differently").arg(y);
            region.reset();
        }
    }
    // Reads on through the chunks behind the pixels, where a bad checksum would otherwise stay
    // unseen. End of image is the expected result.
    error = spng_decode_chunks(ctx.get());
    if (error && error != SPNG_EOI)
        faults << QStringLiteral("libspng, after the pixels: ") + spng_words(error);
    return faults.join(QStringLiteral("; "));
}

}  // namespace

QString png_problems(const QStringList &paths)
{
    if (paths.isEmpty())
        return QStringLiteral("no files to check");
    QStringList problems;
    const QString checked = failed_run(QStringLiteral("pngcheck"), QStringList{QStringLiteral("-q")} + paths);
    if (!checked.isEmpty())
        problems << QStringLiteral("pngcheck: ") + checked;
    ensure_vips();
    for (const QString &path : paths) {
        const QString disagree = decoders_disagree(path);
        if (!disagree.isEmpty())
            problems << path + QStringLiteral(": ") + disagree;
    }
    // Image.open reads little more than the header, so load() is what forces the decoding. An
    // exception ends the script, so only the first file that fails is named.
    static const QString pillow = QStringLiteral(
        "import sys\n"
        "from PIL import Image\n"
        "for p in sys.argv[1:]:\n"
        "    with Image.open(p) as im:\n"
        "        im.load()\n");
    // The system's Python, where the Debian package puts Pillow, not one a
    // version manager put first in PATH.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                            : QStringLiteral("python3");
    const QString loaded = failed_run(python, QStringList{QStringLiteral("-c"), pillow} + paths);
    if (!loaded.isEmpty())
        problems << QStringLiteral("Pillow: ") + loaded;
    return problems.join(QLatin1Char('\n'));
}

QStringList png_files(const QString &folder)
{
    QStringList paths;
    // The ending is compared with its case, so a name in .PNG is left out.
    for (const QString &name : entries(folder))
        if (name.endsWith(QLatin1String(".png")))
            paths << folder + QLatin1Char('/') + name;
    return paths;
}

QString output_png_problems(const QString &folder)
{
    return png_problems(png_files(folder));
}

void append_u32(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((value >> shift) & 0xff);
}

QByteArray png_chunk(const char *type, const QByteArray &data)
{
    QByteArray out;
    append_u32(out, quint32(data.size()));
    // Exactly four bytes of type are read, with no look for a terminator. The length counts data
    // alone while the checksum covers type and data, so empty data gives a chunk of 12 bytes.
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    append_u32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    return out;
}

ZipRun run_zip(const QString &dir, const QString &mode, const QString &type, long long quality, int threads)
{
    ZipRun result;
    CompressSettings settings;
    settings.width_model = mode;
    settings.picture_type = type;
    settings.zip_num = quality;
    settings.png_dir = dir;
    settings.threads = threads;
    ZipPng job(settings);
    // result is declared before job and so outlives the connection that writes into it by
    // reference.
    QObject::connect(&job, &Worker::trigger, [&](int i, int n) { result.reports.append({i, n}); });
    // Started after the job is built, so out holds what is printed from here on. run() is called
    // directly rather than by starting the thread, so it returns only when the work is done and
    // the reason can be read.
    StdoutCapture capture;
    job.run();
    result.out = capture.lines();
    result.failure = job.failure_reason();
    return result;
}

QList<QPair<int, int>> reports_for(int n)
{
    // For n = 3 this is (0, 3), (1, 3), (2, 3), with no closing (3, 3); 0 gives an empty list.
    QList<QPair<int, int>> reports;
    for (int i = 0; i < n; ++i)
        reports.append({i, n});
    return reports;
}

void make_pdf_without_xref(const QString &path, int pages)
{
    QByteArray kids;
    // Objects 1 and 2 are the catalog and the page tree, so page i is object i + 3. Two pages give
    // Kids 3 and 4 and a Size of 5.
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(i + 3) + " 0 R ";
    QByteArray pdf = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    pdf += "2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>\nendobj\n";
    for (int i = 0; i < pages; ++i)
        pdf += QByteArray::number(i + 3) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n";
    pdf += "trailer\n<< /Size " + QByteArray::number(pages + 3) + " /Root 1 0 R >>\n%%EOF\n";
    write_bytes(path, pdf);
}
