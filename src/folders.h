#pragma once
// Folder conventions shared by every image job: listing order, name tests,
// output folders and file names. Pure functions, safe on any thread.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

inline const QString kPageImageFolder = QStringLiteral("导出图片");
inline const QString kOneClickFolder = QStringLiteral("一键长图");
inline const QString kColumnFolder = QStringLiteral("单列长图");
inline const QString kGridFolder = QStringLiteral("矩阵长图");
inline const QString kNormalZipFolder = QStringLiteral("普通图(压缩后)");
inline const QString k720ZipFolder = QStringLiteral("720P图(压缩后)");
inline const QString k1080ZipFolder = QStringLiteral("1080P图(压缩后)");

// One line on standard output, UTF-8, flushed. Used for every diagnostic line.
void print_line(const QString &line);

// Names of every entry of dir (files, folders, hidden ones; not "." and "..",
// nor the program's own bookkeeping files), in the order the file system
// gives them. Nothing when dir cannot be listed.
std::optional<QStringList> list_folder(const QString &dir);

// One entry of a folder: its name as text, for ordering and messages, and
// the exact bytes the file system holds. A name that is not valid in the
// file-name encoding does not survive the trip to text and back, so files
// are opened by their bytes.
struct FolderEntry {
    QString name;
    QByteArray bytes;
};

// Every entry of dir as list_folder gives them; nothing when dir cannot be
// listed, with the errno value in *error.
std::optional<std::vector<FolderEntry>> list_folder_entries(const QString &dir, int *error = nullptr);

// The native path of an entry of dir: dir's bytes, a separator, the entry's bytes.
QByteArray entry_path(const QString &dir, const FolderEntry &entry);

// Page number of a name: drop five characters at the front and four at the
// end, then read a whole number (blanks around, optional sign, decimal digits
// of any script, no upper bound). Gives the normalised number ("-12", "0",
// "7") or nothing, with the reason in *reason.
std::optional<QString> page_number_key(const QString &name, QString *reason = nullptr);

// Compares two normalised keys as whole numbers of any size.
int compare_page_keys(const QString &a, const QString &b);

// Compares two names as a person reads them: runs of digits as numbers
// (page_2 before page_10), letters regardless of case; names that still tie
// go by their characters, so no two different names compare equal.
int compare_names(const QString &a, const QString &b);

bool is_image_name(const QString &name);  // ends in ".png" or in "jpg"
bool is_png_name(const QString &name);    // ends in ".png"

using NameTest = bool (*)(const QString &);

// Positions in listing of the names that pass `uses` (every name when it is
// null), in page order. Only those names count, so a stray desktop.ini or
// Thumbs.db beside the pages changes nothing. When each of them has a page
// number they go by it (stable); otherwise "排序失败" and the reason are
// printed and they go by compare_names.
std::vector<int> page_order(const QStringList &listing, NameTest uses = nullptr);

// The same, as the names themselves.
QStringList page_number_order(const QStringList &listing, NameTest uses = nullptr);

// "page_" + index + "." + extension
QString page_file_name(long long index, const QString &extension = QStringLiteral("png"));

// out_dir + "/" + page_file_name(index, extension)
QString output_file_name(const QString &out_dir, long long index, const QString &extension = QStringLiteral("png"));

// The path before the last separator, trailing separators dropped, a root
// keeping its own ("D:/books/x" -> "D:/books", "D:/x" -> "D:/", "/x" -> "/").
QString parent_folder(const QString &path);

// parent_folder(image_dir) + "/" + name
QString sibling_output_folder(const QString &image_dir, const QString &name);

// folder joined with name; no separator is added after one that ends in "/".
QString join_path(const QString &folder, const QString &name);

// Whether two paths name the same folder (canonical paths; a missing folder
// compares by its cleaned absolute path).
bool same_folder(const QString &a, const QString &b);

// A whole number: optional "+" or "-", then one or more characters that
// Unicode classes as decimal digits. Nothing else, no ".".
bool is_whole_number(const QString &text);

// The value of a whole number read digit by digit; nothing when the text is
// not one or the value does not fit in a long long.
std::optional<long long> to_whole_number(const QString &text);

// Extension of the file name at the end of path, from its last "." on, dot
// included; empty when the name has no dot or only leading dots (".pdf").
QString file_extension(const QString &path);

// What a failed system call means for the user, in Chinese, with what to do,
// for an errno value; the system's own text follows on a last line.
// "无法写入“D:/x/page_0.png”：没有权限……\n(Permission denied)"
QString system_error_text(int error_number);

// "action“path”：" followed by system_error_text(error_number).
QString file_error(const QString &action, const QString &path, int error_number);

class QMimeData;

// What a panel takes from a drop: a PDF file (by the conversion's name test)
// or a folder.
enum class DropKind { PdfFile, Folder };

// The path that a drop carries when it is exactly one local entry of that
// kind that exists, with "/" separators and no trailing one, as the choosers
// give it; nothing for anything else (no entry, several, a non-local URL, a
// missing path, a file where a folder is wanted and the other way round).
std::optional<QString> dropped_path(const QMimeData *mime, DropKind kind);
