#pragma once
// Passwords as users type them, turned into the bytes a PDF was locked with.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

extern "C" {
#include <mupdf/fitz.h>
}

// The byte forms of typed that a PDF of this security revision may have been
// locked with, likeliest first. AES-256 (revision 5 and 6) takes UTF-8
// prepared with SASLprep; the older revisions take PDFDocEncoding, which
// many programs wrote as Latin-1 or as the UTF-8 they were given.
QList<QByteArray> pdf_password_forms(const QString &typed, int revision);

// Unlocks doc with a form of typed; gives the form that worked, for the
// other threads' copies of the document, or nothing when none did.
std::optional<QByteArray> unlock_pdf(fz_context *ctx, fz_document *doc, const QString &typed);
