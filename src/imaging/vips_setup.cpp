#include "vips_setup.h"

#include <QByteArray>
#include <cstdlib>
#include <mutex>
#include <vips/vips8>

namespace {

// libvips starts by loading its optional loaders (HEIF, JPEG XL,
// ImageMagick, OpenSlide, PDF) from the modules folder under its prefix,
// which it takes from VIPSHOME: some forty libraries, most of a job's start,
// for formats no job reads, since only PNG and JPEG files are let in. A
// prefix that holds no modules keeps them out of the process; the
// variable is put back as it was once libvips has started.
const char kVipsHome[] = "VIPSHOME";
const char kNoModules[] = "/nonexistent";

// The only loads in random access are photos turned by their EXIF
// orientation, decoded whole before they are turned: above this size into
// a temporary file rather than memory, so that a grid of them holds little
// for each (libvips' own default is 100 MB). The user's setting wins.
const char kDiscThreshold[] = "VIPS_DISC_THRESHOLD";
const char kPhotoBytesInMemory[] = "32m";

}  // namespace

void ensure_vips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *given = std::getenv(kVipsHome);
        const QByteArray before = given ? QByteArray(given) : QByteArray();
        setenv(kVipsHome, kNoModules, 1);
        const int failed = VIPS_INIT("lumarel");
        if (given)
            setenv(kVipsHome, before.constData(), 1);
        else
            unsetenv(kVipsHome);
        if (failed)
            vips_error_exit("libvips cannot start");
        // Every job streams its images once; caching them only costs memory.
        vips_cache_set_max(0);
        if (!std::getenv(kDiscThreshold)) {
            setenv(kDiscThreshold, kPhotoBytesInMemory, 1);
            vips_get_disc_threshold();  // read once and kept
            unsetenv(kDiscThreshold);
        }
    });
}

QString vips_reason(const vips::VError &error)
{
    vips_error_clear();
    return QString::fromUtf8(error.what()).trimmed();
}
