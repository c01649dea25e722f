#pragma once
// Where the jobs put their results: fixed folder names beside the input,
// numbered file names inside.
#include "output_folder.h"

#include <QByteArray>
#include <QString>

inline const QString kPageImageFolder = QStringLiteral("导出图片");
inline const QString kOneClickFolder = QStringLiteral("一键长图");
inline const QString kColumnFolder = QStringLiteral("单列长图");
inline const QString kGridFolder = QStringLiteral("矩阵长图");
inline const QString kNormalZipFolder = QStringLiteral("普通图(压缩后)");
inline const QString k720ZipFolder = QStringLiteral("720P图(压缩后)");
inline const QString k1080ZipFolder = QStringLiteral("1080P图(压缩后)");

// "page_" + index + "." + extension
QString page_file_name(long long index, const QString &extension = QStringLiteral("png"));

// out_dir + "/" + page_file_name(index, extension)
QString output_file_name(const QString &out_dir, long long index, const QString &extension = QStringLiteral("png"));

// parent_folder(image_dir) + "/" + name
QString sibling_output_folder(const QString &image_dir, const QString &name);

// Whether name is exactly page_N.extension, N in decimal without leading
// zeros (the index in *index when asked); without an extension, .png or .jpg.
bool is_page_file_name(const QByteArray &name, const char *extension, long long *index = nullptr);
bool is_page_file_name(const QByteArray &name);

// page_X_K.extension: part K (from 0) of output X of a stitch cut into parts.
QString page_part_file_name(long long index, long long part, const QString &extension);
// Whether name is page_X_K.png or .jpg, both in decimal without leading zeros.
bool is_page_part_file_name(const QByteArray &name);

// Where a job's outputs go, in the folder kind_folder: beside the input (a
// PDF or an image folder), or with chosen_base (-o DIR) in DIR/<the input's
// name>/, a PDF's name without its extension. A name that is empty or only
// dots, which would lead to DIR itself or out of it, becomes "pdf" or "images".
OutputPlace output_place(const QString &input, bool pdf, const QString &kind_folder,
                         const QString &chosen_base = QString());
