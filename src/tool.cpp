#include "tool.h"

#include "folders.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <vips/vips8>

extern "C" {
#include <mupdf/fitz.h>
}

// ---------------------------------------------------------------- shared

void Worker::fail(const QString &reason)
{
    failure_reason_ = reason;
    Q_EMIT failed(reason);
}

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

// ---------------------------------------------------------------- PdfInit, Pdf2Png

PdfInit::PdfInit(const QString &file_path) : file_path(file_path)
{
    get_page_num();
}

PdfInit::~PdfInit() = default;

void PdfInit::get_page_num()
{
    error = QStringLiteral("尚未实现");
}

Pdf2Png::Pdf2Png(PdfInit &pdf_init) : page_num(pdf_init.page_num), output_dir(pdf_init.out_put_dir) {}

Pdf2Png::~Pdf2Png() = default;

void Pdf2Png::run()
{
    fail(QStringLiteral("尚未实现"));
}

// ---------------------------------------------------------------- GenLongPng

GenLongPng::GenLongPng(long long png_num, const QString &png_dir, const QString &out_dir)
    : png_num(png_num), png_dir(png_dir), out_dir(out_dir)
{
}

void GenLongPng::run()
{
    fail(QStringLiteral("尚未实现"));
}

// ---------------------------------------------------------------- GenLongPng2

GenLongPng2::GenLongPng2(long long png_row, long long png_column, long long png_interval,
                         const QString &png_dir, const QString &out_dir)
    : png_row(png_row), png_column(png_column), png_interval(png_interval), png_dir(png_dir), out_dir(out_dir)
{
}

void GenLongPng2::run()
{
    fail(QStringLiteral("尚未实现"));
}

// ---------------------------------------------------------------- ZipPng

ZipPng::ZipPng(const QString &width_model, const QString &picture_type, long long zip_num, const QString &png_dir)
    : width_model(width_model), picture_type(picture_type), zip_num(zip_num), png_dir(png_dir)
{
}

void ZipPng::run()
{
    fail(QStringLiteral("尚未实现"));
}

QString zip_output_folder_name(const QString &width_model)
{
    if (width_model == QLatin1String("720p"))
        return k720ZipFolder;
    if (width_model == QLatin1String("1080p"))
        return k1080ZipFolder;
    return kNormalZipFolder;
}

double zip_scale_divisor(long long)
{
    return 1.0;
}
