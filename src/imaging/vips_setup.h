#pragma once
// libvips for every image job: started once, its messages taken once.
#include <QString>

namespace vips {
class VError;
}

// Starts libvips once per process; safe from any thread.
void ensure_vips();

// libvips keeps its messages until cleared: take them and start afresh.
QString vips_reason(const vips::VError &error);
