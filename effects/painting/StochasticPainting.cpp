#include "effects/painting/StochasticPainting.h"

#include "effects/brushes/BrushLibrary.h"
#include "effects/brushes/StrokeStamping.h"
#include "effects/painting/PaintingMaps.h"
#include "engine/Graphics.h"
#include "engine/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const EffectDefinition StochasticPaintingEffect{
    305, "Stochastic painting", "Stochastic Painting",
    {{{"min brush size", 10}, {"max brush size", 50}, {"iterations", 20}, {"precision", 50}, {"opacity", 90}}},
    &StochasticPainting};

namespace {

constexpr int kBrushSide = LuminanceBrushSet::kSide; // 250
constexpr int kBrushCount = LuminanceBrushSet::kCount; // 38
constexpr uint32_t kFullRunIntervalMs = 200;
constexpr uint32_t kPreviewIntervalMs = 100;

inline int Alpha(quint32 p) { return int(p >> 24); }

// The mark's colour at opacity K (0 … 255) over the canvas pixel, as the prediction sees it.
inline quint32 Predicted(quint32 colour, quint32 dst, int K)
{
    if (K <= 0)
        return dst;
    if (K >= 255)
        return colour | 0xFF000000u;
    quint32 out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = int((colour >> shift) & 255), d = int((dst >> shift) & 255);
        out |= quint32((c * K + d * (255 - K)) / 255) << shift;
    }
    return out;
}

// Round to nearest, halves to even, as RoundHalfEven: the processor's conversion in its default rounding mode,
// inline where nearbyint is a library call. For the brush coordinates, which stay far inside the int range.
inline int RoundCoordinate(double value)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    return RoundHalfEven(value);
#endif
}

// Narrows [lo, hi] to the offsets d for which base + d × slope can round into 0 … kBrushSide − 1, with a margin:
// offsets outside cannot sample the brush, those inside are still tested one by one. inverse is 1 / slope (or 0
// for a slope of almost 0); the margin covers its rounding.
inline void NarrowToBrush(double base, double slope, double inverse, int &lo, int &hi)
{
    constexpr double kMin = -1.0, kMax = kBrushSide + 0.5;
    if (std::abs(slope) < 1e-9) {
        if (base < kMin || base > kMax)
            hi = lo - 1;
        return;
    }
    double a = (kMin - base) * inverse, b = (kMax - base) * inverse;
    if (a > b)
        std::swap(a, b);
    lo = std::max(lo, int(std::floor(std::clamp(a, -1e6, 1e6))) - 1);
    hi = std::min(hi, int(std::ceil(std::clamp(b, -1e6, 1e6))) + 1);
}

inline void Pause()
{
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Accepted marks are laid by a second thread while the prediction goes on with the next candidates; the
// prediction's thread lays marks too whenever it would otherwise wait. A candidate reads the canvas only inside
// its box, so it first has every queued mark that can reach into that box laid: each prediction still sees exactly
// the canvas the marks before it left. Marks are taken for laying strictly in queue order, and a mark is laid
// only once every earlier mark it meets is done, so every pixel receives its marks in order.
class MarkLayer {
public:
    struct Mark {
        int X, Y, I;
        float Size;
        double Rot;
        quint32 Colour;
        int x0, y0, x1, y1; // every canvas pixel the mark can write
    };

    MarkLayer(const std::vector<StampBrush> &brushes, int stampSide, float opacity, const PixelView &canvas, bool threaded)
        : m_brushes(brushes), m_stampSide(stampSide), m_opacity(opacity), m_canvas(canvas)
    {
        if (threaded)
            m_thread = std::thread([this] { run(); });
    }
    ~MarkLayer()
    {
        if (!m_thread.joinable())
            return;
        m_stop.store(true);
        wake();
        m_thread.join();
    }
    MarkLayer(const MarkLayer &) = delete;
    MarkLayer &operator=(const MarkLayer &) = delete;

    // The canvas the marks go to; only once every queued mark is laid (drain).
    void setCanvas(const PixelView &canvas) { m_canvas = canvas; }

    void add(const Mark &mark)
    {
        if (!m_thread.joinable()) {
            lay(mark);
            return;
        }
        const int64_t head = m_head.load(std::memory_order_relaxed);
        // A free slot: the oldest is reused once it is done.
        while (head - advanceTail() >= kSlots)
            layOrWait(m_tail.load(std::memory_order_relaxed));
        Slot &slot = m_ring[size_t(head & (kSlots - 1))];
        slot.mark = mark;
        slot.x0.store(mark.x0, std::memory_order_relaxed), slot.y0.store(mark.y0, std::memory_order_relaxed);
        slot.x1.store(mark.x1, std::memory_order_relaxed), slot.y1.store(mark.y1, std::memory_order_relaxed);
        slot.done.store(false, std::memory_order_relaxed);
        m_head.store(head + 1, std::memory_order_seq_cst);
        wake(); // a system call only when the layer has gone to sleep
        // With the layer behind, this thread lays the oldest waiting mark itself.
        if (head + 1 - m_claim.load(std::memory_order_relaxed) >= kHelpBacklog)
            layOrWait(m_claim.load(std::memory_order_relaxed));
    }

    // Returns once no queued mark can write inside [x0, x1] × [y0, y1].
    void waitClear(int x0, int y0, int x1, int y1)
    {
        if (!m_thread.joinable())
            return;
        const int64_t head = m_head.load(std::memory_order_relaxed);
        for (int64_t k = advanceTail(); k < head; ++k) {
            const Slot &slot = m_ring[size_t(k & (kSlots - 1))];
            if (!slot.done.load(std::memory_order_acquire) && meets(slot.mark, x0, y0, x1, y1))
                while (!slot.done.load(std::memory_order_acquire))
                    layOrWait(k);
        }
        checkFailure();
    }

    // Returns once every queued mark is laid.
    void drain()
    {
        if (!m_thread.joinable())
            return;
        const int64_t head = m_head.load(std::memory_order_relaxed);
        while (advanceTail() < head)
            layOrWait(m_tail.load(std::memory_order_relaxed));
        checkFailure();
    }

private:
    static constexpr int64_t kSlots = 64; // a power of two
    static constexpr int64_t kHelpBacklog = 3;
    // Spins before sleeping: the layer waits longer, as marks come every few microseconds while the run lasts.
    static constexpr int kSpins = 200, kLayerSpins = 400;

    struct Slot {
        Mark mark;
        // The mark's box again, readable while the slot may be taken for a later mark.
        std::atomic<int> x0{0}, y0{0}, x1{0}, y1{0};
        std::atomic<bool> done{true};
    };

    static bool meets(const Mark &m, int x0, int y0, int x1, int y1)
    {
        return m.x0 <= x1 && x0 <= m.x1 && m.y0 <= y1 && y0 <= m.y1;
    }

    void lay(const Mark &m) const
    {
        LayStroke(m_canvas, m_stampSide, QPoint(m.X, m.Y), m_brushes[size_t(m.I)], double(m.Size), m.Rot, m.Colour,
                  m_opacity, StampSampling::LinearNearestMipmap);
    }

    // Marks below the tail are all done (the prediction's thread alone moves it).
    int64_t advanceTail()
    {
        int64_t tail = m_tail.load(std::memory_order_relaxed);
        const int64_t head = m_head.load(std::memory_order_relaxed);
        while (tail < head && m_ring[size_t(tail & (kSlots - 1))].done.load(std::memory_order_acquire))
            ++tail;
        m_tail.store(tail, std::memory_order_release);
        return tail;
    }

    // The mark a thread is laying (or about to take): its index (−1 for none) and box, published before the take.
    struct InFlight {
        std::atomic<int64_t> index{-1};
        std::atomic<int> x0{0}, y0{0}, x1{0}, y1{0};
    };

    // Takes the next mark in queue order, if any, and lays it; the other thread lays at most one earlier mark at a
    // time, which is waited for if it meets this one. Every earlier mark is done or being laid by the other.
    bool layNext(InFlight &self, const InFlight &other)
    {
        int64_t k = m_claim.load(std::memory_order_seq_cst);
        for (;;) {
            if (k >= m_head.load(std::memory_order_acquire)) {
                self.index.store(-1, std::memory_order_seq_cst);
                return false;
            }
            // Read before the take, while another thread may take the mark and the slot be filled again: then
            // the take fails and these values are not used.
            const Slot &next = m_ring[size_t(k & (kSlots - 1))];
            self.x0.store(next.x0.load(std::memory_order_relaxed), std::memory_order_relaxed);
            self.y0.store(next.y0.load(std::memory_order_relaxed), std::memory_order_relaxed);
            self.x1.store(next.x1.load(std::memory_order_relaxed), std::memory_order_relaxed);
            self.y1.store(next.y1.load(std::memory_order_relaxed), std::memory_order_relaxed);
            self.index.store(k, std::memory_order_seq_cst);
            if (m_claim.compare_exchange_weak(k, k + 1, std::memory_order_seq_cst))
                break;
        }
        Slot &slot = m_ring[size_t(k & (kSlots - 1))];
        const int64_t j = other.index.load(std::memory_order_seq_cst);
        if (j >= 0 && j < k) {
            const Slot &earlier = m_ring[size_t(j & (kSlots - 1))];
            const bool meeting = other.x0.load(std::memory_order_relaxed) <= slot.mark.x1 &&
                                 slot.mark.x0 <= other.x1.load(std::memory_order_relaxed) &&
                                 other.y0.load(std::memory_order_relaxed) <= slot.mark.y1 &&
                                 slot.mark.y0 <= other.y1.load(std::memory_order_relaxed);
            // Once the other has moved on from j, j is done.
            if (meeting)
                waitFor([&] { return other.index.load() != j || earlier.done.load() || m_failed.load(); });
        }
        lay(slot.mark);
        slot.done.store(true, std::memory_order_seq_cst);
        self.index.store(-1, std::memory_order_seq_cst);
        wake();
        return true;
    }

    // Mark `index` done: laid here if it is still waiting (with every mark before it), else waited for.
    void layOrWait(int64_t index)
    {
        checkFailure();
        if (m_claim.load(std::memory_order_relaxed) <= index && layNext(m_mainFlight, m_layerFlight))
            return;
        const Slot &slot = m_ring[size_t(index & (kSlots - 1))];
        waitFor([&] { return slot.done.load() || m_failed.load(); });
        checkFailure();
    }

    void checkFailure() const
    {
        if (m_failed.load(std::memory_order_acquire))
            std::rethrow_exception(m_error);
    }

    void wake()
    {
        if (m_sleeping.load(std::memory_order_seq_cst)) {
            { const std::lock_guard<std::mutex> guard(m_lock); }
            m_wake.notify_all();
        }
    }

    // Waits, spinning briefly and then asleep, until ready() holds; the other side calls wake() after a change.
    template <typename Ready>
    void waitFor(Ready ready, int spins = kSpins)
    {
        for (int i = 0; i < spins; ++i) {
            if (ready())
                return;
            Pause();
        }
        m_sleeping.fetch_add(1, std::memory_order_seq_cst);
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, ready);
        }
        m_sleeping.fetch_sub(1, std::memory_order_seq_cst);
    }

    void run()
    {
        try {
            for (;;) {
                waitFor([&] { return m_stop.load() || m_claim.load() < m_head.load(); }, kLayerSpins);
                if (m_stop.load())
                    return;
                while (!m_stop.load(std::memory_order_relaxed) && layNext(m_layerFlight, m_mainFlight)) {
                }
            }
        } catch (...) {
            m_error = std::current_exception();
            m_failed.store(true, std::memory_order_seq_cst); // nobody waits for a layer that has failed
            wake();
        }
    }

    const std::vector<StampBrush> &m_brushes;
    const int m_stampSide;
    const float m_opacity;
    PixelView m_canvas;
    Slot m_ring[kSlots];
    InFlight m_mainFlight, m_layerFlight;
    std::atomic<int64_t> m_head{0}, m_claim{0}, m_tail{0};
    std::atomic<bool> m_stop{false}, m_failed{false};
    std::atomic<int> m_sleeping{0};
    std::exception_ptr m_error;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace

StochasticSettings StochasticSettingsFor(int W, int H, int P1, int P2, int P3, int P4, int P5)
{
    StochasticSettings s;
    // Slider values far outside 0 … 100 are held to a range whose products stay finite.
    P1 = std::clamp(P1, -1000000, 1000000);
    P2 = std::clamp(P2, -1000000, 1000000);
    P3 = std::clamp(P3, -1000000, 1000000);
    s.MinSize = std::clamp(2 * P1, 5, 250);
    s.MaxSize = std::clamp(2 * P2, 10, 250);
    if (s.MinSize > s.MaxSize)
        std::swap(s.MinSize, s.MaxSize);
    s.Precision = std::clamp(P4, 1, 100);
    s.Alpha = std::clamp(RoundHalfEven(double(std::clamp(P5, -1000, 1000)) * 2.55), 20, 255);
    s.Density = double(P3) / 100.0 * 150.0 + 5.0;
    if (s.Precision > 80)
        s.Density *= 0.75;
    const double total = double((int64_t(W) * int64_t(H)) / 400) * s.Density;
    s.Total = std::llround(std::nearbyint(std::clamp(total, -1.0, 4.0e9)));
    s.SampleStep = std::max(10 - s.Precision / 10, 1);
    if (P3 > 60)
        s.SampleStep = std::max(s.SampleStep, 2);
    if (P3 > 85)
        s.SampleStep = std::max(s.SampleStep, 3);
    s.Trials = s.Precision / 10 + 1;
    if (P3 > 50)
        s.Trials = std::min(s.Trials, 5);
    if (P3 > 80)
        s.Trials = std::min(s.Trials, 2);
    return s;
}

namespace {
// On a small picture most candidates meet a mark still queued and would only wait for the layer thread.
std::atomic<int64_t> g_layerThreadPixels{1'000'000};
} // namespace

void SetStochasticLayerThreadPixels(int64_t pixels)
{
    g_layerThreadPixels.store(pixels);
}

int64_t StochasticLayerThreadPixels()
{
    return g_layerThreadPixels.load();
}

void StochasticPainting(const QImage &Source, Surface &Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    if (Source.isNull())
        return;
    CheckCancellation();

    // The source as a raster of its own.
    const QImage Src = MakeRasterCopy(Source);
    const ConstPixelView src = PeekPixels(Src);
    if (!src)
        return;
    const int W = src.width, H = src.height;
    if (Dest.width() < W || Dest.height() < H)
        return;
    const StochasticSettings set = StochasticSettingsFor(W, H, P1, P2, P3, P4, P5);
    const int MinSize = set.MinSize, MaxSize = set.MaxSize, Alpha255 = set.Alpha, SampleStep = set.SampleStep;
    const int64_t Total = set.Total;

    bool HasTransparency = false;
    for (int y = 0; y < H && !HasTransparency; ++y) {
        const quint32 *row = src.row32(y);
        for (int x = 0; x < W; ++x)
            if (Alpha(row[x]) != 255) {
                HasTransparency = true;
                break;
            }
    }

    StartCanvas(Dest, Preview, CanvasVariant::B, HasTransparency);
    PixelView dst = Dest.peekPixels();
    if (!dst)
        return;

    // The edge map, on the red byte of a reduced copy; angles already turned along the edge.
    CheckCancellation();
    const int GradW = std::min(W, 256);
    // At least one row, so that very wide pictures still have a map to look up.
    const int GradH = std::max(RoundHalfEven(double(H) * double(GradW) / double(W)), 1);
    std::vector<TGradientInfo> Gradient(size_t(GradW) * size_t(GradH));
    {
        const QImage small = DrawReducedLinearNearestMipmap(Src, GradW, GradH);
        const ConstPixelView g = PeekPixels(small);
        auto r = [&](int x, int y) { return int((g.row32(y)[x] >> 16) & 255); };
        for (int y = 1; y <= GradH - 2; ++y)
            for (int x = 1; x <= GradW - 2; ++x) {
                const int gx = 2 * r(x + 1, y) + r(x + 1, y - 1) + r(x + 1, y + 1) - 2 * r(x - 1, y) - r(x - 1, y - 1) - r(x - 1, y + 1);
                const int gy = 2 * r(x, y + 1) + r(x - 1, y + 1) + r(x + 1, y + 1) - 2 * r(x, y - 1) - r(x - 1, y - 1) - r(x + 1, y - 1);
                TGradientInfo &cell = Gradient[size_t(y) * size_t(GradW) + size_t(x)];
                cell.Magnitude = uint8_t(std::min(std::abs(gx) + std::abs(gy), 255));
                cell.Angle = float(std::atan2(float(gy), float(gx)) + M_PI / 2);
            }
    }

    CheckCancellation();
    QImage BrushSheet;
    RunOnUiThread([&] {
        if (EffectHost *host = CurrentEffectHost())
            BrushSheet = host->resourcePicture(QStringLiteral("TemplateMatchingBrushes"));
    });
    if (BrushSheet.isNull() || BrushSheet.width() == 0 || BrushSheet.height() == 0)
        return;
    const LuminanceBrushSet brushes = MakeLuminanceBrushes(BrushSheet);
    BrushSheet = QImage();
    if (int(brushes.PrecomputedBrushes.size()) < kBrushCount || int(brushes.BrushPixels.size()) < kBrushCount)
        return;
    const std::vector<StampBrush> stampBrushes = MakeStampBrushes(brushes.PrecomputedBrushes);
    // The prediction reads only the mark's opacity K = alpha × Alpha div 255 over a texel, 0 where the texel is
    // skipped (alpha 10 or less) or changes nothing (K = 0): a byte per texel keeps the sampled brushes in the cache.
    std::vector<std::vector<uint8_t>> brushOpacity(static_cast<size_t>(kBrushCount));
    for (int i = 0; i < kBrushCount; ++i) {
        const std::vector<uint32_t> &pixels = brushes.BrushPixels[size_t(i)];
        brushOpacity[size_t(i)].resize(size_t(kBrushSide) * kBrushSide, 0);
        for (size_t k = 0; k < pixels.size() && k < brushOpacity[size_t(i)].size(); ++k) {
            const int a = int(pixels[k] >> 24);
            brushOpacity[size_t(i)][k] = a <= 10 ? 0 : uint8_t(a * Alpha255 / 255);
        }
    }

    // A mark of the largest size, turned, fits a square of this side around its centre; marks are worked as if
    // rendered in such a square and laid straight onto the canvas.
    const int StampSide = 2 * int(std::ceil(250.0 * 0.7072)) + 8;
    uint32_t Last = EffectTickNow();
    const int64_t ProgressStep = std::max<int64_t>(Total / 100, 100);
    EffectHost *host = CurrentEffectHost();
    const double TwoPi = 2.0 * M_PI;

    PixelView canvas = dst;
    canvas.width = W;
    canvas.height = H;
    MarkLayer layer(stampBrushes, StampSide, float(Alpha255) / 255.0f, canvas,
                    DefaultThreadCount() >= 2 && int64_t(W) * H >= StochasticLayerThreadPixels());

    struct SampleAt {
        int texel, x, y;
    };
    // A row holds at most 2 × 177 + 1 samples (the largest box at step 1).
    constexpr int kSampleBatch = 1024;
    std::vector<SampleAt> samples(kSampleBatch);

    // Every mark is judged against the canvas the marks before it left: the whole loop runs in order.
    const SerialSection inOrder;
    // The marks are the only draws while they run: the generator's sequence stepped here, without its atomic.
    LocalRandom random;
    for (int64_t n = 0; n < Total; ++n) {
        if (n % 500 == 0)
            CheckCancellation();
        const double remaining = 1.0 - double(n) / double(Total);
        const float Size = float(double(MinSize) + double(MaxSize - MinSize) * remaining * remaining * remaining);

        const int X = random.Int(uint32_t(W));
        const int Y = random.Int(uint32_t(H));
        if (HasTransparency && Alpha(src.row32(Y)[X]) < 10)
            continue;
        const int gx = int(std::clamp<int64_t>(int64_t(X) * GradW / W, 0, GradW - 1));
        const int gy = int(std::clamp<int64_t>(int64_t(Y) * GradH / H, 0, GradH - 1));
        const TGradientInfo &cell = Gradient[size_t(gy) * size_t(GradW) + size_t(gx)];
        const double Angle = cell.Magnitude < 16 ? random.Float() * TwoPi : double(cell.Angle);

        int I = random.Int(kBrushCount);
        double Rot = Angle - double(brushes.BrushAngles[size_t(I)]) + (random.Float() - 0.5) * 0.2;
        const quint32 Colour = src.row32(Y)[X];

        const double Half = double(Size) * 0.5;
        const int B = int(std::ceil(Half * 1.414));
        const int X0 = std::max(X - B, 0), X1 = std::min(W - 1, X + B);
        const int Y0 = std::max(Y - B, 0), Y1 = std::min(H - 1, Y + B);
        const double Scale = 250.0 / double(Size);
        const int Step = Size > 20.0f ? SampleStep : 1;
        // The sampling grid is absolute: the first row and column of the box that are multiples of Step.
        const int YS = ((Y0 + Step - 1) / Step) * Step, XS = ((X0 + Step - 1) / Step) * Step;

        layer.waitClear(X0, Y0, X1, Y1);
        int64_t Gain = 0;
        for (int t = 1; t <= set.Trials; ++t) {
            if (t > 1) {
                I = random.Int(kBrushCount);
                Rot = Angle - double(brushes.BrushAngles[size_t(I)]) + (random.Float() - 0.5) * 0.3;
            }
            const double c = std::cos(-Rot), s = std::sin(-Rot);
            const double cScale = c * Scale, sScale = s * Scale;
            const double cInverse = std::abs(cScale) < 1e-9 ? 0.0 : 1.0 / cScale;
            const double sInverse = std::abs(sScale) < 1e-9 ? 0.0 : 1.0 / sScale;
            const uint8_t *brush = brushOpacity[size_t(I)].data();
            Gain = 0;
            // The brush texels a trial samples lie far apart and rarely in the cache: a batch of rows first
            // gathers its texel addresses (their loads started), then scores them in the same order.
            int queued = 0;
            auto collect = [&](int x, int y, int u, int v) {
                if (unsigned(u) >= unsigned(kBrushSide) || unsigned(v) >= unsigned(kBrushSide))
                    return;
                const int texel = v * kBrushSide + u;
#if defined(__SSE2__)
                _mm_prefetch(reinterpret_cast<const char *>(brush + texel), _MM_HINT_T0);
#endif
                samples[size_t(queued++)] = {texel, x, y};
            };
            auto score = [&] {
                for (int k = 0; k < queued; ++k) {
                    const SampleAt &at = samples[size_t(k)];
                    const int K = brush[at.texel];
                    if (K == 0)
                        continue;
                    const quint32 sp = src.row32(at.y)[at.x];
                    if (HasTransparency && Alpha(sp) < 10)
                        continue;
                    const quint32 dp = dst.row32(at.y)[at.x];
                    Gain += RgbDistance(sp, dp) - RgbDistance(sp, Predicted(Colour, dp, K));
                }
                queued = 0;
            };
            for (int y = YS; y <= Y1; y += Step) {
                const int dy = y - Y;
                const double dys = double(dy) * s, dyc = double(dy) * c;
                // Only the part of the row the turned brush square can reach (about half of the box).
                int lo = XS - X, hi = X1 - X;
                NarrowToBrush(125.0 - dys * Scale, cScale, cInverse, lo, hi);
                NarrowToBrush(125.0 + dyc * Scale, sScale, sInverse, lo, hi);
                if (lo > hi)
                    continue;
                const int xFirst = ((X + lo + Step - 1) / Step) * Step; // X + lo ≥ XS ≥ 0, on the grid
                const int xLast = std::min(X1, X + hi);
                if (queued + (xLast - xFirst) / Step + 1 > kSampleBatch)
                    score();
                int x = xFirst;
#if defined(__SSE2__)
                // Two samples at a time: the same double operations, rounded by the same conversion.
                const __m128d vc = _mm_set1_pd(c), vs = _mm_set1_pd(s), vScale = _mm_set1_pd(Scale),
                              vDys = _mm_set1_pd(dys), vDyc = _mm_set1_pd(dyc), vCentre = _mm_set1_pd(125.0);
                for (; x + Step <= xLast; x += 2 * Step) {
                    const __m128d dx = _mm_set_pd(double(x + Step - X), double(x - X));
                    const __m128i u = _mm_cvtpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_mul_pd(dx, vc), vDys), vScale), vCentre));
                    const __m128i v = _mm_cvtpd_epi32(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(dx, vs), vDyc), vScale), vCentre));
                    collect(x, y, _mm_cvtsi128_si32(u), _mm_cvtsi128_si32(v));
                    collect(x + Step, y, _mm_cvtsi128_si32(_mm_shuffle_epi32(u, 1)), _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1)));
                }
#endif
                for (; x <= xLast; x += Step) {
                    const int dx = x - X;
                    collect(x, y, RoundCoordinate((double(dx) * c - dys) * Scale + 125.0),
                            RoundCoordinate((double(dx) * s + dyc) * Scale + 125.0));
                }
            }
            score();
            if (Gain > 0)
                break;
        }

        if (Gain > 0) {
            // Every pixel the laid stamp can write: its turned square with the sampling's margin (see LayStroke).
            const int R = int(std::ceil(Half * 1.41422)) + 8;
            layer.add({X, Y, I, Size, Rot, Colour, X - R, Y - R, X + R, Y + R});
        }

        if (n % ProgressStep == 0) {
            const uint32_t Now = EffectTickNow();
            const int percent = RoundHalfEven(double(n) / double(Total) * 100.0);
            if (!Preview && uint32_t(Now - Last) > kFullRunIntervalMs) {
                Last = Now;
                // A picture the user-interface thread has not shown yet is replaced, never stacked.
                layer.drain();
                if (!Cancel.load())
                    PostShowPreviewImage(Dest.makeImageSnapshot(), percent);
                dst = Dest.peekPixels(); // the snapshot keeps the old pixels; the canvas moves
                canvas = dst;
                canvas.width = W, canvas.height = H;
                layer.setCanvas(canvas);
            } else if (Preview && uint32_t(Now - Last) > kPreviewIntervalMs) {
                Last = Now;
                layer.drain();
                SafeUpdatePreview(&Dest, percent);
                dst = Dest.peekPixels();
                canvas = dst;
                canvas.width = W, canvas.height = H;
                layer.setCanvas(canvas);
            }
        }
    }
    layer.drain();
    random.commit();

    if (Preview) {
        LastUiUpdateTick.store(0, std::memory_order_relaxed);
        SafeUpdatePreview(&Dest, 101);
    } else {
        if (!Cancel.load())
            PostShowPreviewImage(Dest.makeImageSnapshot(), 101);
        if (host)
            host->postToUiThread([host] { host->redrawCanvas(); });
    }
}
