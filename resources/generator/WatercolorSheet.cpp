// The watercolour brush sheet: 21 splashes and washes. A wash dries with its pigment pooled in a dark line
// along the edge, a paler inside, blooms where wetter water pushed pigment back, and a fine granulation.

#include "resources/generator/Pictures.h"
#include "resources/generator/Strokes.h"

namespace gen {

namespace {

constexpr int kCanvas = 640;

struct Blob {
    double x, y, r;
    double weight = 1.0;
};

// A puddle of water: the shape of the wash as a field that is positive inside.
struct Puddle {
    std::vector<Blob> blobs;        // soft discs joined into one shape
    std::vector<Pt> path;           // or a brushed wash along a path
    double pathWidth = 0;
    double raggedness = 0.18;       // how torn the outline is
    double warp = 14;               // how far the outline wanders (pixels)
    uint32_t seed = 1;
};

Plane NoisePlane(int cells, uint32_t seed, int octaves = 1)
{
    Plane n(kCanvas, kCanvas, 0.0f);
    float amplitude = 1.0f;
    for (int o = 0; o < octaves; ++o) {
        AddNoise(n, cells << o, cells << o, amplitude, seed + uint32_t(o) * 101u);
        amplitude *= 0.5f;
    }
    return n;
}

Plane PuddleField(const Puddle &p)
{
    Plane field(kCanvas, kCanvas, -1.0f);
    const Plane warpX = NoisePlane(24, p.seed * 5 + 1), warpY = NoisePlane(24, p.seed * 5 + 2);
    const Plane edge = NoisePlane(48, p.seed * 5 + 3, 2);
    // A brushed wash is a chain of overlapping pools along its path, so its ends come out round.
    std::vector<Blob> blobs = p.blobs;
    if (!p.path.empty()) {
        const std::vector<Pt> path = SmoothPath(p.path);
        Rng rng(p.seed);
        const int n = int(path.size());
        for (int k = 0; k < n; k += 14) {
            const double t = double(k) / (n - 1);
            const double taper = (0.7 + 0.3 * SmoothStep(0.0f, 0.2f, float(t))) * (1.0 - 0.3 * SmoothStep(0.75f, 1.0f, float(t)));
            blobs.push_back({path[size_t(k)].x, path[size_t(k)].y, p.pathWidth * 0.5 * taper * rng.range(0.88, 1.08), 1.0});
        }
    }
    // Sum the discs over the area each can reach (its size plus the largest wander of the outline).
    Plane sum(kCanvas, kCanvas, 0.0f);
    const double reach = 1.6 * p.warp;
    for (const Blob &b : blobs) {
        const int y0 = std::max(0, int(b.y - 1.5 * b.r - reach)), y1 = std::min(kCanvas - 1, int(b.y + 1.5 * b.r + reach) + 1);
        const int x0 = std::max(0, int(b.x - 1.5 * b.r - reach)), x1 = std::min(kCanvas - 1, int(b.x + 1.5 * b.r + reach) + 1);
        ForRows(std::max(0, y1 - y0 + 1), [&](int r) {
            const int y = y0 + r;
            for (int x = x0; x <= x1; ++x) {
                const double wx = x + p.warp * warpX.at(x, y), wy = y + p.warp * warpY.at(x, y);
                const double d2 = ((wx - b.x) * (wx - b.x) + (wy - b.y) * (wy - b.y)) / (b.r * b.r * 2.25);
                if (d2 < 1.0) {
                    const double k = 1.0 - d2;
                    sum.at(x, y) += float(b.weight * k * k * k);
                }
            }
        });
    }
    ForRows(kCanvas, [&](int y) {
        for (int x = 0; x < kCanvas; ++x)
            // 0 where the joined discs end (about at their radius).
            field.at(x, y) = sum.at(x, y) / 0.3f - 1.0f + float(p.raggedness) * edge.at(x, y);
    });
    return field;
}

struct Wash {
    double body = 0.42;      // pigment left inside
    double rim = 0.5;        // extra pigment pooled at the edge
    double rimWidth = 3.2;   // pixels
    double blooms = 2;       // number of back-runs
    double granulation = 0.16;
    double soft = 0.0;       // share of the outline that stayed wet and soft
    double settle = 0.25;    // pigment settling to one side
    uint32_t seed = 1;
};

// Turns a puddle's field into dried pigment and adds it to alpha.
void DryWash(Plane &alpha, const Plane &field, const Wash &w)
{
    Plane inside(kCanvas, kCanvas);
    for (size_t i = 0; i < inside.v.size(); ++i)
        inside.v[i] = field.v[i] > 0.0f ? 1.0f : 0.0f;
    const Plane depth = DistanceInside(inside, 0.5f);
    Rng rng(w.seed);

    // Back-runs: wetter water flowing into the drying wash, pushing pigment into a frilly ring.
    struct Bloom {
        double x, y, r;
    };
    std::vector<Bloom> blooms;
    for (int n = 0, tries = 0; n < int(w.blooms) && tries < 400; ++tries) {
        const int x = rng.below(kCanvas), y = rng.below(kCanvas);
        if (depth.at(x, y) < 18.0f)
            continue;
        blooms.push_back({double(x), double(y), Clamp(double(depth.at(x, y)) * rng.range(0.9, 1.6), 45.0, 150.0)});
        ++n;
    }
    const Plane bloomEdge = NoisePlane(26, w.seed * 7 + 1, 3);
    const Plane flow = NoisePlane(5, w.seed * 7 + 2, 3);
    Plane grain = NoisePlane(130, w.seed * 7 + 3);
    AddNoise(grain, 50, 50, 0.6f, w.seed * 7 + 4);
    const Plane softness = NoisePlane(5, w.seed * 7 + 5);
    const double settleAngle = rng.range(0.0, kTwoPi);
    const double sx = Cos(settleAngle), sy = Sin(settleAngle);
    // e^(−x) in steps of 1/16.
    std::vector<float> decay(1024);
    for (size_t i = 0; i < decay.size(); ++i)
        decay[i] = float(Exp(-double(i) / 16.0));
    auto fall = [&](double x) { return x >= 63.0 ? 0.0f : decay[size_t(x * 16.0)]; };

    ForRows(kCanvas, [&](int y) {
        for (int x = 0; x < kCanvas; ++x) {
            const float f = field.at(x, y);
            // Soft, wet-in-wet parts of the outline fade out instead of ending in a line.
            const float wet = float(w.soft) > 0.0f ? SmoothStep(0.1f, 0.6f, softness.at(x, y) + float(w.soft) - 0.5f) : 0.0f;
            const float edgeAA = Clamp01(f * 18.0f + 0.5f);
            const float softEdge = SmoothStep(-0.12f, 0.25f, f);
            const float cover = Lerp(edgeAA, softEdge, wet);
            if (cover <= 0.0f)
                continue;
            const float d = depth.at(x, y);
            float pigment = float(w.body) * (0.78f + 0.5f * flow.at(x, y));
            pigment *= 1.0f + float(w.settle) * float((x - kCanvas * 0.5) * sx + (y - kCanvas * 0.5) * sy) / float(kCanvas * 0.5);
            // The dark line where the edge dried last.
            pigment += float(w.rim) * fall(double(d) / w.rimWidth) * (1.0f - 0.85f * wet);
            for (const Bloom &b : blooms) {
                const double dx = x - b.x, dy = y - b.y;
                // A frilly, branching edge: the cauliflower of a back-run.
                const double e = std::sqrt(dx * dx + dy * dy) / b.r + 0.3 * bloomEdge.at(x, y);
                if (e < 1.0)
                    pigment *= float(0.5 + 0.35 * e * e);
                else if (e < 1.25)
                    pigment += 0.22f * fall((e - 1.0) * b.r / 2.5);
            }
            // Pigment settles in the paper's hollows.
            const float g = grain.at(x, y);
            pigment *= 1.0f + float(w.granulation) * g;
            const float a = Clamp01(pigment) * cover;
            float &dst = alpha.at(x, y);
            dst = 1.0f - (1.0f - dst) * (1.0f - a);
        }
    });
}

// Droplets flicked off the brush: small round spots with their own dark rims.
void Splatter(Plane &alpha, Rng &rng, int count, double cx, double cy, double spread, double maxR)
{
    for (int n = 0; n < count; ++n) {
        const double a = rng.range(0, kTwoPi), dist = spread * (0.4 + 0.8 * rng.uniform());
        const double x = cx + Cos(a) * dist, y = cy + Sin(a) * dist * 0.8;
        const double r = std::max(1.5, maxR * rng.uniform() * rng.uniform());
        for (int yy = int(y - r - 2); yy <= int(y + r + 2); ++yy)
            for (int xx = int(x - r - 2); xx <= int(x + r + 2); ++xx) {
                if (xx < 0 || yy < 0 || xx >= alpha.w || yy >= alpha.h)
                    continue;
                const double d = std::sqrt((xx + 0.5 - x) * (xx + 0.5 - x) + (yy + 0.5 - y) * (yy + 0.5 - y));
                const float cover = Clamp01(float(r - d + 0.5));
                const float edge = float(Exp(-(r - d) / std::max(1.0, r * 0.3)));
                const float a = cover * Clamp01(0.38f + 0.4f * edge);
                float &dst = alpha.at(xx, yy);
                dst = 1.0f - (1.0f - dst) * (1.0f - a);
            }
    }
}

std::vector<Blob> Cluster(Rng &rng, double cx, double cy, double rx, double ry, int count, double rMin, double rMax)
{
    std::vector<Blob> blobs;
    for (int i = 0; i < count; ++i)
        blobs.push_back({cx + rng.normal() * rx * 0.45, cy + rng.normal() * ry * 0.45, rng.range(rMin, rMax), rng.range(0.8, 1.2)});
    return blobs;
}

Plane WatercolorMark(int index)
{
    Plane alpha(kCanvas, kCanvas, 0.0f);
    Rng rng(3000u + uint32_t(index) * 31u);
    const double c = kCanvas * 0.5;
    Puddle p;
    p.seed = 40u + uint32_t(index);
    Wash w;
    w.seed = 70u + uint32_t(index);
    switch (index % 7) {
    case 0: // a round splash
        p.blobs = Cluster(rng, c, c, 140, 130, 7, 70, 110);
        break;
    case 1: // a brushed wash along a gentle curve
        p.path = {{c - 190, c + 40}, {c - 70, c - 20}, {c + 70, c - 10}, {c + 190, c - 50}};
        p.pathWidth = rng.range(130, 190);
        p.warp = 8;
        w.blooms = 1;
        w.settle = 0.4;
        break;
    case 2: // a splash with droplets
        p.blobs = Cluster(rng, c, c, 110, 100, 6, 60, 90);
        w.rim = 0.55;
        break;
    case 3: // a wet blot with soft sides
        p.blobs = Cluster(rng, c, c, 160, 120, 9, 60, 100);
        w.soft = 0.55;
        w.blooms = 3;
        w.body = 0.36;
        break;
    case 4: // overlapping petals of two washes
        p.blobs = Cluster(rng, c - 60, c, 90, 90, 4, 60, 85);
        break;
    case 5: // a long flat wash stroke
        p.path = {{c - 180, c}, {c - 40, c + 15}, {c + 180, c - 10}};
        p.pathWidth = rng.range(170, 220);
        p.raggedness = 0.12;
        p.warp = 10;
        w.granulation = 0.26;
        w.blooms = 1;
        break;
    case 6: // a puddle with a run
        p.blobs = Cluster(rng, c, c - 40, 120, 100, 6, 60, 95);
        p.blobs.push_back({c + 10, c + 80, 50, 1.3});
        p.blobs.push_back({c + 14, c + 122, 38, 1.3});
        p.blobs.push_back({c + 16, c + 160, 28, 1.3});
        w.settle = 0.45;
        break;
    }
    if (index == 3) {
        // A ring: the water dried from the middle out, leaving the centre bare.
        p.blobs.clear();
        p.path.clear();
        for (int k = 0; k < 20; ++k) {
            const double a = kTwoPi * k / 20.0 + rng.range(-0.05, 0.05);
            p.blobs.push_back({c + 200 * Cos(a), c + 200 * Sin(a), rng.range(40, 52), 1.0});
        }
        w.soft = 0.0;
        w.blooms = 0;
        w.rim = 0.5;
    }
    // A second, darker glaze over the first for some marks.
    DryWash(alpha, PuddleField(p), w);
    if (index % 7 == 4 || index == 11 || index == 16) {
        Puddle q = p;
        q.seed += 1000;
        q.blobs = Cluster(rng, c + 80, c + 20, 80, 90, 4, 50, 80);
        q.path.clear();
        Wash w2 = w;
        w2.seed += 1000;
        w2.body = 0.32;
        DryWash(alpha, PuddleField(q), w2);
    }
    if (index % 7 == 2 || index == 9 || index == 17)
        Splatter(alpha, rng, 26, c, c, 230, 16);
    return alpha;
}

} // namespace

QImage MakeWatercolorBrushes()
{
    Plane sheet(2048, 768, 0.0f);
    std::vector<Plane> cells(21);
    ForRows(21, [&](int i) { cells[size_t(i)] = FitMarkToCell(WatercolorMark(i), 256, 0, 5.5f / 255.0f); });
    for (int i = 0; i < 21; ++i)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                sheet.at((i % 8) * 256 + x, (i / 8) * 256 + y) = cells[size_t(i)].at(x, y);
    return ToColourWithAlpha(sheet, qRgb(0, 0, 0));
}

} // namespace gen
