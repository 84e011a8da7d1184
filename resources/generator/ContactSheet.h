#pragma once
// Contact sheets of the built-in pictures, for looking at them as a painter would: the whole set on one page,
// and close views (marks at full size and stamped at effect sizes, texture tiles across their seams, frame
// corners at full size).

#include "resources/generator/Pictures.h"

#include <QImage>
#include <utility>
#include <vector>

namespace gen {

using PictureList = std::vector<std::pair<PictureInfo, QImage>>;

QImage MakeContactSheet(const PictureList &pictures);
// File name and picture of each close view; the photo (may be null) is shown framed and textured.
std::vector<std::pair<QString, QImage>> MakeCloseViews(const PictureList &pictures, const QImage &photo);

} // namespace gen
