#include "effects/sketch/FeltTipPen.h"

#include "effects/sketch/SketchSupport.h"
#include "engine/Graphics.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

const EffectDefinition FeltTipPenEffect{
    202, "Felt-tip pen", "Felt-tip pen",
    {{{"stroke density", 65}, {"stroke opacity", 70}, {"stroke length", 30}, {"stroke width", 5}, {"edge intensity", 40}}},
    &MarkerRenderingEffect};

using namespace sketch;

namespace {

constexpr quint32 kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kIntermediateIntervalMs = 250;

inline int Luma(quint32 p)
{
    return (30 * Red(p) + 59 * Green(p) + 11 * Blue(p)) / 100;
}

// Working storage of PaintInOrder, kept between calls.
struct OrderedPaintScratch {
    std::vector<int> lastOnTile;           // per 16 × 16 tile: the latest item so far that covers it
    std::vector<int> waitStart, waitFor;   // per item: the earlier items it must wait for, from other runs
    std::vector<int> runStart;             // first item of each run of items sharing a row
    std::vector<uint8_t> done;             // per item, set once it is painted
};

// Paints items in their order so that every pixel receives its items in that order, with the runs of items that
// share a row (rows passed in itemRows, ascending) spread over the pool. Each item is painted whole by an unclipped
// painter on the canvas, exactly as it would be alone (a painter clipped to a band of rows does not give the same
// edges). Before painting, an item waits for the items that last covered each of its tiles before it; each of
// those waited for its own, so every earlier item meeting it is done. A run is painted in order by one thread and
// runs are taken in order, so an item only ever waits for items a running thread holds (or has painted): with a
// pool thread that never starts, the calling thread takes every run. setup(painter) prepares each painter;
// paint(painter, k) paints item k.
template <typename Setup, typename Paint>
void PaintInOrder(const PixelView &canvas, const std::vector<QRect> &boxes, const std::vector<int> &itemRows,
                  OrderedPaintScratch &scratch, Setup setup, Paint paint)
{
    constexpr int kTile = 16;
    const int W = canvas.width, H = canvas.height;
    const int items = int(boxes.size());
    if (items == 0 || !canvas || W <= 0 || H <= 0)
        return;
    auto onCanvas = [&](const QRect &b) { return b.right() >= 0 && b.bottom() >= 0 && b.left() < W && b.top() < H; };
    auto paintAll = [&] {
        QImage image(canvas.pixels, W, H, canvas.rowBytes, kPixelFormat);
        QPainter painter(&image);
        setup(painter);
        for (int k = 0; k < items; ++k)
            if (onCanvas(boxes[size_t(k)]))
                paint(painter, k);
    };
    // Few items, or few rows to share: handing them out costs more than it saves.
    constexpr int kMinItems = 64;
    auto &runStart = scratch.runStart;
    runStart.clear();
    for (int k = 0; k < items; ++k)
        if (k == 0 || itemRows[size_t(k)] != itemRows[size_t(k) - 1])
            runStart.push_back(k);
    const int runs = int(runStart.size());
    const int threads = std::min(DefaultThreadCount(), runs);
    if (threads < 2 || items < kMinItems) {
        paintAll();
        return;
    }
    runStart.push_back(items);

    const int tilesX = (W + kTile - 1) / kTile, tilesY = (H + kTile - 1) / kTile;
    scratch.lastOnTile.assign(size_t(tilesX) * size_t(tilesY), -1);
    scratch.waitStart.assign(size_t(items) + 1, 0);
    scratch.waitFor.clear();
    for (int r = 0; r < runs; ++r)
        for (int k = runStart[size_t(r)]; k < runStart[size_t(r) + 1]; ++k) {
            scratch.waitStart[size_t(k)] = int(scratch.waitFor.size());
            const QRect &b = boxes[size_t(k)];
            if (!onCanvas(b))
                continue;
            const int tx0 = std::max(b.left(), 0) / kTile, tx1 = std::min(b.right(), W - 1) / kTile;
            const int ty0 = std::max(b.top(), 0) / kTile, ty1 = std::min(b.bottom(), H - 1) / kTile;
            const size_t mine = scratch.waitFor.size();
            for (int ty = ty0; ty <= ty1; ++ty)
                for (int tx = tx0; tx <= tx1; ++tx) {
                    int &last = scratch.lastOnTile[size_t(ty) * size_t(tilesX) + size_t(tx)];
                    // Items of the same run are painted before this one by the same thread anyway.
                    if (last >= runStart[size_t(r)] || last < 0 ||
                        std::find(scratch.waitFor.begin() + ptrdiff_t(mine), scratch.waitFor.end(), last) != scratch.waitFor.end()) {
                        last = k;
                        continue;
                    }
                    scratch.waitFor.push_back(last);
                    last = k;
                }
        }
    scratch.waitStart[size_t(items)] = int(scratch.waitFor.size());
    scratch.done.assign(size_t(items), 0);

    std::atomic<int> nextRun{0};
    std::atomic<bool> abandoned{false}; // a thread failed: the others stop waiting for its items
    ParallelFor(0, threads, [&](int, int) {
        QImage image(canvas.pixels, W, H, canvas.rowBytes, kPixelFormat);
        QPainter painter(&image);
        setup(painter);
        try {
            for (int r = nextRun.fetch_add(1); r < runs; r = nextRun.fetch_add(1))
                for (int k = runStart[size_t(r)]; k < runStart[size_t(r) + 1]; ++k) {
                    for (int i = scratch.waitStart[size_t(k)]; i < scratch.waitStart[size_t(k) + 1]; ++i) {
                        const std::atomic_ref<uint8_t> earlier(scratch.done[size_t(scratch.waitFor[size_t(i)])]);
                        for (int spins = 0; !earlier.load(std::memory_order_acquire); ++spins) {
                            if (abandoned.load(std::memory_order_relaxed))
                                return;
                            if (spins > 64)
                                std::this_thread::yield();
                        }
                    }
                    if (onCanvas(boxes[size_t(k)]))
                        paint(painter, k);
                    std::atomic_ref<uint8_t>(scratch.done[size_t(k)]).store(1, std::memory_order_release);
                }
        } catch (...) {
            abandoned.store(true);
            throw;
        }
    }, threads);
}

} // namespace

QRgb BoostMarkerColor(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    if (mx - mn < 35)
        return c;
    const int f = std::min(40, 2 * (mx - mn - 35));
    auto boost = [&](int v) {
        if (v == mx)
            return std::min(255, v + f);
        if (v == mn)
            return std::max(0, v - f / 2);
        return v;
    };
    return qRgba(boost(r), boost(g), boost(b), qAlpha(c));
}

int MarkerGridSpacing(int P1)
{
    return std::max(1, RoundHalfEven((20.0 - 0.19 * double(std::clamp(P1, 0, 100))) / 1.5));
}

void MarkerRenderingEffect(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    if (Source.isNull())
        return;
    const int S = MarkerGridSpacing(P1);
    const float opacity = float(double(std::clamp(P2, 0, 100)) / 100.0);
    const int L0 = std::max(std::min(P3, 100000), 2);
    const float W0 = std::clamp(float(P4) / 4.0f, 1.0f, 25.0f);
    P5 = std::clamp(P5, 0, 100);
    const int Thr = std::max(100 - P5, 5);
    const int C = std::max(1, RoundHalfEven(double(P5) / 20.0));

    const QImage raster = WorkingRaster(Source);
    const ConstPixelView src = PeekPixels(raster);
    if (!src || src.width < 1 || src.height < 1)
        return;
    const int W = src.width, H = src.height;
    const size_t count = size_t(W) * size_t(H);

    // A cancel request, or (in a preview) a newer preview, ends the passes at their next row.
    auto stop = [Preview] { return Cancel.load(std::memory_order_relaxed) || (Preview && IsEffectCancelled()); };
    // The progress services may show the destination before the paper is laid: never show undefined pixels.
    Dest.clear(Preview ? kOpaqueWhite : 0u);

    int total = (H - 2) / 10 + (H - 1) / S + 1;
    if (P5 > 2)
        total += (H - 3) / 20;
    total = std::max(total, 1);
    int counter = 0;
    EffectHost *host = CurrentEffectHost();
    auto displayPending = std::make_shared<std::atomic<bool>>(false);
    auto UpdateProgress = [&] {
        ++counter;
        const int percent = std::min(100, RoundHalfEven(double(counter) / double(total) * 100.0));
        if (Preview) {
            SafeUpdatePreview(&Dest, percent);
            return;
        }
        SafeUpdateProgress(percent);
        const uint32_t now = EffectTickNow();
        // At most one picture waits for the user-interface thread at a time.
        if (uint32_t(now - LastUiUpdateTick.load(std::memory_order_relaxed)) > kIntermediateIntervalMs && host &&
            !displayPending->exchange(true)) {
            LastUiUpdateTick.store(now, std::memory_order_relaxed);
            const QImage TempImg = MakeRasterCopy(Dest.image());
            host->postToUiThread([TempImg, displayPending] {
                if (!Cancel.load())
                    ShowPreviewImage(TempImg, -1);
                displayPending->store(false);
            });
        }
    };

    // Edge field: Sobel on the luma. Bands of rows go over the pool; the cancel test and the progress reports of
    // the band's rows come first, on this thread, in row order.
    std::vector<uint8_t> luma(count);
    ParallelFor(0, H, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const quint32 *row = src.row32(y);
            uint8_t *out = luma.data() + size_t(y) * W;
            for (int x = 0; x < W; ++x)
                out[x] = uint8_t(Luma(row[x]));
        }
    });
    std::vector<int32_t> magnitude(count, 0);
    std::vector<float> angle(count, 0.0f);
    auto BuildEdgeField = [&] {
        constexpr int kBand = 40;
        for (int y0 = 1; y0 <= H - 2; y0 += kBand) {
            const int y1 = std::min(H - 1, y0 + kBand);
            for (int y = y0; y < y1; ++y) {
                if (stop())
                    return;
                if (y % 10 == 0)
                    UpdateProgress();
            }
            ParallelFor(y0, y1, [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    const uint8_t *up = luma.data() + size_t(y - 1) * W, *mid = luma.data() + size_t(y) * W,
                                  *down = luma.data() + size_t(y + 1) * W;
                    for (int x = 1; x <= W - 2; ++x) {
                        const int gx = up[x - 1] + 2 * mid[x - 1] + down[x - 1] - up[x + 1] - 2 * mid[x + 1] - down[x + 1];
                        const int gy = up[x - 1] + 2 * up[x] + up[x + 1] - down[x - 1] - 2 * down[x] - down[x + 1];
                        const size_t i = size_t(y) * W + x;
                        magnitude[i] = std::abs(gx) + std::abs(gy);
                        angle[i] = (gx == 0 && gy == 0) ? 0.0f : std::atan2(float(gy), float(gx)) + 1.5707f;
                    }
                }
            });
        }
    };
    BuildEdgeField();
    if (Cancel.load())
        return;

    OrderedPaintScratch paintScratch; // PaintInOrder's working storage
    auto DrawMarkerPass = [&] {
        // Paper: white in a preview; in a full run white with "Erase background", else the current picture.
        bool DoClear = false;
        if (Preview) {
            Dest.clear(kOpaqueWhite);
            DoClear = true;
        } else {
            QImage base;
            RunOnUiThread([&] {
                if (!host)
                    return;
                DoClear = host->eraseBackground();
                if (!DoClear && !host->documentImage().isNull()) {
                    base = host->manualBrushBaseImage();
                    if (base.isNull())
                        base = host->documentImage();
                }
            });
            if (DoClear)
                Dest.clear(kOpaqueWhite);
            else if (!base.isNull())
                Dest.clearAndDraw(base);
        }

        // The strokes of a run of grid rows are worked out in order (their draws and shapes), then painted in
        // order with their rows spread over the pool (PaintInOrder).
        const int strokeAlpha = RoundHalfEven(double(opacity) * 255.0);
        const int hatchLimit = std::max(50, Thr);
        struct Stroke {
            QRgb colour;
            double ca, sa, cx, cy;
            float F, B, Wd;
        };
        std::vector<Stroke> strokes;
        std::vector<QRect> boxes; // every pixel a stroke can touch
        std::vector<int> strokeRows;
        auto paintStrokes = [&] {
            // Taken again each time: the progress services may have shared the picture since.
            PixelView canvas = Dest.peekPixels();
            canvas.width = W, canvas.height = H;
            PaintInOrder(
                canvas, boxes, strokeRows, paintScratch,
                [](QPainter &painter) {
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
                    painter.setPen(Qt::NoPen);
                },
                [&](QPainter &painter, int k) {
                    const Stroke &st = strokes[size_t(k)];
                    painter.setBrush(QColor::fromRgba(st.colour));
                    painter.setTransform(QTransform(st.ca, st.sa, -st.sa, st.ca, st.cx, st.cy));
                    const QPointF corners[4] = {{double(-st.B), -st.Wd / 2.0}, {double(st.F), -st.Wd / 2.0},
                                                {double(st.F), st.Wd / 2.0}, {double(-st.B), st.Wd / 2.0}};
                    painter.drawConvexPolygon(corners, 4);
                });
            strokes.clear();
            boxes.clear();
            strokeRows.clear();
        };
        constexpr int kRowsPerBatch = 96;
        for (int y = 0; y < H; ++y) {
            if (stop())
                return;
            if (y % kRowsPerBatch == 0)
                paintStrokes();
            if (y % S != 0)
                continue;
            UpdateProgress();
            const quint32 *row = src.row32(y);
            for (int x = 0; x < W; x += S) {
                const quint32 c = row[x];
                const int Yc = Luma(c);
                if (Yc > 250)
                    continue;
                if (RandomFloat() > 1.0 - double(Yc) / 400.0)
                    continue;
                const QRgb boosted = BoostMarkerColor(c);
                const int Rs = std::min(255, qRed(boosted) + 20), Gs = std::min(255, qGreen(boosted) + 20),
                          Bs = std::min(255, qBlue(boosted) + 20);
                const size_t i = size_t(y) * W + x;
                const bool edge = magnitude[i] > 40;
                const double a = edge ? double(angle[i]) : ((RandomFloat() - 0.5) * 40.0 - 45.0) * 0.017453292519943295;
                const float Ls = std::max(4.0f, float(double(L0) * (RandomFloat() * 1.2 + 0.8)));
                const int n = RoundHalfEven(double(Ls) * 0.5);
                const double ca = std::cos(a), sa = std::sin(a);
                auto reach = [&](int sign) {
                    int steps = 0;
                    for (int k = 1; k <= n; ++k) {
                        const int px = x + sign * RoundHalfEven(double(k) * ca);
                        const int py = y + sign * RoundHalfEven(double(k) * sa);
                        if (px < 0 || py < 0 || px >= W || py >= H)
                            break;
                        const size_t p = size_t(py) * W + px;
                        if (!edge && magnitude[p] > hatchLimit)
                            break;
                        if (double(k) > 0.2 * double(Ls)) {
                            const quint32 s = src.row32(py)[px];
                            if (std::abs(Rs - Red(s)) + std::abs(Gs - Green(s)) + std::abs(Bs - Blue(s)) > 90)
                                break;
                        }
                        ++steps;
                    }
                    return steps;
                };
                int F = reach(1), B = reach(-1);
                if (F + B < 2)
                    F = B = 2;
                const float Wd = std::max(1.5f, W0 * float(RandomFloat() * 0.4 + 0.8));
                const double jx = (RandomFloat() - 0.5) * S * 0.5;
                const double jy = (RandomFloat() - 0.5) * S * 0.5;
                // The rotated rectangle lies within its half-diagonal of the centre; two pixels of margin for the
                // anti-aliased edge.
                const double cx = x + jx, cy = y + jy;
                const double extent = std::hypot(double(std::max(F, B)), double(Wd) / 2.0) + 2.0;
                const int left = int(std::floor(cx - extent)), top = int(std::floor(cy - extent));
                strokes.push_back({qRgba(Rs, Gs, Bs, strokeAlpha), ca, sa, cx, cy, float(F), float(B), Wd});
                boxes.push_back(QRect(QPoint(left, top), QPoint(int(std::ceil(cx + extent)), int(std::ceil(cy + extent)))));
                strokeRows.push_back(y);
            }
        }
        paintStrokes();
    };
    DrawMarkerPass();
    if (Preview) {
        LastUiUpdateTick.store(0, std::memory_order_relaxed);
        SafeUpdatePreview(&Dest, 101);
    }

    // The contour lines of a run of rows are worked out in order (their draws and shapes), then painted in order
    // with their rows spread over the pool (PaintInOrder): a quadratic curve from (x1, y1) to (x2, y2), bent by a random amount.
    struct Curve {
        QRgb colour;
        float width;
        QPointF from, control, to;
    };
    std::vector<Curve> curves;
    std::vector<QRect> curveBoxes;
    std::vector<int> curveRows;
    auto AddCurvedStroke = [&](int row, QRgb colour, float width, float x1, float y1, float x2, float y2) {
        curveRows.push_back(row);
        const float b = float((RandomFloat() - 0.5) * 3.0);
        const QPointF control((x1 + x2) / 2.0f - b * (y2 - y1) * 0.1f, (y1 + y2) / 2.0f + b * (x2 - x1) * 0.1f);
        curves.push_back({colour, width, QPointF(x1, y1), control, QPointF(x2, y2)});
        // The curve stays inside the triangle of its ends and control point; half the pen and the anti-aliased
        // edge around it.
        const double margin = double(width) / 2.0 + 2.0;
        const double left = std::min({double(x1), double(x2), control.x()}) - margin,
                     right = std::max({double(x1), double(x2), control.x()}) + margin,
                     top = std::min({double(y1), double(y2), control.y()}) - margin,
                     bottom = std::max({double(y1), double(y2), control.y()}) + margin;
        curveBoxes.push_back(QRect(QPoint(int(std::floor(left)), int(std::floor(top))),
                                   QPoint(int(std::ceil(right)), int(std::ceil(bottom)))));
    };
    auto paintCurves = [&] {
        PixelView canvas = Dest.peekPixels();
        canvas.width = W, canvas.height = H;
        PaintInOrder(
            canvas, curveBoxes, curveRows, paintScratch,
            [](QPainter &painter) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setCompositionMode(QPainter::CompositionMode_Multiply);
                painter.setBrush(Qt::NoBrush);
                QPen pen;
                pen.setCapStyle(Qt::RoundCap);
                painter.setPen(pen);
            },
            [&](QPainter &painter, int k) {
                const Curve &c = curves[size_t(k)];
                // The lines of one edge pixel share their pen: set only on a change.
                const QColor colour = QColor::fromRgba(c.colour);
                if (painter.pen().color() != colour || painter.pen().widthF() != qreal(c.width)) {
                    QPen pen = painter.pen();
                    pen.setColor(colour);
                    pen.setWidthF(c.width);
                    painter.setPen(pen);
                }
                QPainterPath path(c.from);
                path.quadTo(c.control, c.to);
                painter.drawPath(path);
            });
        curves.clear();
        curveBoxes.clear();
        curveRows.clear();
    };
    auto DrawEdgeContours = [&] {
        const int alphaBase = RoundHalfEven(double(P5) * 0.45);
        constexpr int kRowsPerBatch = 96;
        for (int y = 2; y <= H - 3; y += 2) {
            if (stop())
                return;
            if (y % kRowsPerBatch == 0)
                paintCurves();
            if (y % 20 == 0)
                UpdateProgress();
            const quint32 *row = src.row32(y);
            for (int x = 2; x <= W - 3; x += 2) {
                const size_t i = size_t(y) * W + x;
                const int m = magnitude[i];
                if (m <= Thr)
                    continue;
                const float s = std::min(1.0f, float(m - Thr) / 250.0f);
                const int g = std::clamp(RoundHalfEven(double(Luma(row[x])) * 0.4) + RandomInt(40) - 20, 10, 110);
                const int alpha = std::clamp(RoundHalfEven(s * 8.0f) + alphaBase + 2, 3, 100);
                const int n = RoundHalfEven(float(C) * s) + 1;
                const float a = angle[i];
                const float len = std::max(3.0f, (s * 0.7f + 0.3f) * 15.0f);
                const double ca = std::cos(double(a)), sa = std::sin(double(a));
                const int px = x + RoundHalfEven(ca * len * 0.5), py = y + RoundHalfEven(sa * len * 0.5);
                if (px < 2 || px > W - 3 || py < 2 || py > H - 3)
                    continue;
                double d = std::fabs(double(a) - double(angle[size_t(py) * W + px]));
                if (d > M_PI)
                    d = 2.0 * M_PI - d;
                if (d > 0.8)
                    continue;
                const QRgb colour = qRgba(g, g, g, alpha);
                const float width = s * 0.5f + 0.5f;
                for (int k = 0; k < n; ++k) {
                    const float jx = float((RandomFloat() - 0.5) * 1.5);
                    const float jy = float((RandomFloat() - 0.5) * 1.5);
                    const float l = float(len * (RandomFloat() * 0.3 + 0.7));
                    const float da = float((RandomFloat() - 0.5) * 0.2);
                    const float hx = std::cos(a + da) * l * 0.5f, hy = std::sin(a + da) * l * 0.5f;
                    AddCurvedStroke(y, colour, width, float(x) - hx + jx, float(y) - hy + jy, float(x) + hx + jx, float(y) + hy + jy);
                }
            }
        }
        paintCurves();
    };
    if (!Cancel.load() && P5 > 2) {
        DrawEdgeContours();
        if (Preview) {
            LastUiUpdateTick.store(0, std::memory_order_relaxed);
            SafeUpdatePreview(&Dest, 101);
        }
    }

    // Transparent source areas end transparent: the drawing keeps its colour scaled by the source's alpha.
    if (!Cancel.load()) {
        QPainter painter(&Dest.image());
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, raster);
    }
    if (!Preview)
        RunOnUiThread([] { UpdateProgressBar(101); });
}
