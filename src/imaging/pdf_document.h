#pragma once
// One open PDF: its MuPDF context and document, held once and dropped once,
// with what other threads need to open the same file again.
#include "failure.h"
#include "pdf_context.h"

#include <QByteArray>
#include <QString>
#include <cstddef>

class PdfDocument {
public:
    PdfDocument();  // none open
    // Opens the PDF at path (only a regular file), unlocks it with a form of
    // typed (as the user typed it; empty: none) and counts its pages. A
    // missing file, a folder, a damaged file or one without a readable page
    // fails; one that needs a password not given, or given wrong, fails
    // with Failure::locked.
    static Result<PdfDocument> open(const QString &path, const QString &typed_password = QString(),
                                    size_t budget_bytes = kPageMemoryBytes);
    PdfDocument(PdfDocument &&other) noexcept;
    PdfDocument &operator=(PdfDocument &&other) noexcept;
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    explicit operator bool() const { return doc_ != nullptr; }
    fz_context *context() const { return ctx_; }
    fz_document *document() const { return doc_; }
    int page_count() const { return page_count_; }
    const QString &path() const { return path_; }
    const QByteArray &unlock_bytes() const { return unlock_bytes_; }  // empty when it was not locked

    // The same file opened again with the bytes that unlocked it, in a
    // context of its own, for another thread. Fails unless it still has
    // page_count() pages: another file took its place. It reads only what
    // renew() leaves alone, so other threads may call it meanwhile.
    Result<PdfDocument> open_again(size_t budget_bytes = kPageMemoryBytes,
                                   size_t store_bytes = kPdfStoreBytes) const;
    // Lets go of every object the document has read (about 2.5 kB a page)
    // by opening it again in place, with the same budget and store; keeps
    // the one it has when that fails. Only the context and the document
    // change.
    bool renew();

private:
    void drop();

    fz_context *ctx_ = nullptr;
    fz_document *doc_ = nullptr;
    int page_count_ = 0;
    size_t store_bytes_ = kPdfStoreBytes;
    QString path_;
    QByteArray unlock_bytes_;
};
