/*
 * Builds review images of the generated pictures: one contact sheet with every picture in wrapped
 * rows, and close views for each picture, chosen by its name. MakeContactSheet lays out all items
 * first and draws them with DrawItem in a second pass. MakeCloseViews sends brush sheets through
 * Cells and Stamp into a stamp table and a stamped landscape, textures through SeamView and
 * TextureOverlay, and frames through FramedPhoto and corner crops, all over one shared photo.
 * LayoutOf must match how each brush sheet was laid out, since Cells cuts sheets by its cell size
 * and column count.
 */
#include "resources/generator/ContactSheet.h"

#include "resources/generator/GenMath.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace gen {

namespace {

const QColor kPage(0x2b, 0x2f, 0x36);
// Paper colour laid under the transparent brush sheets and their stamped marks.
const QColor kPaper(0xf4, 0xef, 0xe4);

QImage Premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Light and dark squares of cell pixels, counted from the rectangle's own corner so the pattern
// always starts light at its top-left; the clip keeps the last partial squares inside r.
void Checker(QPainter &p, const QRect &r, int cell = 16)
{
    p.save();
    p.setClipRect(r);
    for (int y = r.top(); y <= r.bottom(); y += cell)
        for (int x = r.left(); x <= r.right(); x += cell)
            p.fillRect(QRect(x, y, cell, cell), ((x - r.left()) / cell + (y - r.top()) / cell) % 2 ? QColor(0xcc, 0xcc, 0xcc) : QColor(0xf2, 0xf2, 0xf2));
    p.restore();
}

bool IsBrushSheet(const QString &name)
{
    return name == QLatin1String("DefaultBrushes") || name == QLatin1String("PastelBrushes") || name == QLatin1String("WatercolorBrushes");
}

// The picture fitted into a box, on a background that suits its kind, with its name underneath.
void DrawItem(QPainter &p, const PictureInfo &info, const QImage &image, const QRect &box)
{
    // The fitted picture keeps the box's top and is centred only horizontally, so a short picture
    // leaves empty space below it.
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRect target(box.left() + int((box.width() - fitted.width()) / 2), box.top(), int(fitted.width()), int(fitted.height()));
    // Brush sheets go on paper colour because their marks are held in alpha; other pictures with
    // alpha get a checkerboard so their transparent parts show.
    if (IsBrushSheet(info.name))
        p.fillRect(target, kPaper);
    else if (image.hasAlphaChannel())
        Checker(p, target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, Premultiplied(image));
    p.setPen(QColor(0xe5, 0xe7, 0xeb));
    // The label starts 4 pixels under the picture and is 22 tall, inside the 30 pixels that
    // MakeContactSheet keeps under each row for labels.
    p.drawText(QRect(box.left(), target.bottom() + 4, box.width(), 22), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("%1  %2 × %3").arg(info.name).arg(image.width()).arg(image.height()));
}

// Stamps one brush cell as the painting effects do: the cell's alpha filled with a colour, rotated and scaled.
void Stamp(QPainter &p, const QImage &cell, QPointF centre, double side, double degrees, QColor colour, double opacity, bool luminance)
{
    QImage tinted(cell.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < cell.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(cell.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(tinted.scanLine(y));
        for (int x = 0; x < cell.width(); ++x) {
            // Alpha comes from the cell's alpha channel or, for luminance sheets, from darkness,
            // 255 − grey, so black ink becomes opaque and white paper transparent.
            int a = qAlpha(in[x]);
            if (luminance)
                a = 255 - qGray(in[x]);
            // Written premultiplied for the Format_ARGB32_Premultiplied target: colour (200, 100,
            // 0) at a = 128 gives (100, 50, 0, 128), rounded down by integer division.
            out[x] = qRgba(colour.red() * a / 255, colour.green() * a / 255, colour.blue() * a / 255, a);
        }
    }
    p.save();
    // Translating to the centre before rotating turns the mark about its own middle; the square
    // from −side/2 to side/2 then scales the whole cell to side pixels.
    p.translate(centre);
    p.rotate(degrees);
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(-side / 2, -side / 2, side, side), tinted);
    p.restore();
}

struct SheetLayout {
    int cell;
    int columns;
    int count;
    bool luminance;
};

// Cell size, columns, mark count and alpha source of each sheet; any other name falls back to the
// 40-mark default layout.
SheetLayout LayoutOf(const PictureInfo &info)
{
    if (info.name == QLatin1String("TemplateMatchingBrushes"))
        return {250, 5, 38, true};
    if (info.name == QLatin1String("PastelBrushes"))
        return {256, 8, 13, false};
    if (info.name == QLatin1String("WatercolorBrushes"))
        return {256, 8, 21, false};
    return {256, 8, 40, false};
}

const QColor kPalette[] = {QColor(0x1f, 0x3b, 0x5c), QColor(0xb8, 0x4a, 0x2b), QColor(0xd9, 0xa4, 0x41), QColor(0x3e, 0x6b, 0x3a),
                           QColor(0x8c, 0x2f, 0x4f), QColor(0x2c, 0x7a, 0x8c), QColor(0x5a, 0x3d, 0x2b), QColor(0xe0, 0xd2, 0xb4)};

std::vector<QImage> Cells(const QImage &sheet, const SheetLayout &layout)
{
    std::vector<QImage> cells;
    const QImage argb = sheet.convertToFormat(QImage::Format_ARGB32);
    // Cell i is cut at column i % columns, row i / columns, so with 8 columns cell 9 starts at
    // (256, 256). The sheet is converted to ARGB32 first because Stamp reads each scan line as
    // QRgb.
    for (int i = 0; i < layout.count; ++i)
        cells.push_back(argb.copy((i % layout.columns) * layout.cell, (i / layout.columns) * layout.cell, layout.cell, layout.cell));
    return cells;
}

// Each mark stamped at three effect sizes and two angles.
QImage StampTable(const QImage &sheet, const SheetLayout &layout)
{
    const std::vector<QImage> cells = Cells(sheet, layout);
    const int tileW = 420, tileH = 170, perRow = 4;
    // Rows round up: 40 cells at 4 per row make 10 rows, a 1680 × 1700 image.
    const int rows = (int(cells.size()) + perRow - 1) / perRow;
    QImage out(tileW * perRow, tileH * rows, QImage::Format_ARGB32_Premultiplied);
    out.fill(kPaper);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int x = int(i % perRow) * tileW, y = int(i / perRow) * tileH;
        const QColor c = kPalette[i % 6];
        // Centres at 45, 140 and 310 leave room for the 48, 96 and 160 pixel stamps side by side;
        // the largest spans 230 to 390 of the 420-pixel tile.
        Stamp(p, cells[i], QPointF(x + 45, y + 85), 48, 0, c, 1.0, layout.luminance);
        Stamp(p, cells[i], QPointF(x + 140, y + 85), 96, -30, c, 1.0, layout.luminance);
        Stamp(p, cells[i], QPointF(x + 310, y + 85), 160, 0, c, 1.0, layout.luminance);
        p.setPen(Qt::black);
        p.drawText(x + 6, y + 16, QString::number(i));
    }
    return out;
}

// A small painting made of the marks: large strokes first, small ones last, in the colours of a landscape.
QImage StampPainting(const QImage &sheet, const SheetLayout &layout)
{
    const std::vector<QImage> cells = Cells(sheet, layout);
    QImage out(1200, 800, QImage::Format_ARGB32_Premultiplied);
    out.fill(kPaper);
    QPainter p(&out);
    // The fixed seed makes the same sheet always give the same painting.
    Rng rng(77);
    const int total = 900;
    for (int n = 0; n < total; ++n) {
        const double t = double(n) / total;
        // The side falls with the cube of progress: 220 pixels for the first stamp, 30 + 190·0.125
        // = 53.75 halfway, and close to 30 at the end, so small late marks land over the big early
        // ones.
        const double side = 30 + 190 * (1 - t) * (1 - t) * (1 - t);
        const double x = rng.range(0, 1200), y = rng.range(0, 800);
        // Sky, hills and a field, by height.
        const double h = y / 800.0 + 0.08 * Sin(x / 140.0);
        QColor c = h < 0.35 ? QColor::fromHsvF(0.58 + 0.03 * rng.normal(), 0.45 + 0.1 * rng.normal(), 0.85 - 0.3 * h)
                  : h < 0.6 ? QColor::fromHsvF(0.3 + 0.04 * rng.normal(), 0.55, 0.45 + 0.1 * rng.normal())
                            : QColor::fromHsvF(0.12 + 0.03 * rng.normal(), 0.6, 0.7 + 0.08 * rng.normal());
        // Sky strokes stay nearly level at ±15 degrees, while the others may turn up to ±40.
        const double angle = h < 0.35 ? rng.range(-15, 15) : rng.range(-40, 40);
        Stamp(p, cells[size_t(rng.below(int(cells.size())))], QPointF(x, y), side, angle, c, 0.9, layout.luminance);
    }
    return out;
}

// A 2 × 2 tiling cut around the point where four tiles meet, at full size: seams would show as a cross.
QImage SeamView(const QImage &texture)
{
    const int w = texture.width(), h = texture.height();
    // The view is at most 768 and never larger than the texture, so each of the four tiles fills
    // at least its quarter.
    const int view = std::min(768, std::min(w, h));
    QImage out(view, view, QImage::Format_RGB32);
    QPainter p(&out);
    // Each tile is shifted so the tile edges meet at view/2. With a 1024 texture and a 768 view,
    // the left tile runs from −640 to 384, where the right one begins.
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 2; ++tx)
            p.drawImage(QPoint(tx * w - (w - view / 2), ty * h - (h - view / 2)), texture);
    p.setPen(QColor(255, 0, 0, 90));
    // Short ticks at the image edges show where the seams run without covering the seams
    // themselves.
    p.drawLine(view / 2, 0, view / 2, 12);
    p.drawLine(0, view / 2, 12, view / 2);
    return out;
}

// The texture overlay rule: every pixel shifts by half the texture's deviation from its mean grey.
QImage TextureOverlay(const QImage &photo, const QImage &texture, double strength)
{
    const QImage tex = texture.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < tex.height(); ++y)
        for (int x = 0; x < tex.width(); ++x)
            sum += qGray(tex.pixel(x, y));
    // Mean grey of the whole texture, taken once; the shift below is zero wherever a texel equals
    // it.
    const double mean = sum / (double(tex.width()) * tex.height());
    QImage out = photo.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The texture repeats by modulo, and a texel darker than the mean gives a positive d
            // that brightens the pixel. With mean 128, texel 100 and strength 0.5, d = 14, so a
            // channel of 200 becomes 214.
            const double d = strength * (mean - qGray(tex.pixel(x % tex.width(), y % tex.height())));
            // Adds 0.5 before truncating, then clamps each channel to 0…255.
            auto ch = [&](int v) { return std::clamp(int(v + d + 0.5), 0, 255); };
            row[x] = qRgb(ch(qRed(row[x])), ch(qGreen(row[x])), ch(qBlue(row[x])));
        }
    }
    return out;
}

QImage DefaultPhoto(int w, int h)
{
    QImage out(w, h, QImage::Format_RGB32);
    QPainter p(&out);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x7f, 0xa7, 0xc9));
    // Stops at 0.55 and 0.56 make an almost hard horizon between sky and ground.
    sky.setColorAt(0.55, QColor(0xe8, 0xd9, 0xb5));
    sky.setColorAt(0.56, QColor(0x6d, 0x7f, 0x4a));
    sky.setColorAt(1, QColor(0x3c, 0x4a, 0x2a));
    p.fillRect(out.rect(), sky);
    return out;
}

// The frame laid around the photo as the frame tool does: corners at their size, sides stretched.
QImage FramedPhoto(const QImage &frame, const QImage &photo)
{
    const QImage f = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Scanning outward from the centre along the middle row and column, the first pixel with alpha
    // ≥ 251 marks the frame's inner edge on that side; if none is found, that border is taken as
    // 0.
    const int cx = f.width() / 2, cy = f.height() / 2;
    auto opaque = [&](int x, int y) { return qAlpha(f.pixel(x, y)) >= 251; };
    int left = 0, right = f.width(), top = 0, bottom = f.height();
    for (int x = cx; x >= 0; --x)
        if (opaque(x, cy)) { left = x + 1; break; }
    for (int x = cx; x < f.width(); ++x)
        if (opaque(x, cy)) { right = x; break; }
    for (int y = cy; y >= 0; --y)
        if (opaque(cx, y)) { top = y + 1; break; }
    for (int y = cy; y < f.height(); ++y)
        if (opaque(cx, y)) { bottom = y; break; }
    const int margin = 0;
    // Border widths in frame pixels: if the leftward scan meets opaque at x = 119, then bl = 120.
    const int bl = left, bt = top, br = f.width() - right, bb = f.height() - bottom;
    // The output is the photo plus the four borders; margin is 0, so the photo meets the frame's
    // inner edge.
    const int W = bl + 2 * margin + photo.width() + br, H = bt + 2 * margin + photo.height() + bb;
    QImage out(W, H, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPoint(bl + margin, bt + margin), photo);
    // A nine-slice grid: xs and ys are the output edges, sx and sy the matching frame edges.
    // Corners keep their size, side pieces stretch along the photo, and the middle cell is skipped
    // so the photo shows through.
    const int xs[4] = {0, bl, W - br, W}, ys[4] = {0, bt, H - bb, H};
    const int sx[4] = {0, left, right, f.width()}, sy[4] = {0, top, bottom, f.height()};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1)
                continue;
            p.drawImage(QRect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]), f, QRect(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]));
        }
    return out;
}

QImage Scaled(const QImage &image, int maxSide)
{
    // Only shrinks: a picture within maxSide is returned unchanged, and a larger one is fitted
    // inside a maxSide square, keeping its aspect.
    if (std::max(image.width(), image.height()) <= maxSide)
        return image;
    return image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage MakeContactSheet(const PictureList &pictures)
{
    // Layout runs before any drawing because the page height depends on how many rows the items
    // wrap into.
    const int pageW = 2600, gap = 24, label = 30;
    // Row by row: items of one height, wrapped to the page width.
    struct Placed {
        size_t index;
        QRect box;
    };
    std::vector<Placed> placed;
    int x = gap, y = gap, rowH = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto &[info, image] = pictures[i];
        // Box height by kind: 300 for tiling textures and the pencil texture, 420 for frames and
        // 560 for the rest.
        const int boxH = info.name.startsWith(QLatin1String("TextureList")) || info.name == QLatin1String("PencilTexture") ? 300
                         : info.name.startsWith(QLatin1String("FrameList"))                                               ? 420
                                                                                                                          : 560;
        // Width follows the picture's aspect at that height, capped at the page's inner width; a
        // 2048 × 1536 sheet at 560 gets int(1.333·560) = 746.
        const int boxW = std::min(pageW - 2 * gap, int(double(image.width()) / image.height() * boxH));
        // Wraps when the box would pass the right margin; the new row starts below the tallest box
        // of the previous row and its label strip.
        if (x + boxW > pageW - gap) {
            x = gap;
            y += rowH + label + gap;
            rowH = 0;
        }
        placed.push_back({i, QRect(x, y, boxW, boxH)});
        x += boxW + gap;
        rowH = std::max(rowH, boxH);
    }
    // Adds the height of the last row, which the loop never closes.
    const int pageH = y + rowH + label + gap;
    QImage page(pageW, pageH, QImage::Format_RGB32);
    page.fill(kPage);
    QPainter p(&page);
    for (const Placed &item : placed)
        DrawItem(p, pictures[item.index].first, pictures[item.index].second, item.box);
    return page;
}

std::vector<std::pair<QString, QImage>> MakeCloseViews(const PictureList &pictures, const QImage &photoIn)
{
    std::vector<std::pair<QString, QImage>> views;
    // Without a photo, a drawn landscape of 1200 × 900 is used; a given photo is shrunk to at most
    // 1400 on its long side.
    const QImage photo = photoIn.isNull() ? DefaultPhoto(1200, 900) : Scaled(photoIn.convertToFormat(QImage::Format_RGB32), 1400);
    for (const auto &[info, image] : pictures) {
        // File names come from the picture name with '/' replaced by '_', so "FrameList/2" gives
        // names starting "FrameList_2".
        const QString base = QString(info.name).replace(QLatin1Char('/'), QLatin1Char('_'));
        if (IsBrushSheet(info.name) || info.name == QLatin1String("TemplateMatchingBrushes")) {
            const SheetLayout layout = LayoutOf(info);
            QImage onPaper(image.size(), QImage::Format_RGB32);
            // Luminance sheets are flattened on white, the ground they were made on; the others go
            // on paper colour.
            onPaper.fill(layout.luminance ? QColor(Qt::white) : kPaper);
            QPainter(&onPaper).drawImage(0, 0, Premultiplied(image));
            views.emplace_back(base + QStringLiteral("_full.png"), onPaper);
            views.emplace_back(base + QStringLiteral("_stamps.png"), StampTable(image, layout));
            views.emplace_back(base + QStringLiteral("_painting.png"), StampPainting(image, layout));
        } else if (info.name.startsWith(QLatin1String("TextureList")) || info.name == QLatin1String("PaperTexture") ||
                   info.name == QLatin1String("WatercolorTexture")) {
            views.emplace_back(base + QStringLiteral("_seams.png"), SeamView(image));
            views.emplace_back(base + QStringLiteral("_overlay.png"), TextureOverlay(photo, image, 0.5));
        } else if (info.name.startsWith(QLatin1String("FrameList"))) {
            const QImage framed = FramedPhoto(image, photo);
            QImage shown(framed.size(), QImage::Format_RGB32);
            shown.fill(QColor(0x8a, 0x8f, 0x96));
            QPainter(&shown).drawImage(0, 0, framed);
            views.emplace_back(base + QStringLiteral("_framed.png"), Scaled(shown, 1400));
            // At most half the frame's width and height, so the top-left and bottom-right crops
            // never overlap; also capped at 700 pixels.
            const int side = std::min({700, image.width() / 2, image.height() / 2});
            QImage corner(side, side, QImage::Format_RGB32);
            {
                QPainter p(&corner);
                Checker(p, corner.rect());
                p.drawImage(0, 0, Premultiplied(image), 0, 0, side, side);
            }
            views.emplace_back(base + QStringLiteral("_corner.png"), corner);
            QImage right(side, side, QImage::Format_RGB32);
            {
                QPainter p(&right);
                Checker(p, right.rect());
                p.drawImage(0, 0, Premultiplied(image), image.width() - side, image.height() - side, side, side);
            }
            views.emplace_back(base + QStringLiteral("_corner2.png"), right);
        } else if (info.name == QLatin1String("OldFilmTexture")) {
            // A fixed 900 × 700 window starting at (1000, 700).
            views.emplace_back(base + QStringLiteral("_crop.png"), image.copy(1000, 700, 900, 700));
        } else if (info.name == QLatin1String("PencilTexture")) {
            // scaled() without a transformation mode uses Qt's fast nearest-neighbour scaling, so
            // each texel shows as a sharp 3 × 3 block.
            views.emplace_back(base + QStringLiteral("_x3.png"), image.scaled(image.width() * 3, image.height() * 3));
            // The flat-area rule of the pencil sketch on a grey ramp: out = base + (Lum − texel).
            const QImage tex = image.convertToFormat(QImage::Format_Grayscale8);
            QImage ramp(1024, 330, QImage::Format_RGB32);
            for (int yy = 0; yy < ramp.height(); ++yy) {
                // Rows cycle through the texture but skip its first and last rows, so the texture
                // must be more than 2 rows high.
                const int row = yy % (tex.height() - 2) + 1;
                auto *out = reinterpret_cast<QRgb *>(ramp.scanLine(yy));
                for (int xx = 0; xx < ramp.width(); ++xx) {
                    // Luminance runs from 0 to 255 across the 1024 columns; column 512 gives
                    // 512·255/1023 = 127.
                    const int lum = xx * 255 / (ramp.width() - 1);
                    // The texture column used is twice the luminance, capped at the last column.
                    const int k = std::min(2 * lum, tex.width() - 1);
                    const int texel = tex.constScanLine(row)[k];
                    // The base is the luminance rounded down to tens: lum 127 with texel 100 gives
                    // 120 + 127 − 100 = 147.
                    const int v = std::clamp(lum / 10 * 10 + lum - texel, 0, 255);
                    out[xx] = qRgb(v, v, v);
                }
            }
            views.emplace_back(base + QStringLiteral("_ramp.png"), ramp);
        }
    }
    return views;
}

} // namespace gen
