#pragma once
// The entries of a folder that a job takes, in page order.
#include "folder_listing.h"
#include "page_order.h"

#include <QString>
#include <optional>
#include <vector>

// The entries of dir whose names pass `uses` (every entry when it is null),
// in page_order's order; "排序失败" and its reason are printed once when a
// name has no page number. The failure says why dir cannot be listed.
Result<std::vector<FolderEntry>> ordered_image_entries(const QString &dir, NameTest uses);
