#include "pdf_document.h"

#include "native_path.h"
#include "paths.h"
#include "pdf_password.h"
#include "regular_file.h"
#include "text.h"

#include <optional>
#include <utility>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// Opens the PDF and counts its pages. A locked PDF is unlocked with the
// bytes that unlocked it before (`known`), or else with a form of what the
// user typed, and *unlocked_with gets the bytes that did. Nothing when it
// cannot be opened, with *locked set when it needs a password that was not
// given or did not open it.
fz_document *open_pdf(fz_context *ctx, const QByteArray &path, const QByteArray &known, const QString &typed,
                      QByteArray *unlocked_with, int *pages, bool *locked)
{
    fz_document *doc = nullptr;
    int needs_password = 0;
    fz_var(doc);
    fz_var(needs_password);
    *locked = false;
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, path.constData());
        needs_password = fz_needs_password(ctx, doc);
        if (needs_password && !known.isEmpty())
            needs_password = !fz_authenticate_password(ctx, doc, known.constData());
    }
    fz_catch(ctx)
    {
        fz_drop_document(ctx, doc);
        return nullptr;
    }
    if (needs_password) {
        const std::optional<QByteArray> form = typed.isEmpty() ? std::nullopt : unlock_pdf(ctx, doc, typed);
        if (!form) {
            *locked = true;
            fz_drop_document(ctx, doc);
            return nullptr;
        }
        if (unlocked_with)
            *unlocked_with = *form;
    }
    fz_try(ctx)
    {
        *pages = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        fz_drop_document(ctx, doc);
        return nullptr;
    }
    return doc;
}

// Why a file cannot be opened as a PDF, judged from the file system.
Failure pdf_file_problem(const QString &path)
{
    if (!path_exists(path))
        return Failure(Text::tr("找不到PDF文件“%1”，它可能已被移动、改名或删除").arg(path));
    if (is_folder(path))
        return Failure(Text::tr("“%1”是一个文件夹，不是PDF文件").arg(path));
    const RegularFile file(native_path(path));
    if (!file.is_open() && !file.special())
        return Failure(Text::tr("无法读取PDF文件“%1”，请检查文件权限").arg(path));
    if (file_size(path).value_or(0) == 0)
        return Failure(Text::tr("PDF文件“%1”是空文件（0字节）").arg(path));
    return Failure();
}

}  // namespace

PdfDocument::PdfDocument() = default;

PdfDocument::PdfDocument(PdfDocument &&other) noexcept
    : ctx_(std::exchange(other.ctx_, nullptr)),
      doc_(std::exchange(other.doc_, nullptr)),
      page_count_(std::exchange(other.page_count_, 0)),
      store_bytes_(other.store_bytes_),
      path_(std::move(other.path_)),
      unlock_bytes_(std::move(other.unlock_bytes_))
{
}

PdfDocument &PdfDocument::operator=(PdfDocument &&other) noexcept
{
    if (this != &other) {
        drop();
        ctx_ = std::exchange(other.ctx_, nullptr);
        doc_ = std::exchange(other.doc_, nullptr);
        page_count_ = std::exchange(other.page_count_, 0);
        store_bytes_ = other.store_bytes_;
        path_ = std::move(other.path_);
        unlock_bytes_ = std::move(other.unlock_bytes_);
    }
    return *this;
}

PdfDocument::~PdfDocument()
{
    drop();
}

void PdfDocument::drop()
{
    if (ctx_) {
        fz_drop_document(ctx_, doc_);
        drop_pdf_context(ctx_);
    }
    ctx_ = nullptr;
    doc_ = nullptr;
}

Result<PdfDocument> PdfDocument::open(const QString &path, const QString &typed_password, size_t budget_bytes)
{
    if (Failure problem = pdf_file_problem(path))
        return problem;
    PdfDocument pdf;
    pdf.path_ = path;
    pdf.ctx_ = new_pdf_context(budget_bytes);
    if (!pdf.ctx_)
        return Failure(Text::tr("内存不足，无法打开PDF文件“%1”").arg(path));
    bool locked = false;
    int pages = 0;
    pdf.doc_ = open_pdf(pdf.ctx_, native_path(path), QByteArray(), typed_password, &pdf.unlock_bytes_, &pages,
                        &locked);
    if (locked)
        return Failure::locked(
            typed_password.isEmpty()
                ? Text::tr("PDF文件“%1”设有密码，要输入密码才能转换").arg(path)
                : Text::tr("PDF文件“%1”的密码不对，无法打开。请检查密码（大小写、输入法）后再试").arg(path));
    if (!pdf.doc_)
        return Failure(Text::tr("无法打开“%1”：它不是PDF文件，或者文件已损坏").arg(path));
    // MuPDF takes the count as the page tree states it: none, a negative
    // one, or more pages than the file has bytes mean a damaged tree.
    if (pages <= 0 || pages > file_size(path).value_or(0))
        return Failure(Text::tr("PDF文件“%1”里没有可以读取的页面：文件已损坏，或者是一个空文档。"
                                "请用PDF阅读器打开它检查，或者换一个PDF文件")
                           .arg(path));
    pdf.page_count_ = pages;
    return Result<PdfDocument>(std::move(pdf));
}

Result<PdfDocument> PdfDocument::open_again(size_t budget_bytes, size_t store_bytes) const
{
    PdfDocument pdf;
    pdf.ctx_ = new_pdf_context(budget_bytes, store_bytes);
    if (!pdf.ctx_)
        return Failure(Text::tr("内存不足，无法打开PDF文件“%1”").arg(path_));
    pdf.store_bytes_ = store_bytes;
    pdf.path_ = path_;
    pdf.unlock_bytes_ = unlock_bytes_;
    int pages = -1;
    bool locked = false;
    pdf.doc_ = open_pdf(pdf.ctx_, native_path(path_), unlock_bytes_, QString(), nullptr, &pages, &locked);
    if (!pdf.doc_ || pages != page_count_)
        return Failure(Text::tr("无法再次打开PDF文件“%1”：它可能已被移动、改名或换成了别的文件").arg(path_));
    pdf.page_count_ = pages;
    return Result<PdfDocument>(std::move(pdf));
}

bool PdfDocument::renew()
{
    if (!ctx_)
        return false;
    Result<PdfDocument> again = open_again(pdf_budget(ctx_), store_bytes_);
    if (!again)
        return false;
    drop();
    ctx_ = std::exchange(again.value.ctx_, nullptr);
    doc_ = std::exchange(again.value.doc_, nullptr);
    return true;
}
