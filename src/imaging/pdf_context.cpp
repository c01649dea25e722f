#include "pdf_context.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <mupdf/fitz.h>
}

namespace {

// Every block carries its size in front, so that frees can be counted.
constexpr size_t kHead = alignof(std::max_align_t);

struct Budget {
    fz_alloc_context alloc {};
    size_t limit = 0;
    std::atomic<size_t> used {0};
    std::atomic<bool> refused {false};
};

bool take(Budget *budget, size_t size)
{
    size_t used = budget->used.load();
    do {
        if (size > budget->limit - std::min(used, budget->limit)) {
            budget->refused = true;
            return false;
        }
    } while (!budget->used.compare_exchange_weak(used, used + size));
    return true;
}

void *budget_malloc(void *user, size_t size)
{
    auto *budget = static_cast<Budget *>(user);
    if (size > SIZE_MAX - kHead || !take(budget, size))
        return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHead));
    if (!block) {
        budget->used -= size;
        return nullptr;
    }
    *reinterpret_cast<size_t *>(block) = size;
    return block + kHead;
}

void budget_free(void *user, void *pointer)
{
    if (!pointer)
        return;
    auto *block = static_cast<unsigned char *>(pointer) - kHead;
    static_cast<Budget *>(user)->used -= *reinterpret_cast<size_t *>(block);
    std::free(block);
}

void *budget_realloc(void *user, void *pointer, size_t size)
{
    if (!pointer)
        return budget_malloc(user, size);
    if (size == 0) {
        budget_free(user, pointer);
        return nullptr;
    }
    auto *budget = static_cast<Budget *>(user);
    auto *block = static_cast<unsigned char *>(pointer) - kHead;
    const size_t old = *reinterpret_cast<size_t *>(block);
    if (size > SIZE_MAX - kHead || (size > old && !take(budget, size - old)))
        return nullptr;
    auto *moved = static_cast<unsigned char *>(std::realloc(block, size + kHead));
    if (!moved) {
        if (size > old)
            budget->used -= size - old;
        return nullptr;
    }
    if (size < old)
        budget->used -= old - size;
    *reinterpret_cast<size_t *>(moved) = size;
    return moved + kHead;
}

// Failures reach the user as messages; MuPDF's own lines on stderr would only be noise.
void pdf_silent(void *, const char *) {}

// libjpeg, which MuPDF decodes JPEG images with, allocates on its own, past
// the budget; its limit is what keeps a header claiming 65,500² pixels from
// taking gigabytes. Its refusal is the budget's: MuPDF would draw the page on
// without the image.
void pdf_error(void *user, const char *message)
{
    const char *const refusals[] = {"Backing store not supported", "Insufficient memory"};
    if (std::strstr(message, "jpeg error"))
        for (const char *refusal : refusals)
            if (std::strstr(message, refusal))
                static_cast<Budget *>(user)->refused = true;
}

// libjpeg reads its limit (bytes, "m" for millions) when each decoder starts;
// a limit the user set stays.
void limit_jpeg_memory()
{
    static std::once_flag once;
    std::call_once(once, [] { ::setenv("JPEGMEM", "1000m", 0); });
}

}  // namespace

fz_context *new_pdf_context(size_t budget_bytes, size_t store_bytes)
{
    limit_jpeg_memory();
    auto *budget = new Budget;
    budget->limit = budget_bytes;
    budget->alloc = {budget, budget_malloc, budget_realloc, budget_free};
    fz_context *ctx = fz_new_context(&budget->alloc, nullptr, store_bytes);
    if (!ctx) {
        delete budget;
        return nullptr;
    }
    fz_set_error_callback(ctx, pdf_error, budget);
    fz_set_warning_callback(ctx, pdf_silent, nullptr);
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx)
    {
        drop_pdf_context(ctx);
        return nullptr;
    }
    return ctx;
}

void drop_pdf_context(fz_context *ctx)
{
    if (!ctx)
        return;
    auto *budget = static_cast<Budget *>(ctx->alloc.user);
    fz_drop_context(ctx);
    delete budget;
}

void set_pdf_budget(fz_context *ctx, size_t budget_bytes)
{
    static_cast<Budget *>(ctx->alloc.user)->limit = budget_bytes;
}

size_t pdf_budget(fz_context *ctx)
{
    return static_cast<Budget *>(ctx->alloc.user)->limit;
}

bool pdf_budget_refused(fz_context *ctx)
{
    return static_cast<Budget *>(ctx->alloc.user)->refused.exchange(false);
}

void PageCookies::add(fz_cookie *cookie)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_)
        cookie->abort = 1;
    live_.push_back(cookie);
}

void PageCookies::remove(fz_cookie *cookie)
{
    std::lock_guard<std::mutex> lock(mutex_);
    live_.erase(std::remove(live_.begin(), live_.end(), cookie), live_.end());
}

void PageCookies::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    for (fz_cookie *cookie : live_)
        stop_cookie(cookie);
}
