#include "shrink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LUMAREL_SHRINK_SSSE3 1
#endif

// Every number here must come out exactly as libvips computes it (the same
// operations in the same order, in doubles, truncated where it truncates):
// one weight off by one changes pixels. This file is built without fused
// multiply-add for that reason.

namespace {

constexpr int kPhases = 64;        // a pixel is split into 64ths for the weights
constexpr int kWeightShift = 12;   // weights are fixed point with 12 bits
constexpr int kMostTaps = 2000;    // libvips refuses longer masks
constexpr double kGap = 2.0;       // libvips' default: box shrink first from 2 x 2 = 4 on
constexpr double kPi = 3.14159265358979323846;

// lanczos3 weights of a window starting at phase x (0..1) for a shrink by
// factor, normalised to sum 1.
void lanczos3_weights(double *weights, int taps, double factor, double x)
{
    const int a = 3;
    const double half = x + taps / 2.0 - 1;
    double sum = 0;
    for (int i = 0; i < taps; i++) {
        const double xp = (i - half) / factor;
        double l;
        if (xp == 0.0)
            l = 1.0;
        else if (xp < -a || xp > a)
            l = 0.0;
        else
            l = (double)a * std::sin(kPi * xp) * std::sin(kPi * xp / (double)a) / (kPi * kPi * xp * xp);
        weights[i] = l;
        sum += l;
    }
    for (int i = 0; i < taps; i++)
        weights[i] /= sum;
}

int weight_quads(const WidthShrink &plan)
{
    return (plan.taps + 3) / 4;
}

// The weights of every output pixel of a row as the fast loops take them:
// for output x and each quad of taps, two 8-lane vectors of 16-bit weights
// (w0 w1 w0 w1 ..., then w2 w3 w2 w3 ...), taps padded with zeros to whole
// quads. Outputs go in twos, x's lanes beside x + 1's, so that one 256-bit
// load holds both; an odd last output has a partner of zeros.
std::vector<std::int16_t> row_weights(const WidthShrink &plan, const std::vector<ShrinkTap> &taps)
{
    const int quads = weight_quads(plan);
    const size_t outputs = taps.size() + taps.size() % 2;
    std::vector<std::int16_t> lanes(outputs * size_t(quads) * 16, 0);
    for (size_t x = 0; x < taps.size(); ++x) {
        const int *weights = plan.weights.data() + size_t(taps[x].phase) * size_t(plan.taps);
        for (int i = 0; i < plan.taps; ++i) {
            const int q = i / 4, half = (i % 4) / 2;
            std::int16_t *vector = lanes.data() + ((x / 2) * size_t(quads) * 2 + size_t(2 * q + half)) * 16 + (x % 2) * 8;
            for (int lane = i % 2; lane < 8; lane += 2)
                vector[lane] = std::int16_t(weights[i]);
        }
    }
    return lanes;
}

std::uint8_t clip_to_byte(int sum)
{
    const int value = (sum + (1 << (kWeightShift - 1))) >> kWeightShift;
    return std::uint8_t(std::clamp(value, 0, 255));
}

void shrink_rgb_row_plain(const WidthShrink &plan, const std::vector<ShrinkTap> &taps, const std::uint8_t *padded,
                          std::uint8_t *out)
{
    for (const ShrinkTap &tap : taps) {
        const int *weights = plan.weights.data() + size_t(tap.phase) * size_t(plan.taps);
        const std::uint8_t *in = padded + 3 * size_t(tap.start);
        for (int band = 0; band < 3; ++band) {
            int sum = 0;
            for (int i = 0; i < plan.taps; ++i)
                sum += weights[i] * in[3 * i + band];
            *out++ = clip_to_byte(sum);
        }
    }
}

#ifdef LUMAREL_SHRINK_SSSE3
// Each load holds four RGB pixels, split into two pairs of 16-bit
// R R G G B B 0 0 that one multiply-add weighs at once. Integer sums, so the
// order of the additions cannot change a result.
#define LUMAREL_SHRINK_MASKS                                                                                       \
    const __m128i first_pair = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);       \
    const __m128i second_pair = _mm_setr_epi8(6, -1, 9, -1, 7, -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);    \
    const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);

// Four output pixels' sums (R G B 0 each, already shifted) to 12 bytes at
// to; saturating packs clip to 0..255 as the plain loop does. room: bytes
// the row still has from to on.
__attribute__((target("ssse3"))) inline void store_four(const __m128i sums[4], __m128i compact, std::uint8_t *to,
                                                        int room)
{
    const __m128i bytes = _mm_shuffle_epi8(
        _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3])), compact);
    if (room >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), bytes);  // the last 4 bytes are rewritten next
    } else {
        alignas(16) std::uint8_t last[16];
        _mm_store_si128(reinterpret_cast<__m128i *>(last), bytes);
        std::memcpy(to, last, size_t(std::min(room, 12)));
    }
}

__attribute__((target("ssse3"))) void shrink_rgb_row_ssse3(const WidthShrink &plan,
                                                            const std::vector<ShrinkTap> &taps,
                                                            const std::int16_t *weights, const std::uint8_t *padded,
                                                            std::uint8_t *out)
{
    LUMAREL_SHRINK_MASKS
    const __m128i round = _mm_set1_epi32(1 << (kWeightShift - 1));
    const int quads = weight_quads(plan);
    const int n = int(taps.size());
    for (int x = 0; x < n; x += 4) {
        __m128i sums[4];
        for (int k = 0; k < 4; ++k) {
            sums[k] = _mm_setzero_si128();
            if (x + k >= n)
                continue;
            const std::uint8_t *in = padded + 3 * size_t(taps[size_t(x + k)].start);
            const std::int16_t *w = weights + (size_t(x + k) / 2) * size_t(quads) * 32 + size_t(x + k) % 2 * 8;
            __m128i sum = _mm_setzero_si128();
            for (int q = 0; q < quads; ++q, w += 32) {
                const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 12 * q));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(four, first_pair),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(w))));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(four, second_pair),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 16))));
            }
            sums[k] = _mm_srai_epi32(_mm_add_epi32(sum, round), kWeightShift);
        }
        store_four(sums, compact, out + 3 * size_t(x), 3 * (n - x));
    }
}

// The same with two output pixels in the two halves of each 256-bit step.
__attribute__((target("avx2"))) void shrink_rgb_row_avx2(const WidthShrink &plan, const std::vector<ShrinkTap> &taps,
                                                          const std::int16_t *weights, const std::uint8_t *padded,
                                                          std::uint8_t *out)
{
    LUMAREL_SHRINK_MASKS
    const __m256i first_pairs = _mm256_broadcastsi128_si256(first_pair);
    const __m256i second_pairs = _mm256_broadcastsi128_si256(second_pair);
    const __m256i round = _mm256_set1_epi32(1 << (kWeightShift - 1));
    const int quads = weight_quads(plan);
    const int n = int(taps.size());
    for (int x = 0; x < n; x += 4) {
        __m128i sums[4];
        for (int k = 0; k < 4; k += 2) {
            if (x + k >= n) {
                sums[k] = sums[k + 1] = _mm_setzero_si128();
                continue;
            }
            const std::uint8_t *in0 = padded + 3 * size_t(taps[size_t(x + k)].start);
            // A missing partner reads its neighbour's pixels with zero weights.
            const std::uint8_t *in1 = x + k + 1 < n ? padded + 3 * size_t(taps[size_t(x + k + 1)].start) : in0;
            const std::int16_t *w = weights + size_t((x + k) / 2) * size_t(quads) * 32;
            __m256i sum = _mm256_setzero_si256();
            for (int q = 0; q < quads; ++q, w += 32) {
                const __m256i four = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in0 + 12 * q))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(in1 + 12 * q)), 1);
                sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(four, first_pairs),
                                                              _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w))));
                sum = _mm256_add_epi32(sum,
                                       _mm256_madd_epi16(_mm256_shuffle_epi8(four, second_pairs),
                                                         _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + 16))));
            }
            sum = _mm256_srai_epi32(_mm256_add_epi32(sum, round), kWeightShift);
            sums[k] = _mm256_castsi256_si128(sum);
            sums[k + 1] = _mm256_extracti128_si256(sum, 1);
        }
        store_four(sums, compact, out + 3 * size_t(x), 3 * (n - x));
    }
}

#endif

ShrinkLoop fastest_loop()
{
    static const ShrinkLoop loop = shrink_loop_runs_here(ShrinkLoop::avx2)    ? ShrinkLoop::avx2
                                   : shrink_loop_runs_here(ShrinkLoop::ssse3) ? ShrinkLoop::ssse3
                                                                              : ShrinkLoop::plain;
    return loop;
}

void run_loop(ShrinkLoop loop, const WidthShrink &plan, const std::vector<ShrinkTap> &taps,
              const std::vector<std::int16_t> &weights, const std::uint8_t *padded, std::uint8_t *out)
{
    switch (loop) {
#ifdef LUMAREL_SHRINK_SSSE3
    case ShrinkLoop::avx2:
        shrink_rgb_row_avx2(plan, taps, weights.data(), padded, out);
        return;
    case ShrinkLoop::ssse3:
        shrink_rgb_row_ssse3(plan, taps, weights.data(), padded, out);
        return;
#endif
    case ShrinkLoop::plain:
        break;
    }
    shrink_rgb_row_plain(plan, taps, padded, out);
}

// One per thread that computes the image: its region of the input and buffers.
struct WidthShrinkSequence {
    VipsRegion *in = nullptr;
    std::vector<std::uint8_t> padded;
    std::vector<ShrinkTap> taps;     // from the first window on
    std::vector<std::int16_t> weights;
    int base = 0;                    // padded pixel of the first window
    int first = -1;
    int count = -1;
};

void *start_sequence(VipsImage *, void *a, void *)
{
    auto *sequence = new (std::nothrow) WidthShrinkSequence;
    if (sequence)
        sequence->in = vips_region_new(static_cast<VipsImage *>(a));
    return sequence;
}

int stop_sequence(void *seq, void *, void *)
{
    auto *sequence = static_cast<WidthShrinkSequence *>(seq);
    if (sequence->in)
        g_object_unref(sequence->in);
    delete sequence;
    return 0;
}

int fill_region(VipsRegion *out, void *seq, void *, void *b, gboolean *)
{
    auto *sequence = static_cast<WidthShrinkSequence *>(seq);
    const WidthShrink &plan = *static_cast<const WidthShrink *>(b);
    const VipsRect &r = out->valid;
    try {
        if (sequence->first != r.left || sequence->count != r.width) {
            // The window starts are positions in a row padded with pad
            // copies of its first pixel; a region needs only the part from
            // its first window on.
            sequence->taps = shrink_taps(plan, r.left, r.width);
            sequence->base = sequence->taps.front().start;
            for (ShrinkTap &tap : sequence->taps)
                tap.start -= sequence->base;
            sequence->weights = row_weights(plan, sequence->taps);
            sequence->first = r.left;
            sequence->count = r.width;
        }
        const std::vector<ShrinkTap> &taps = sequence->taps;
        const int base = sequence->base;
        const int pixels = padded_row_pixels(plan, taps);
        const int last_column = plan.in_width - 1;
        const int from = std::clamp(base - plan.pad, 0, last_column);
        const int to = std::clamp(base + pixels - 1 - plan.pad, 0, last_column);
        VipsRect wanted = {from, r.top, to - from + 1, r.height};
        if (vips_region_prepare(sequence->in, &wanted))
            return -1;
        sequence->padded.resize(3 * size_t(pixels));
        std::uint8_t *padded = sequence->padded.data();
        for (int y = 0; y < r.height; ++y) {
            const std::uint8_t *row = VIPS_REGION_ADDR(sequence->in, from, r.top + y);
            // Padded pixel j is input column base + j - pad, held to the row.
            const int inside_from = std::clamp(plan.pad - base, 0, pixels);
            const int inside_to = std::clamp(plan.in_width + plan.pad - base, inside_from, pixels);
            for (int j = 0; j < inside_from; ++j)
                std::memcpy(padded + 3 * j, row, 3);
            if (inside_to > inside_from)
                std::memcpy(padded + 3 * inside_from, row + 3 * size_t(base + inside_from - plan.pad - from),
                            3 * size_t(inside_to - inside_from));
            for (int j = inside_to; j < pixels; ++j)
                std::memcpy(padded + 3 * j, row + 3 * size_t(last_column - from), 3);
            run_loop(fastest_loop(), plan, taps, sequence->weights, padded,
                     VIPS_REGION_ADDR(out, r.left, r.top + y));
        }
    } catch (const std::bad_alloc &) {
        vips_error("shrink", "out of memory");
        return -1;
    }
    return 0;
}

// in (8-bit RGB) shrunk across by plan, lazily, as libvips' reduceh would.
vips::VImage shrink_width(const vips::VImage &in, const WidthShrink &plan)
{
    auto *kept = new WidthShrink(plan);
    VipsImage *source = in.get_image();
    VipsImage *out = vips_image_new();
    g_object_set_data_full(G_OBJECT(out), "lumarel-shrink", kept,
                           [](gpointer data) { delete static_cast<WidthShrink *>(data); });
    // The input must live as long as anything may compute this image.
    g_object_ref(source);
    g_object_set_data_full(G_OBJECT(out), "lumarel-shrink-input", source, g_object_unref);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, source, nullptr)) {
        g_object_unref(out);
        throw vips::VError();
    }
    out->Xsize = plan.out_width;
    if (vips_image_generate(out, start_sequence, fill_region, stop_sequence, source, kept)) {
        g_object_unref(out);
        throw vips::VError();
    }
    return vips::VImage(out);
}

// The horizontal pass is libvips 8.14's arithmetic; other versions may sum
// otherwise (later ones have vector loops of their own), so they keep theirs.
bool same_libvips_arithmetic()
{
    return vips_version(0) == 8 && vips_version(1) == 14;
}

}  // namespace

bool plan_width_shrink(int in_width, double factor, WidthShrink *plan)
{
    if (!(factor > 1.0) || in_width < 1)
        return false;
    const auto out_width = (unsigned int)((double)in_width / factor + 0.5);
    if (out_width < 1)
        return false;
    // libvips shrinks by whole pixels first when the factor is 4 or more.
    if (std::max(1.0, std::floor((double)in_width / out_width / kGap)) > 1)
        return false;
    const int taps = int(2 * std::rint(3 * factor) + 1);
    if (taps > kMostTaps)
        return false;
    const double extra_pixels = out_width * factor - in_width;
    plan->in_width = in_width;
    plan->out_width = int(out_width);
    plan->factor = factor;
    plan->offset = (1 + extra_pixels) / 2.0 - 1;
    plan->taps = taps;
    plan->pad = int(std::ceil(taps / 2.0)) - 1;
    plan->weights.assign(size_t(kPhases + 1) * size_t(taps), 0);
    std::vector<double> weights(static_cast<size_t>(taps));
    for (int phase = 0; phase <= kPhases; ++phase) {
        lanczos3_weights(weights.data(), taps, factor, (float)phase / kPhases);
        for (int i = 0; i < taps; ++i)
            plan->weights[size_t(phase * taps + i)] = int(weights[size_t(i)] * (1 << kWeightShift));
    }
    return true;
}

std::vector<ShrinkTap> shrink_taps(const WidthShrink &plan, int first, int count)
{
    std::vector<ShrinkTap> taps;
    taps.reserve(size_t(std::max(count, 0)));
    // Stepped by adding, as libvips steps, so the roundings agree.
    double x = (first + 0.5) * plan.factor - 0.5 - plan.offset;
    for (int i = 0; i < count; ++i) {
        const int sub = int(x * kPhases * 2);
        taps.push_back({int(x), ((sub & (kPhases * 2 - 1)) + 1) >> 1});
        x += plan.factor;
    }
    return taps;
}

int padded_row_pixels(const WidthShrink &plan, const std::vector<ShrinkTap> &taps)
{
    int last = 0;
    for (const ShrinkTap &tap : taps)
        last = std::max(last, tap.start);
    // The fast loop reads 16 bytes for every 4 taps.
    return last + 4 * weight_quads(plan) + 6;
}

bool shrink_loop_runs_here(ShrinkLoop loop)
{
    switch (loop) {
#ifdef LUMAREL_SHRINK_SSSE3
    case ShrinkLoop::avx2:
        return __builtin_cpu_supports("avx2");
    case ShrinkLoop::ssse3:
        return __builtin_cpu_supports("ssse3");
#else
    case ShrinkLoop::avx2:
    case ShrinkLoop::ssse3:
        return false;
#endif
    case ShrinkLoop::plain:
        break;
    }
    return true;
}

void shrink_rgb_row(const WidthShrink &plan, const std::vector<ShrinkTap> &taps, const std::uint8_t *padded,
                    std::uint8_t *out, ShrinkLoop loop)
{
    run_loop(shrink_loop_runs_here(loop) ? loop : ShrinkLoop::plain, plan, taps, row_weights(plan, taps), padded,
             out);
}

vips::VImage shrink_into_box(const vips::VImage &image, int width, int height)
{
    VipsImage *in = image.get_image();
    const VipsInterpretation kind = vips_image_guess_interpretation(in);
    const bool plain_rgb = same_libvips_arithmetic() && image.format() == VIPS_FORMAT_UCHAR && image.bands() == 3
                           && image.coding() == VIPS_CODING_NONE
                           && (kind == VIPS_INTERPRETATION_sRGB || kind == VIPS_INTERPRETATION_RGB)
                           && vips_image_get_page_height(in) == image.height();
    if (!plain_rgb)
        return image.thumbnail_image(width, vips::VImage::option()
                                                ->set("height", height)
                                                ->set("size", VIPS_SIZE_DOWN)
                                                ->set("no_rotate", true));

    // The steps thumbnail_image takes for such an image: one factor for
    // both axes (the larger), never below 1, then a vertical and a
    // horizontal lanczos3 pass.
    const int w = image.width(), h = image.height();
    double hshrink = double(w) / width;
    double vshrink = double(h) / height;
    if (hshrink < vshrink)
        hshrink = vshrink;
    else
        vshrink = hshrink;
    hshrink = std::min(std::max(1.0, hshrink), double(w));
    vshrink = std::min(std::max(1.0, vshrink), double(h));
    const double hscale = std::max(1.0 / hshrink, 1.0 / w);
    const double vscale = std::max(1.0 / vshrink, 1.0 / h);

    vips::VImage out = image.sequential(vips::VImage::option()->set("tile_height", 16));
    if (vscale < 1.0)
        out = out.reducev(1.0 / vscale,
                          vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)->set("gap", kGap));
    if (hscale < 1.0) {
        WidthShrink plan;
        if (plan_width_shrink(w, 1.0 / hscale, &plan))
            out = shrink_width(out, plan);
        else
            out = out.reduceh(1.0 / hscale,
                              vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3)->set("gap", kGap));
    }
    return out;
}
