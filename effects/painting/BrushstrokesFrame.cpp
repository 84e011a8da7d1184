#include "effects/painting/BrushstrokesFrame.h"

#include "effects/brushes/StrokeStamping.h"
#include "engine/Numbers.h"
#include "engine/ParallelFor.h"
#include "engine/Random.h"
#include "engine/Raster.h"
#include "engine/Resample.h"
#include "engine/SharedOps.h"
#include "engine/filters/ColourFilter.h"

#include <QPainter>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <vector>

namespace {

constexpr int kBrushCount = 38;
constexpr int kSheetColumns = 5;
constexpr int kSampleStep = 10; // ImageDifference compares every tenth column of every tenth row

struct StrokeDraw {
    float px, py;
    int brush;
    float angle; // the random part, in radians
    float scale;
};

struct Band {
    int X0 = 0, Y0 = 0, BandW = 0, BandH = 0;
    double baseAngle = 0;
    int side = 0;
};

// The brushes: white, opaque where the sheet is dark, fully so up to a luma of 0.6.
struct FrameBrushes {
    std::vector<StampBrush> brushes;
    std::vector<float> angles;
};

FrameBrushes MakeFrameBrushes(const QImage &atlas, int C, int maxThreads)
{
    ColourMatrix m;
    m.m = {0, 0, 0, 0, 1, //
           0, 0, 0, 0, 1, //
           0, 0, 0, 0, 1, //
           -0.7475f, -1.4675f, -0.285f, 0, 2.5f};
    const QImage sheet = ApplyColourFilter(atlas, ColourFilter::Matrix(m));
    FrameBrushes set;
    set.brushes.resize(kBrushCount);
    set.angles.resize(kBrushCount);
    ParallelFor(0, kBrushCount, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const int col = i % kSheetColumns, row = i / kSheetColumns;
            QImage brush(C, C, kPixelFormat);
            brush.fill(0u);
            if (!sheet.isNull())
                DrawImageRectHighQuality(brush, sheet, QRectF(col * C, row * C, C, C), QRectF(0, 0, C, C));
            set.angles[size_t(i)] = AlphaOrientation(brush);
            set.brushes[size_t(i)] = StampBrush(brush);
        }
    }, maxThreads);
    return set;
}

inline qint64 SquaredRgb(quint32 a, quint32 b)
{
    const int dr = int((a >> 16) & 255) - int((b >> 16) & 255);
    const int dg = int((a >> 8) & 255) - int((b >> 8) & 255);
    const int db = int(a & 255) - int(b & 255);
    return dr * dr + dg * dg + db * db;
}

inline int FirstMultiple(int from, int step)
{
    const int r = (-from) % step;
    return from + (r < 0 ? r + step : r);
}

// Paints one band: its trial strokes on a band-sized raster (the band's Current), faded towards the picture by the
// mask. The strokes are scored against the target only where they land, so the running difference of Current is
// always exactly what ImageDifference(Target, Current) would give.
class BandPainter {
public:
    // border: the border's width B; the picture lies at (B, B) of the border surface.
    BandPainter(const Band &band, int border, const QImage &source, QRgb borderColour, float size, const FrameBrushes &brushes)
        : m_band(band), m_border(border), m_source(source), m_borderColour(borderColour), m_size(size), m_brushes(brushes),
          m_scratch(2 * (int(std::ceil(size * 0.7072f)) + 6))
    {
    }

    // False when stopped by cancelled.
    bool paint(const StrokeDraw *draws, int count, const std::function<bool(int)> &tick)
    {
        const int BW = m_band.BandW, BH = m_band.BandH;
        const int OffX = m_band.X0 - m_border, OffY = m_band.Y0 - m_border;

        // Target: the border colour with the picture laid in.
        m_target = QImage(BW, BH, kPixelFormat);
        m_target.fill(qPremultiply(m_borderColour));
        {
            QPainter p(&m_target);
            p.drawImage(QPoint(-OffX, -OffY), m_source);
        }
        m_current = QImage(BW, BH, kPixelFormat);
        m_current.fill(0u);
        const ConstPixelView target = PeekPixels(m_target);
        const PixelView current{m_current.bits(), m_current.bytesPerLine(), BW, BH};
        const ConstPixelView picture = PeekPixels(m_source);
        const int W = picture.width, H = picture.height;

        qint64 currentD = qint64(ImageDifference(m_target, m_current));
        qint64 best = currentD;
        const int C = m_scratch.centre();
        for (int k = 0; k < count; ++k) {
            if (k % 50 == 0 && tick && !tick(k))
                return false;
            const StrokeDraw &d = draws[k];
            const int ix = RoundHalfEven(double(float(OffX) + d.px)), iy = RoundHalfEven(double(float(OffY) + d.py));
            const QRgb colour = (ix >= 0 && ix < W && iy >= 0 && iy < H) ? picture.row32(iy)[ix] : m_borderColour;
            const double angle = m_band.baseAngle + double(d.angle) - double(m_brushes.angles[size_t(d.brush)]);
            const double S = double(m_size) * double(d.scale);
            // The scratch's centre lies on the stroke's position, rounded to the pixel grid.
            const int ox = int(std::floor(double(d.px) + 0.5)) - C, oy = int(std::floor(double(d.py) + 0.5)) - C;
            const QRect clip(-ox, -oy, BW, BH);
            const QRect touched = StampStroke(m_scratch, m_brushes.brushes[size_t(d.brush)], S, angle, colour, 1.0f,
                                              StampSampling::LinearNearestMipmap, clip);
            // Nothing drawn: the candidate equals Current, which an even stroke still weighs against Best.
            const QRect area = touched.isEmpty() ? QRect() : touched.translated(ox, oy).intersected(QRect(0, 0, BW, BH));
            qint64 delta = 0;
            for (int y = FirstMultiple(area.top(), kSampleStep); y <= area.bottom(); y += kSampleStep) {
                const quint32 *t = target.row32(y), *c = current.row32(y), *s = m_scratch.row(y - oy);
                for (int x = FirstMultiple(area.left(), kSampleStep); x <= area.right(); x += kSampleStep)
                    delta += SquaredRgb(t[x], CompositeOver(s[x - ox], c[x])) - SquaredRgb(t[x], c[x]);
            }
            const qint64 D = currentD + delta;
            if (k % 2 == 0) {
                if (!(D < best))
                    continue;
                best = D;
            }
            currentD = D;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                quint32 *c = current.row32(y);
                const quint32 *s = m_scratch.row(y - oy);
                for (int x = area.left(); x <= area.right(); ++x)
                    c[x] = CompositeOver(s[x - ox], c[x]);
            }
        }
        applyMask();
        return true;
    }

    const QImage &result() const { return m_current; }

private:
    // Fully kept over the outer 70 % of the band, fading to 64 of 255 at its inner edge.
    void applyMask()
    {
        const int BW = m_band.BandW, BH = m_band.BandH;
        const bool across = m_band.side >= 2; // left and right: the gradient runs along x
        const int length = across ? BW : BH;
        std::vector<int> factor(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            const double along = (i + 0.5) / length;
            const double t = (m_band.side == 0 || m_band.side == 2) ? along : 1.0 - along;
            const double a = t <= 0.7 ? 1.0 : 1.0 + (std::min(t, 1.0) - 0.7) / 0.3 * (64.0 / 255.0 - 1.0);
            factor[size_t(i)] = int(std::lround(a * 255.0));
        }
        for (int y = 0; y < BH; ++y) {
            quint32 *row = reinterpret_cast<quint32 *>(m_current.scanLine(y));
            for (int x = 0; x < BW; ++x) {
                const int f = factor[size_t(across ? x : y)];
                if (f == 255)
                    continue;
                const quint32 p = row[x];
                quint32 out = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    out |= quint32((int((p >> shift) & 255) * f + 127) / 255) << shift;
                row[x] = out;
            }
        }
    }

    Band m_band;
    int m_border = 0;
    QImage m_source;
    QRgb m_borderColour;
    float m_size;
    const FrameBrushes &m_brushes;
    StrokeScratch m_scratch;
    QImage m_target;
    QImage m_current;
};

// White, the picture at (B, B) over it, and the flat border over both: the border colour everywhere but the
// picture's place, where only a one-pixel ring over the picture's outermost pixels keeps it. Rows in parallel.
QImage WithFlatBorder(const QImage &picture, int W, int H, int B, quint32 border, int maxThreads)
{
    const int NewW = W + 2 * B, NewH = H + 2 * B;
    QImage out(NewW, NewH, kPixelFormat);
    if (out.isNull())
        return out;
    const ConstPixelView pic = PeekPixels(picture);
    const PixelView view{out.bits(), out.bytesPerLine(), NewW, NewH};
    const quint32 outside = CompositeOver(border, 0xFFFFFFFFu);
    const int PW = std::min(W, pic.width), PH = std::min(H, pic.height);
    ParallelFor(0, NewH, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            quint32 *row = view.row32(y);
            const int py = y - B;
            if (py < 0 || py >= H) {
                std::fill(row, row + NewW, outside);
                continue;
            }
            const bool ringRow = py == 0 || py == H - 1;
            std::fill(row, row + B, outside);
            std::fill(row + B + W, row + NewW, outside);
            const quint32 *src = py < PH ? pic.row32(py) : nullptr;
            for (int px = 0; px < W; ++px) {
                const quint32 under = CompositeOver(src && px < PW ? src[px] : 0u, 0xFFFFFFFFu);
                row[B + px] = ringRow || px == 0 || px == W - 1 ? CompositeOver(border, under) : under;
            }
        }
    }, maxThreads);
    return out;
}

} // namespace

BrushstrokesFrameResult MakeBrushstrokesFrame(const QImage &LocalSourceIn, const QImage &LocalOriginalSourceIn,
                                              const QImage &AtlasSkImage, QRgb ABorderColor, int ABorderWidth,
                                              int ABrushSize, const std::function<void(int)> &progress,
                                              const std::function<bool()> &cancelled, int maxThreads)
{
    std::mutex progressLock;
    auto report = [&](int percent) {
        if (!progress)
            return;
        std::lock_guard guard(progressLock);
        progress(percent);
    };
    report(0);
    if (LocalSourceIn.isNull() || LocalOriginalSourceIn.isNull() || AtlasSkImage.isNull())
        return {};
    const QImage LocalSource = InPixelFormat(LocalSourceIn);
    const QImage LocalOriginalSource = InPixelFormat(LocalOriginalSourceIn);
    const int W = LocalSource.width(), H = LocalSource.height();
    const int B = std::max(ABorderWidth, 0);
    const qint64 NewW = qint64(W) + 2 * qint64(B), NewH = qint64(H) + 2 * qint64(B);
    if (!IsUsableRasterSize(NewW, NewH))
        return {};
    const int C = AtlasSkImage.width() == 2000 ? 250 : AtlasSkImage.width() / 5;
    if (C <= 0)
        return {};
    const float Size = std::max(float(ABrushSize), 5.0f);
    const int BandSize = RoundHalfEven(double(Size) * 1.2);
    report(5);

    const FrameBrushes brushes = MakeFrameBrushes(AtlasSkImage, C, maxThreads);
    report(10);

    const int half = BandSize / 2;
    const Band bands[4] = {
        {B, B - half - 6, W, BandSize, 0.0, 0},
        {B, B + H - half + 10, W, BandSize, 0.0, 1},
        {B - half - 6, B, BandSize, H, std::numbers::pi / 2, 2},
        {B + W - half + 10, B, BandSize, H, std::numbers::pi / 2, 3},
    };

    // The random draws in the order one thread would take them: px, py, brush, angle, scale per stroke, side by side.
    const int count = RoundHalfEven((double(W) + double(H)) * 3.5) + 1;
    std::vector<StrokeDraw> draws(size_t(count) * 4);
    {
        const SerialSection inOrder;
        LocalRandom random;
        for (int s = 0; s < 4; ++s) {
            for (int k = 0; k < count; ++k) {
                StrokeDraw &d = draws[size_t(s) * size_t(count) + size_t(k)];
                d.px = float(random.Float() * bands[s].BandW);
                d.py = float(random.Float() * bands[s].BandH);
                d.brush = random.Int(kBrushCount);
                d.angle = float(random.Float() * std::numbers::pi / 6 - std::numbers::pi / 12);
                d.scale = float(random.Float() * 0.15 + 0.85);
            }
        }
    }

    std::atomic<long long> done{0};
    std::atomic<bool> stopped{false};
    const long long total = 4LL * count;
    std::vector<std::unique_ptr<BandPainter>> painters;
    for (const Band &band : bands) {
        painters.push_back(std::make_unique<BandPainter>(band, B, LocalSource, ABorderColor, Size, brushes));
    }
    // Two threads get a long and a short band each (top and left, bottom and right).
    static constexpr int kWorkOrder[4] = {0, 2, 1, 3};
    ParallelFor(0, 4, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const int s = kWorkOrder[i];
            int reported = 0;
            // A band's strokes go in order: the longest band (the top) is the run's critical path.
            std::optional<SerialSection> criticalPath;
            if (s == 0)
                criticalPath.emplace();
            const bool finished = painters[size_t(s)]->paint(&draws[size_t(s) * size_t(count)], count, [&](int k) {
                done.fetch_add(k - reported);
                reported = k;
                if (stopped.load() || (cancelled && cancelled())) {
                    stopped.store(true);
                    return false;
                }
                report(std::min(10 + int(80 * done.load() / total), 90));
                return true;
            });
            if (!finished)
                return;
            done.fetch_add(count - reported);
        }
    }, maxThreads);
    if (stopped.load())
        return {};
    report(90);

    // The source gets the flat border, the picture the flat border and the bands over it (laid in side order, as
    // they overlap at the corners).
    BrushstrokesFrameResult result;
    result.Source = WithFlatBorder(LocalOriginalSource, W, H, B, qPremultiply(ABorderColor), maxThreads);
    result.Display = WithFlatBorder(LocalSource, W, H, B, qPremultiply(ABorderColor), maxThreads);
    if (result.Display.isNull() || result.Source.isNull())
        return {};
    {
        const SerialSection inOrder; // the bands overlap at the corners
        QPainter p(&result.Display);
        for (int s = 0; s < 4; ++s)
            p.drawImage(QPoint(bands[s].X0, bands[s].Y0), painters[size_t(s)]->result());
    }
    painters.clear();
    report(95);
    return result;
}
