#include "vips_setup.h"

#include <mutex>
#include <vips/vips8>

void ensure_vips()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("lumarel"))
            vips_error_exit("libvips cannot start");
        // Every job streams its images once; caching them only costs memory.
        vips_cache_set_max(0);
    });
}

QString vips_reason(const vips::VError &error)
{
    vips_error_clear();
    return QString::fromUtf8(error.what()).trimmed();
}
