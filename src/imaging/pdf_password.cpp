/*
 * Turns a typed password into the byte strings a PDF may have been locked with and tries them on
 * an open document. unlock_pdf reads the encryption revision, pdf_password_forms picks the
 * encodings for it, and the first form MuPDF accepts is returned. The caller gets those exact
 * bytes, so it can open the file again without the typed text.
 */
#include "pdf_password.h"

#include <cstdlib>
#include <stringprep.h>

extern "C" {
#include <mupdf/pdf.h>
}

namespace {

// RFC 4013: mapped characters such as soft hyphens dropped, spaces made
// plain, NFKC. Nothing when the text holds what SASLprep forbids.
std::optional<QByteArray> saslprep(const QString &typed)
{
    char *prepared = nullptr;
    if (stringprep_profile(typed.toUtf8().constData(), &prepared, "SASLprep", Stringprep_profile_flags(0))
        != STRINGPREP_OK) {
        std::free(prepared);
        return std::nullopt;
    }
    QByteArray bytes(prepared);
    std::free(prepared);
    return bytes;
}

// Each character as its PDFDocEncoding byte; nothing when one has none.
std::optional<QByteArray> pdf_doc_encoded(const QString &typed)
{
    QByteArray bytes;
    for (const uint code : typed.toUcs4()) {
        int found = -1;
        // Starts at 1 because a zero byte would end the C string given to MuPDF.
        for (int byte = 1; byte < 256 && found < 0; ++byte)
            if (fz_unicode_from_pdf_doc_encoding[byte] == code)
                found = byte;
        if (found < 0)
            return std::nullopt;
        bytes += char(found);
    }
    return bytes;
}

std::optional<QByteArray> latin1(const QString &typed)
{
    // Checked first, since toLatin1 would put a substitute for such a character instead of
    // failing.
    for (const QChar c : typed)
        if (c.unicode() > 0xff)
            return std::nullopt;
    return typed.toLatin1();
}

int security_revision(fz_context *ctx, fz_document *doc)
{
    pdf_document *pdf = pdf_document_from_fz_document(ctx, doc);
    return pdf && pdf->crypt ? pdf_crypt_revision(ctx, pdf->crypt) : 0;
}

}  // namespace

// UTF-8 is in both lists, so there is always a form to try. Below revision 5, "é" gives E9 twice,
// kept once, then C3 A9.
QList<QByteArray> pdf_password_forms(const QString &typed, int revision)
{
    QList<std::optional<QByteArray>> candidates;
    if (revision >= 5)
        candidates = {saslprep(typed), typed.toUtf8()};
    else
        candidates = {pdf_doc_encoded(typed), latin1(typed), typed.toUtf8()};
    QList<QByteArray> forms;
    for (const std::optional<QByteArray> &form : candidates)
        if (form && !forms.contains(*form))
            forms << *form;
    return forms;
}

std::optional<QByteArray> unlock_pdf(fz_context *ctx, fz_document *doc, const QString &typed)
{
    int revision = 0;
    fz_var(revision);
    fz_try(ctx)
    {
        revision = security_revision(ctx, doc);
    }
    fz_catch(ctx)
    {
        // With 0 the older encodings are tried, and UTF-8 after them.
        revision = 0;
    }
    for (const QByteArray &form : pdf_password_forms(typed, revision)) {
        int unlocked = 0;
        fz_var(unlocked);
        // Each form has its own try, so an error on one counts as a miss and the next still gets
        // its turn.
        fz_try(ctx)
        {
            unlocked = fz_authenticate_password(ctx, doc, form.constData());
        }
        fz_catch(ctx)
        {
            unlocked = 0;
        }
        if (unlocked)
            return form;
    }
    return std::nullopt;
}
