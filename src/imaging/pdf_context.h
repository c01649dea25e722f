#pragma once
// MuPDF contexts for the rendering threads, each with a memory budget, and
// the stop that reaches a page while it is being drawn.
#include <cstddef>
#include <mutex>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>  // fz_cookie has no name to declare ahead
}

// What one rendering context may hold at once. A page that needs more (an
// image that would decode to gigabytes) fails by itself within moments
// instead of taking the machine's memory; BENCHMARKS.md has the figures.
constexpr size_t kPageMemoryBytes = size_t(1) << 30;

// What a context's store keeps of fonts, images and other resources for
// the next pages. Each rendering thread draws one page at a time, so cached
// resources rarely pay off; a small store keeps several contexts in a
// modest budget.
constexpr size_t kPdfStoreBytes = size_t(16) << 20;

// A context with the document handlers, MuPDF's messages silenced, its own
// budget of budget_bytes and a store of store_bytes; null when none can be had.
fz_context *new_pdf_context(size_t budget_bytes = kPageMemoryBytes, size_t store_bytes = kPdfStoreBytes);
// Drops a context made by new_pdf_context (null is fine).
void drop_pdf_context(fz_context *ctx);
// Sets ctx's budget to budget_bytes from now on.
void set_pdf_budget(fz_context *ctx, size_t budget_bytes);
size_t pdf_budget(fz_context *ctx);
// Whether ctx's budget turned an allocation down since the last call.
bool pdf_budget_refused(fz_context *ctx);

// Asks the page drawn under cookie to stop, from any thread: the drawing
// thread and MuPDF read abort without a lock, so it is stored atomically.
inline void stop_cookie(fz_cookie *cookie)
{
    __atomic_store_n(&cookie->abort, 1, __ATOMIC_RELAXED);
}

// The cookies of the pages being drawn: MuPDF looks at a cookie's abort
// flag between the steps of a page, so a stop from any thread ends the page
// within moments, however long the page would take.
class PageCookies {
public:
    void add(fz_cookie *cookie);
    void remove(fz_cookie *cookie);
    void stop();  // every page drawn now or later is aborted

private:
    std::mutex mutex_;
    std::vector<fz_cookie *> live_;
    bool stopped_ = false;
};
