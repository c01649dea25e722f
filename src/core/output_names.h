#pragma once
// Where the jobs put their results: fixed folder names beside the input,
// numbered file names inside.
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
