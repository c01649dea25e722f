#pragma once
// libvips for every image job: started once, its messages taken once.
#include <QString>

namespace vips {
class VError;
}

// The resolution, in pixels per millimetre, that libvips gives an image
// whose file says none. Readers would show it as 25.4 dpi, so an image that
// still has it is written without one.
constexpr double kNoResolution = 1.0;

// Starts libvips once per process; safe from any thread.
void ensure_vips();

// libvips keeps its messages until cleared: take them and start afresh.
QString vips_reason(const vips::VError &error);
