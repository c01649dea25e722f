// The fuzz driver's inputs: the fixtures it starts from and the mutations of
// PDF, PNG and JPEG files that make damaged copies of them, one seed a case.
#include "fuzz_inputs.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

// The whole state is one 64-bit number, so a seed fixes the full sequence of draws. Adding,
// dropping or reordering a draw in the code below changes what the later draws give, and with them
// the case a known seed stands for.
struct Rng {
    std::uint64_t state;
    std::uint64_t next()  // splitmix64
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n of 0 or less it gives 0 without drawing, so the state does not
    // advance.
    int below(int n) { return n <= 0 ? 0 : int(next() % std::uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // The list must hold something: for an empty one below() gives 0, and at(0) is out of range.
    template <class List>
    auto pick(const List &list) { return list.at(below(int(list.size()))); }
};

// ---------------------------------------------------------------- mutations

const QList<QByteArray> kAbsurd = {"-1", "0", "1", "2147483647", "-2147483648", "4294967296", "14401",
                                   "40000", "-40000", "99999999999999999999", "0.00001"};

// One to eight rounds, each either flipping a single bit or storing a random byte. The size never
// changes, and empty data is left as it is. Other mutations fall back on this when they find
// nothing to work on.
void flip_bytes(Rng &rng, QByteArray &data)
{
    for (int n = 1 + rng.below(8); n > 0 && !data.isEmpty(); --n) {
        const int at = rng.below(data.size());
        data[at] = rng.chance(50) ? char(data[at] ^ (1 << rng.below(8))) : char(rng.below(256));
    }
}

// Keeps 0 to size - 1 bytes, so data that isn't empty loses at least one.
void truncate(Rng &rng, QByteArray &data) { data.truncate(rng.below(data.size())); }

// Copies or removes one of the ranges [start, end).
void dup_or_delete(Rng &rng, QByteArray &data, const std::vector<std::pair<int, int>> &ranges,
                   const std::vector<int> &boundaries)
{
    if (ranges.empty())
        return flip_bytes(rng, data);
    // Ranges and boundaries are offsets into the data as it stands now, so callers compute them
    // just before the call. With a range of {33, 60}, either those 27 bytes go, or a copy of them
    // is inserted at a random boundary.
    const auto [start, end] = rng.pick(ranges);
    if (rng.chance(50))
        data.remove(start, end - start);
    else
        data.insert(boundaries.empty() ? start : rng.pick(boundaries), data.mid(start, end - start));
}

// Gives the byte range of capture group 1 for each match, in file order. The pattern must have a
// group 1 that takes part in every match, as an unset group would give offsets of -1.
std::vector<std::pair<int, int>> matches(const QByteArray &data, const QRegularExpression &pattern)
{
    std::vector<std::pair<int, int>> found;
    // Latin-1 keeps one character per byte, so offsets carry over.
    auto it = pattern.globalMatch(QString::fromLatin1(data));
    while (it.hasNext()) {
        const auto match = it.next();
        found.emplace_back(match.capturedStart(1), match.capturedEnd(1));
    }
    return found;
}

// Of the seven draws, one flips bytes, one truncates, two copy or remove a line or an object, and
// three replace a number.
void mutate_pdf(Rng &rng, QByteArray &data)
{
    // Needs the closing newline, so bytes after the last newline belong to no range.
    static const QRegularExpression line(QStringLiteral("([^\\n]*\\n)"));
    // The lazy `.*?` ends an object at the first endobj; a greedy one would run to the last endobj
    // of the file. The dot has to match newlines because objects span lines.
    static const QRegularExpression object(QStringLiteral("(\\d+ \\d+ obj\\b.*?endobj\\s)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // Either group 1 holds a single number or group 2 holds the inside of a box, never both. For
    // an indirect "/Length 12 0 R" group 1 is the 12, so the reference's object number is what
    // gets replaced.
    static const QRegularExpression number(
        QStringLiteral("/(?:Count|Length|Size|Rotate)\\s+(-?\\d+)|/MediaBox\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression box_number(QStringLiteral("(-?[\\d.]+)"));
    switch (rng.below(7)) {
    case 0: return flip_bytes(rng, data);
    case 1: return truncate(rng, data);
    case 2:
    case 3: {
        std::vector<int> starts;
        for (const auto &range : matches(data, line))
            starts.push_back(range.first);
        // The copy goes to the start of a line even when the range is a whole object, so an object
        // can land inside another one.
        return dup_or_delete(rng, data, matches(data, rng.chance(50) ? line : object), starts);
    }
    default: {
        // An absurd page count, page size, rotation or stream length.
        std::vector<std::pair<int, int>> numbers;
        // Walked here and not through matches(), since group 1 is unset for a box. Offsets within
        // the box text are relative to group 2: if that starts at byte 100 with "0 0 120 160", the
        // 120 lies at 104 to 107.
        auto it = number.globalMatch(QString::fromLatin1(data));
        while (it.hasNext()) {
            const auto match = it.next();
            if (match.capturedStart(1) >= 0)
                numbers.emplace_back(match.capturedStart(1), match.capturedEnd(1));
            else  // each of the box's four numbers
                for (const auto &[start, end] : matches(match.captured(2).toLatin1(), box_number))
                    numbers.emplace_back(match.capturedStart(2) + start, match.capturedStart(2) + end);
        }
        if (numbers.empty())
            return flip_bytes(rng, data);
        // The new text may differ in length: 14401 in place of 3 moves all later bytes by four, so
        // the file offsets a PDF keeps of its objects go stale as well.
        const auto [start, end] = rng.pick(numbers);
        data.replace(start, end - start, rng.pick(kAbsurd));
    }
    }
}

// Big-endian, as PNG stores its integers: 00 00 01 02 gives 258. The quint8 casts stop a signed
// char of 0x80 or more from spreading its sign into the upper bits. The caller makes sure that at
// + 3 is inside the data.
quint32 read_u32(const QByteArray &data, int at)
{
    return quint32(quint8(data[at])) << 24 | quint32(quint8(data[at + 1])) << 16 | quint32(quint8(data[at + 2])) << 8
        | quint8(data[at + 3]);
}

void write_u32(QByteArray &data, int at, quint32 value)
{
    // Shifts by 24, 16, 8 and 0, so the highest byte comes first.
    for (int i = 0; i < 4; ++i)
        data[at + i] = char(value >> (24 - 8 * i));
}

// The chunks of a PNG as [start, end) byte ranges, as far as they parse.
std::vector<std::pair<int, int>> png_chunks(const QByteArray &data)
{
    std::vector<std::pair<int, int>> chunks;
    // Chunks start after the 8-byte signature, which isn't checked. The 12 is a chunk's length,
    // type and CRC fields of four bytes each, so a 13-byte IHDR gives the range 8 to 33.
    for (int at = 8; at + 12 <= data.size();) {
        const quint32 length = read_u32(data, at);
        // The loop condition keeps the right side from going below zero, and passing this test
        // means the length fits an int. The first chunk that overruns the data ends the walk;
        // those before it are kept.
        if (length > quint32(data.size() - at - 12))
            break;
        chunks.emplace_back(at, at + 12 + int(length));
        at += 12 + int(length);
    }
    return chunks;
}

void fix_png_crcs(QByteArray &data)
{
    // A chunk's CRC covers its type and data but not its length, hence start + 4 and 8 bytes
    // fewer: 17 bytes for an IHDR. Only CRC bytes are written and the size stays, so the ranges
    // remain valid. Chunks after a broken length keep their old CRC.
    for (const auto &[start, end] : png_chunks(data)) {
        const auto *bytes = reinterpret_cast<const Bytef *>(data.constData() + start + 4);
        write_u32(data, end - 4, quint32(crc32(0, bytes, uInt(end - start - 8))));
    }
}

void mutate_png(Rng &rng, QByteArray &data)
{
    if (rng.chance(4)) {
        // Another format under the PNG name, declaring a huge picture.
        static const QList<QByteArray> foreign = {
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"><rect width=\"9\" height=\"9\"/></svg>",
            QByteArray("P5\n100000 100000\n255\n") + QByteArray(64, '\x80')};
        data = rng.pick(foreign);
        return;
    }
    // Chunk starts serve as the insertion points, so a copied chunk lands between two others and
    // not inside one.
    const auto chunks = png_chunks(data);
    std::vector<int> boundaries;
    for (const auto &chunk : chunks)
        boundaries.push_back(chunk.first);
    switch (rng.below(7)) {
    case 6: {
        // A header promising a huge image over the same few bytes of pixels,
        // with valid checksums, so that only its sizes give it away.
        if (data.size() < 33 || data.mid(12, 4) != "IHDR")
            return flip_bytes(rng, data);
        static const std::vector<quint32> huge = {30000, 65535, 100000, 1000000, 10000000, 0x7fffffff};
        static const std::vector<std::pair<int, int>> formats = {{16, 6}, {8, 2}, {8, 6}, {1, 0}, {16, 0}, {8, 3}};
        // About three sides in ten are an ordinary 1 to 4096, so a huge width can meet a modest
        // height and the other way round.
        write_u32(data, 16, rng.chance(30) ? rng.below(4096) + 1 : rng.pick(huge));
        write_u32(data, 20, rng.chance(30) ? rng.below(4096) + 1 : rng.pick(huge));
        if (rng.chance(50)) {
            const auto [depth, colour] = rng.pick(formats);
            data[24] = char(depth);
            data[25] = char(colour);
        }
        // Byte 28 is the interlace method, where 1 is Adam7.
        data[28] = char(rng.chance(60) ? 1 : 0);
        // Must come after the last header edit, or the IHDR checksum would give the damage away
        // before its sizes are looked at.
        fix_png_crcs(data);
        return;
    }
    case 0: return truncate(rng, data);
    case 1:
        // Most damage in a real file keeps the checksums whole, so libpng reads on.
        flip_bytes(rng, data);
        // If a flip hit a length field, png_chunks() may stop there, and then only the chunks
        // before it are repaired.
        if (rng.chance(70))
            fix_png_crcs(data);
        return;
    case 2:
    // No checksum repair is needed here: a chunk is moved whole, with its own CRC.
    case 3: return dup_or_delete(rng, data, chunks, boundaries);
    default:
        if (data.size() < 33 || data.mid(12, 4) != "IHDR")
            return flip_bytes(rng, data);
        // IHDR: width, height, bit depth, colour type, compression, filter, interlace.
        static const std::vector<quint32> sides = {0, 1, 65535, 100000, 1000000, 0x7fffffff, 0x80000000, 0xffffffff};
        static const std::vector<int> small = {0, 1, 2, 3, 4, 6, 7, 8, 16, 255};
        // Fields 0 and 1 are the width at byte 16 and the height at byte 20. The other three draws
        // set one of the five single bytes at 24 to 28.
        const int field = rng.below(5);
        if (field < 2)
            write_u32(data, 16 + 4 * field, rng.pick(sides));
        else
            data[24 + rng.below(5)] = char(rng.pick(small));
        fix_png_crcs(data);
    }
}

// Where an EXIF segment's orientation entry (little-endian, as libvips
// writes it) lies, or -1.
int orientation_entry(const QByteArray &data)
{
    // Tag 0x0112, type 3 (a 16-bit number) and a count of 1, low byte first; the value itself
    // follows at entry + 8. The explicit length is needed because the pattern contains zero bytes.
    return data.indexOf(QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8));
}

void mutate_jpeg(Rng &rng, QByteArray &data)
{
    switch (rng.below(5)) {
    case 0: return truncate(rng, data);
    case 1: return flip_bytes(rng, data);
    case 2: {
        // The range is at most 512 bytes and stops at the end of the data: with 1000 bytes and a
        // start of 900 the length is 0 to 100. A length of 0 changes nothing. No marker boundaries
        // are respected, for the range or for where its copy goes.
        const int start = rng.below(data.size()), length = rng.below(std::min<int>(512, data.size() - start) + 1);
        return dup_or_delete(rng, data, {{start, start + length}}, {rng.below(data.size())});
    }
    case 3: {
        // The EXIF block the orientation is read from: any byte of its
        // header, directory or orientation entry set to an edge value.
        const int entry = orientation_entry(data);
        if (entry < 0)
            return flip_bytes(rng, data);
        static const std::vector<int> values = {0, 1, 6, 8, 9, 0x7f, 0xff};
        // Drawn from the first byte of the file up to the entry's two value bytes at entry + 8 and
        // + 9. The minimum matters when the file was cut inside the entry.
        data[rng.below(std::min<int>(entry + 10, data.size()))] = char(rng.pick(values));
        return;
    }
    default: {
        // Frame header (SOF0 or SOF2): FF Cx, length, precision, height, width.
        int at = data.indexOf("\xff\xc0");
        if (at < 0)
            at = data.indexOf("\xff\xc2");
        // Height and width take the bytes at + 5 to + 8, so nine bytes from the marker must be
        // there before they are written.
        if (at < 0 || at + 9 > data.size())
            return flip_bytes(rng, data);
        static const std::vector<int> sides = {0, 1, 16, 65500, 65535};
        const int side = rng.pick(sides);
        // Picks the height at + 5 or the width at + 7. Both are big-endian, so 65500 is written as
        // FF DC.
        const int field = at + 5 + 2 * rng.below(2);
        data[field] = char(side >> 8);
        data[field + 1] = char(side);
    }
    }
}

}  // namespace

// ---------------------------------------------------------------- fixtures

Seeds make_seeds(const QString &dir)
{
    Seeds seeds;
    QDir().mkpath(dir);
    const auto pdf = [&](const QString &name, const std::vector<std::pair<int, int>> &sizes, const QString &password = {}) {
        make_pdf(dir + QLatin1Char('/') + name, sizes, password);
        seeds.pdfs << dir + QLatin1Char('/') + name;
    };
    pdf(QStringLiteral("pages.pdf"), {{120, 160}, {160, 120}, {90, 90}});
    pdf(QStringLiteral("one.pdf"), {{200, 280}});
    pdf(QStringLiteral("same.pdf"), {{100, 140}, {100, 140}, {100, 140}, {100, 140}});
    pdf(QStringLiteral("locked.pdf"), {{120, 160}, {120, 160}}, QStringLiteral("secret"));

    // Registers the folder as a PNG seed and returns its path, so the pages can be written by the
    // call that wraps it.
    const auto folder = [&](const QString &name) {
        const QString path = dir + QLatin1Char('/') + name;
        QDir().mkpath(path);
        seeds.png_folders << path;
        return path;
    };
    make_pages(folder(QStringLiteral("grey")), 4, 40, 56, 1);
    make_pages(folder(QStringLiteral("rgb")), 4, 40, 56, 3);
    make_pages(folder(QStringLiteral("rgba")), 4, 40, 56, 4);
    const QString deep = folder(QStringLiteral("deep"));
    for (int i = 0; i < 4; ++i)
        make_image16(deep + QStringLiteral("/page_%1.png").arg(i), 40, 56, i % 2 ? 3 : 1, 5000 + 12000 * i);
    // Every pixel mode and size in one folder.
    const QString mixed = folder(QStringLiteral("mixed"));
    make_image(mixed + QStringLiteral("/page_0.png"), 40, 56, 1);
    make_image(mixed + QStringLiteral("/page_1.png"), 56, 40, 2);
    make_image(mixed + QStringLiteral("/page_2.png"), 30, 30, 4);
    make_image16(mixed + QStringLiteral("/page_3.png"), 40, 56, 4, 30000);
    // A JPEG inside a folder listed with the PNG ones, which is why make_case() picks the mutation
    // by each file's suffix and not by folder.
    make_image(mixed + QStringLiteral("/page_4.jpg"), 48, 40, 3, 90);

    seeds.jpeg_folder = dir + QStringLiteral("/jpeg");
    QDir().mkpath(seeds.jpeg_folder);
    for (int i = 0; i < 4; ++i) {
        const QString path = seeds.jpeg_folder + QStringLiteral("/page_%1.jpg").arg(i);
        make_image(path, 64, 48, i % 2 ? 1 : 3, 40 + 50 * i);
        // Photos stored turned: mirrored, upside down, on their side.
        QByteArray bytes = read_bytes(path);
        const int entry = orientation_entry(bytes);
        if (entry >= 0) {
            // The four files get orientations 1, 3, 5 and 7. Only the low byte of the value is
            // set; a file without the entry stays as it was written.
            bytes[entry + 8] = char(1 + 2 * i);
            write_bytes(path, bytes);
        }
    }
    return seeds;
}

// A kept case names a link to a device as "NAME.dev-zero": a real link in the
// tree would hang anything that reads the source folder (grep, editors).
const QString kDevZeroMark = QStringLiteral(".dev-zero");

bool copy_tree(const QString &from, const QString &to)
{
    // Links come first because isFile() follows them: a link to a file would otherwise be copied
    // as its contents.
    if (QFileInfo(from).isSymLink())
        return QFile::link(QFileInfo(from).symLinkTarget(), to);
    // Turns a kept "page_1.png.dev-zero" back into a link named "page_1.png".
    if (from.endsWith(kDevZeroMark))
        return QFile::link(QStringLiteral("/dev/zero"), to.left(to.size() - kDevZeroMark.size()));
    // QFile::copy() does not overwrite, so a file already at the target makes the whole copy fail.
    if (QFileInfo(from).isFile())
        return QFile::copy(from, to);
    if (!QDir().mkpath(to))
        return false;
    // System is needed for links to devices and broken links, which Qt leaves out of a plain Files
    // listing on Unix. The first failure ends the copy and leaves what was already made.
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (!copy_tree(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    return true;
}

// Makes the damaged input for seed in folder `run`; gives the bench arguments,
// the input (relative to `run`) last.
QStringList make_case(std::uint64_t seed, const Seeds &seeds, const QString &run)
{
    Rng rng {seed};
    // Jobs 0 and 1 convert a PDF; 2 to 5 are long, column, grid and compress over a folder of
    // images.
    const int job = rng.below(6);
    if (job < 2) {
        QByteArray data = read_bytes(rng.pick(seeds.pdfs));
        for (int n = 1 + rng.below(3); n > 0; --n)
            mutate_pdf(rng, data);
        write_bytes(run + QStringLiteral("/in.pdf"), data);
        return {QStringLiteral("convert"), QStringLiteral("in.pdf")};
    }
    const bool compress = job == 5;
    const QString from = rng.chance(compress ? 30 : 20) ? seeds.jpeg_folder : rng.pick(seeds.png_folders);
    const QString pages = run + QStringLiteral("/pages");
    // Damage is done to this copy, so the fixtures stay whole for the next case.
    copy_tree(from, pages);
    // Sorted by name, since the order a file system lists them in could make one seed pick
    // different pages.
    const QStringList names = QDir(pages).entryList(QDir::Files, QDir::Name);
    // The same page may be drawn twice, and its second round then starts from the already damaged
    // bytes.
    for (int n = 1 + rng.below(2); n > 0; --n) {
        const QString path = pages + QLatin1Char('/') + rng.pick(names);
        QByteArray data = read_bytes(path);
        for (int k = 1 + rng.below(2); k > 0; --k)
            path.endsWith(QLatin1String(".jpg")) ? mutate_jpeg(rng, data) : mutate_png(rng, data);
        write_bytes(path, data);
    }
    if (rng.chance(3)) {
        // A page that never ends.
        const QString path = pages + QLatin1Char('/') + rng.pick(names);
        // QFile::link() fails if the name is taken, so the page has to go first. The link keeps
        // its name and suffix.
        QFile::remove(path);
        QFile::link(QStringLiteral("/dev/zero"), path);
    }
    // Both ends are included: number(1, 3) adds 0, 1 or 2 to 1.
    const auto number = [&](int low, int high) { return QString::number(low + rng.below(high - low + 1)); };
    QStringList args;
    if (job == 2)
        args << QStringLiteral("long");
    else if (job == 3)
        args << QStringLiteral("column") << number(1, int(names.size()));
    else if (job == 4)
        args << QStringLiteral("grid") << number(1, 3) << number(1, 3) << rng.pick(QStringList {"0", "3", "17"});
    else
        args << QStringLiteral("compress") << rng.pick(QStringList {QStringLiteral("普通"), "720p", "1080p"})
             << rng.pick(QStringList {"png", "jpg"}) << rng.pick(QStringList {"1", "50", "92", "100"});
    return args << QStringLiteral("pages");
}
