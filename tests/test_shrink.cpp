// Shrinking into a box: the same sizes and pixels as libvips' thumbnail, on
// every shape of shrink the compressor meets, and the fast row loop equal to
// the plain one.
#include "shrink.h"
#include "vips_setup.h"
#include "worker.h"

#include <QtTest>
#include <vips/vips8>

namespace {

// 8-bit sRGB pixels with everything in them: noise, hard black/white edges
// (whose lanczos overshoot must clip) and smooth ramps.
vips::VImage busy_image(int width, int height, unsigned seed)
{
    // With a deviation of 90 around 128 many values fall outside 0 to 255, and the cast below
    // clips them to the ends. The fixed seed gives the same noise in every run.
    const vips::VImage noise =
        vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("mean", 128.0)->set("sigma", 90.0)
                                                    ->set("seed", int(seed)));
    // Each pixel of this image holds its own position: band 0 is x and band 1 is y.
    const vips::VImage xy = vips::VImage::xyz(width, height);
    const vips::VImage stripes = ((xy[0] / 3 + xy[1] / 5) % 2) * 255;
    // Runs from 0 in the first column to 255 in the last. The max keeps an image one column wide
    // from dividing by zero.
    const vips::VImage ramp = (xy[0] * 255) / std::max(1, width - 1);
    vips::VImage image = vips::VImage::bandjoin({noise, stripes, ramp})
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // libvips computes pixels on demand. Rendering them once gives both shrinkers the same
    // finished source.
    return image.copy_memory();
}

vips::VImage thumbnail(const vips::VImage &image, int width, int height)
{
    // VIPS_SIZE_DOWN never enlarges, and the aspect ratio is kept, so the result may be smaller
    // than the box on one side.
    return image.thumbnail_image(
        width, vips::VImage::option()->set("height", height)->set("size", VIPS_SIZE_DOWN)->set("no_rotate", true));
}

// An empty string means equal. Sizes are compared first, since a difference of pixels says little
// when the shapes differ.
QString difference(const vips::VImage &ours, const vips::VImage &theirs)
{
    if (ours.width() != theirs.width() || ours.height() != theirs.height() || ours.bands() != theirs.bands())
        return QStringLiteral("%1x%2x%3 against %4x%5x%6")
            .arg(ours.width()).arg(ours.height()).arg(ours.bands())
            .arg(theirs.width()).arg(theirs.height()).arg(theirs.bands());
    const vips::VImage diff = (ours.cast(VIPS_FORMAT_INT) - theirs.cast(VIPS_FORMAT_INT)).abs();
    int x = 0, y = 0;
    // Finds the largest difference over all bands together with its position, for the failure
    // message.
    const double most = diff.max(vips::VImage::option()->set("x", &x)->set("y", &y));
    if (most != 0)
        return QStringLiteral("differs by %1 at %2,%3").arg(most).arg(x).arg(y);
    return QString();
}

}  // namespace

class ShrinkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the other slots. libvips has to be set up before the first
    // image is made.
    void initTestCase() { ensure_vips(); }

    void same_pixels_as_thumbnail_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("box");
        QTest::newRow("A4 page at 144 dpi to 720p") << QSize(1191, 1684) << QSize(720, 1018);
        QTest::newRow("A4 scan at 300 dpi to 1080p") << QSize(2480, 3508) << QSize(1080, 1527);
        QTest::newRow("one pixel too wide") << QSize(721, 500) << QSize(720, 499);
        QTest::newRow("factor just under 4") << QSize(2879, 300) << QSize(720, 75);
        QTest::newRow("factor 4 and more: box shrink first") << QSize(3000, 2000) << QSize(720, 480);
        QTest::newRow("exact factor 1.5") << QSize(1080, 720) << QSize(720, 480);
        // The larger of the two ratios decides: 1000 / 400 is 2.5 but 1000 / 300 is 3.33, so the
        // result is 300 x 300.
        QTest::newRow("height decides") << QSize(1000, 1000) << QSize(400, 300);
        QTest::newRow("width decides, tall box") << QSize(900, 400) << QSize(600, 1000);
        QTest::newRow("tiny") << QSize(7, 5) << QSize(3, 2);
        QTest::newRow("one column out") << QSize(9, 40) << QSize(1, 40);
        // Both ratios are below 1, so the image must keep its 500 x 300 pixels.
        QTest::newRow("narrower than the box") << QSize(500, 300) << QSize(720, 432);
    }
    void same_pixels_as_thumbnail()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, box);
        const vips::VImage image = busy_image(size.width(), size.height(), unsigned(size.width() * 31 + size.height()));
        const vips::VImage ours = shrink_into_box(image, box.width(), box.height());
        const vips::VImage theirs = thumbnail(image, box.width(), box.height());
        const QString whole = difference(ours.copy_memory(), theirs.copy_memory());
        QVERIFY2(whole.isEmpty(), qPrintable(whole));
        // Asked for a part that does not start at the left edge, as a tiled
        // consumer may ask.
        if (ours.width() > 4) {
            // Leaves out the first third and the last column. For 720 columns, left is 240 and
            // width 479, which covers columns 240 to 718.
            const int left = ours.width() / 3, width = ours.width() - left - 1;
            const QString part = difference(shrink_into_box(image, box.width(), box.height())
                                                .crop(left, 0, width, ours.height()).copy_memory(),
                                            thumbnail(image, box.width(), box.height())
                                                .crop(left, 0, width, ours.height()).copy_memory());
            QVERIFY2(part.isEmpty(), qPrintable(part));
        }
    }

    // The fast loops against the plain one, on rows that clip both ways.
    void fast_rows_equal_plain_rows()
    {
        for (const int in_width : {2, 8, 101, 1191}) {
            for (const double factor : {1.01, 1.3, 1.654, 2.0, 2.9, 3.7}) {
                WidthShrink plan;
                // Some pairs of width and factor have no plan, and these are skipped.
                if (!plan_width_shrink(in_width, factor, &plan))
                    continue;
                const std::vector<ShrinkTap> taps = shrink_taps(plan, 0, plan.out_width);
                std::vector<std::uint8_t> padded(3 * size_t(padded_row_pixels(plan, taps)));
                unsigned seed = unsigned(in_width) * 7u + unsigned(factor * 100);
                for (size_t i = 0; i < padded.size(); ++i) {
                    // Unsigned arithmetic wraps around, which makes this a repeatable generator
                    // without a library.
                    seed = seed * 1664525u + 1013904223u;
                    // The top four bits give 0 to 15. Values below 6 become black or white,
                    // alternating from pixel to pixel, and the rest take the top byte, which is
                    // then at least 96.
                    padded[i] = (seed >> 28) < 6 ? ((i / 3) % 2 ? 255 : 0) : std::uint8_t(seed >> 24);
                }
                std::vector<std::uint8_t> plain(3 * taps.size());
                shrink_rgb_row(plan, taps, padded.data(), plain.data(), ShrinkLoop::plain);
                for (const ShrinkLoop loop : {ShrinkLoop::ssse3, ShrinkLoop::avx2}) {
                    // A processor without these instructions cannot run the loop, so it is passed
                    // over there.
                    if (!shrink_loop_runs_here(loop))
                        continue;
                    // A new buffer for each loop, so bytes it fails to write cannot be hidden by
                    // an earlier result.
                    std::vector<std::uint8_t> fast(3 * taps.size());
                    shrink_rgb_row(plan, taps, padded.data(), fast.data(), loop);
                    QVERIFY2(fast == plain, qPrintable(QStringLiteral("loop %1, %2 px by %3")
                                                           .arg(int(loop)).arg(in_width).arg(factor)));
                }
            }
        }
    }
};

QTEST_MAIN(ShrinkTest)
#include "test_shrink.moc"
