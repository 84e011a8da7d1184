// Surface textures: the six textures of the texture tool, the two paper grains, the film grain and the pencil
// tone ramp. The tiles are built from periodic noise and wrapped marks, so they repeat without a seam.

#include "resources/generator/Pictures.h"
#include "resources/generator/Strokes.h"

#include <algorithm>

namespace gen {

namespace {

// Light falling on a height field from the upper left: 1 on flat ground, brighter on slopes facing the light.
Plane Relief(const Plane &height, float strength)
{
    Plane light(height.w, height.h);
    const float lx = -0.5f, ly = -0.55f, lz = 0.67f; // unit vector towards the light
    ForRows(height.h, [&](int y) {
        float *o = light.row(y);
        for (int x = 0; x < height.w; ++x) {
            const float dx = (height.atWrap(x + 1, y) - height.atWrap(x - 1, y)) * 0.5f * strength;
            const float dy = (height.atWrap(x, y + 1) - height.atWrap(x, y - 1)) * 0.5f * strength;
            const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
            o[x] = ((-dx * lx - dy * ly + lz) * inv) / lz;
        }
    });
    return light;
}

struct Tint {
    float r, g, b;
};

QImage Colourise(const Plane &value, Tint tint)
{
    Plane r(value.w, value.h), g(value.w, value.h), b(value.w, value.h);
    for (size_t i = 0; i < value.v.size(); ++i) {
        r.v[i] = value.v[i] * tint.r;
        g.v[i] = value.v[i] * tint.g;
        b.v[i] = value.v[i] * tint.b;
    }
    return ToRgb(r, g, b);
}

// Adds a small mark (its own little plane) into a tile at (x0, y0), wrapping around the edges.
void AddWrapped(Plane &tile, const Plane &mark, int x0, int y0, float gain)
{
    for (int y = 0; y < mark.h; ++y) {
        float *dst = tile.row(Wrap(y0 + y, tile.h));
        const float *src = mark.row(y);
        for (int x = 0; x < mark.w; ++x)
            if (src[x] != 0.0f)
                dst[Wrap(x0 + x, tile.w)] += gain * src[x];
    }
}

// Short fibres lying in the sheet: thin soft lines of random direction, wrapped.
void AddFibres(Plane &tile, Rng &rng, int count, double minLength, double maxLength, double width, float strength)
{
    for (int n = 0; n < count; ++n) {
        const double len = rng.range(minLength, maxLength);
        const double angle = rng.range(0.0, kPi);
        const double bend = rng.range(-0.25, 0.25) * len;
        const int size = int(len + 6 * width + 8);
        Plane mark(size, size, 0.0f);
        const double cx = size * 0.5, cy = size * 0.5, ca = Cos(angle), sa = Sin(angle);
        const float sign = rng.chance(0.6) ? 1.0f : -1.0f;
        const float amount = float(rng.range(0.4, 1.0)) * sign;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double along = dx * ca + dy * sa;
                const double t = along / len + 0.5;
                if (t < 0.0 || t > 1.0)
                    continue;
                const double across = -dx * sa + dy * ca - bend * 4.0 * t * (1.0 - t) + bend * 0.5;
                const float cover = Clamp01(float(width + 0.5 - std::fabs(across)));
                mark.at(x, y) = cover * amount * float(Sin(t * kPi));
            }
        AddWrapped(tile, mark, rng.below(tile.w), rng.below(tile.h), strength);
    }
}

// ---- paper ------------------------------------------------------------------------------------------------

// A drawing paper: cloudy formation, a fine tooth and a few fibres. The deviation is about `contrast` of white.
Plane PaperSurface(int w, int h, uint32_t seed, double toothCell, float contrast)
{
    Plane height(w, h, 0.0f);
    const int n = std::max(4, int(std::lround(w / toothCell)));
    AddNoise(height, n, n * h / w, 1.0f, seed);
    AddNoise(height, n * 2, n * 2 * h / w, 0.5f, seed + 1);
    AddNoise(height, n / 2, (n / 2) * h / w, 0.6f, seed + 2);
    Rng rng(seed);
    AddFibres(height, rng, w * h / 2600, 10, 40, 0.8, 0.35f);
    Normalise(height);
    Plane light = Relief(height, 0.9f);
    Plane cloud(w, h, 0.0f);
    AddNoise(cloud, std::max(2, w / 120), std::max(2, h / 120), 1.0f, seed + 3);
    AddNoise(cloud, std::max(4, w / 40), std::max(4, h / 40), 0.5f, seed + 4);
    Plane value(w, h);
    for (size_t i = 0; i < value.v.size(); ++i)
        value.v[i] = 0.9f + contrast * ((light.v[i] - 1.0f) * 2.2f + 0.25f * cloud.v[i] + 0.18f * height.v[i]);
    return value;
}

// Watercolour paper: soft round bumps of the felt it was pressed on, with hollows between them.
Plane WatercolourPaperSurface(int w, int h, uint32_t seed, double bump, float contrast)
{
    Plane height(w, h, 0.0f);
    const int n = std::max(4, int(std::lround(w / bump)));
    Plane a(w, h, 0.0f), b(w, h, 0.0f);
    AddNoise(a, n, n * h / w, 1.0f, seed);
    AddNoise(a, n * 2, n * 2 * h / w, 0.35f, seed + 1);
    AddNoise(b, n * 3 / 2, n * 3 / 2 * h / w, 1.0f, seed + 2);
    for (size_t i = 0; i < height.v.size(); ++i) // billows: rounded tops, creased hollows
        height.v[i] = 1.0f - std::fabs(a.v[i]) * 1.2f - 0.5f * std::fabs(b.v[i]);
    AddNoise(height, n * 5, n * 5 * h / w, 0.08f, seed + 3);
    Normalise(height);
    const Plane light = Relief(height, 2.2f);
    Plane cloud(w, h, 0.0f);
    AddNoise(cloud, std::max(2, w / 150), std::max(2, h / 150), 1.0f, seed + 4);
    Plane value(w, h);
    for (size_t i = 0; i < value.v.size(); ++i)
        value.v[i] = 0.91f + contrast * ((light.v[i] - 1.0f) * 1.6f + 0.3f * height.v[i] + 0.15f * cloud.v[i]);
    return value;
}

// ---- woven cloth ------------------------------------------------------------------------------------------

struct Weave {
    int warps = 96;       // vertical threads across the tile
    int wefts = 100;      // horizontal threads down the tile
    float thread = 0.8f;  // thread width as a share of the spacing
    float slub = 0.25f;   // thickness variation along a thread
    float wobble = 0.12f; // sideways wander of a thread, as a share of the spacing
    float fibre = 0.25f;  // fibre streaks along the threads
    float gap = 0.6f;     // depth of the gaps between threads
    uint32_t seed = 1;
};

// Height of a plain weave: each thread passes over one crossing thread and under the next.
Plane WeaveHeight(int size, const Weave &wv)
{
    Plane height(size, size, 0.0f);
    const double px = double(size) / wv.warps, py = double(size) / wv.wefts;
    // Per-thread wobble and thickness, as noise along the thread; periodic so the tile wraps.
    const LatticeNoise warpWobble(wv.warps, std::max(4, size / 64), wv.seed + 1), weftWobble(std::max(4, size / 64), wv.wefts, wv.seed + 2);
    const LatticeNoise warpSlub(wv.warps, std::max(8, size / 24), wv.seed + 3), weftSlub(std::max(8, size / 24), wv.wefts, wv.seed + 4);
    Plane warpFibre(size, size, 0.0f), weftFibre(size, size, 0.0f);
    AddNoise(warpFibre, size / 2, size / 24, 1.0f, wv.seed + 5);
    AddNoise(weftFibre, size / 24, size / 2, 1.0f, wv.seed + 6);
    // Wander and thickness of every thread along its length, looked up instead of evaluated per pixel.
    Plane warpShift(size, wv.warps), warpThick(size, wv.warps), weftShift(size, wv.wefts), weftThick(size, wv.wefts);
    for (int i = 0; i < wv.warps; ++i)
        for (int y = 0; y < size; ++y) {
            warpShift.at(y, i) = float(wv.wobble * px * warpWobble.sample(i, y * warpWobble.cellsY() / double(size)));
            warpThick.at(y, i) = wv.thread * (1.0f + wv.slub * warpSlub.sample(i + 0.5, y * warpSlub.cellsY() / double(size)));
        }
    for (int j = 0; j < wv.wefts; ++j)
        for (int x = 0; x < size; ++x) {
            weftShift.at(x, j) = float(wv.wobble * py * weftWobble.sample(x * weftWobble.cellsX() / double(size), j));
            weftThick.at(x, j) = wv.thread * (1.0f + wv.slub * weftSlub.sample(x * weftSlub.cellsX() / double(size), j + 0.5));
        }
    ForRows(size, [&](int y) {
        for (int x = 0; x < size; ++x) {
            // The warp thread nearest to x (with its wander) and where x lies across it.
            float best = 0.0f;
            const int i0 = int(std::floor(x / px));
            for (int di = -1; di <= 1; ++di) {
                const int i = i0 + di;
                const double centre = (i + 0.5) * px + warpShift.at(y, Wrap(i, wv.warps));
                const float across = float(std::fabs(x + 0.5 - centre) / (px * 0.5));
                const float thick = warpThick.at(y, Wrap(i, wv.warps));
                if (across >= thick)
                    continue;
                const float profile = std::sqrt(1.0f - (across / thick) * (across / thick));
                const int j = int(std::floor(y / py));
                const float fy = float(y / py - j);
                const float over = ((i + j) & 1) ? -1.0f : 1.0f;
                const float lift = 0.55f + 0.45f * over * float(Sin(fy * kPi));
                best = std::max(best, profile * lift * (1.0f + wv.fibre * 0.3f * warpFibre.at(x, y)));
            }
            const int j0 = int(std::floor(y / py));
            for (int dj = -1; dj <= 1; ++dj) {
                const int j = j0 + dj;
                const double centre = (j + 0.5) * py + weftShift.at(x, Wrap(j, wv.wefts));
                const float across = float(std::fabs(y + 0.5 - centre) / (py * 0.5));
                const float thick = weftThick.at(x, Wrap(j, wv.wefts));
                if (across >= thick)
                    continue;
                const float profile = std::sqrt(1.0f - (across / thick) * (across / thick));
                const int i = int(std::floor(x / px));
                const float fx = float(x / px - i);
                const float over = ((i + j) & 1) ? 1.0f : -1.0f;
                const float lift = 0.55f + 0.45f * over * float(Sin(fx * kPi));
                best = std::max(best, profile * lift * (1.0f + wv.fibre * 0.3f * weftFibre.at(x, y)));
            }
            height.at(x, y) = best;
        }
    });
    return height;
}

// ---- impasto ----------------------------------------------------------------------------------------------

// Thick white paint laid in overlapping bristle strokes; each new stroke flattens what lies under it.
Plane ImpastoHeight(int size, uint32_t seed)
{
    Plane height(size, size, 0.0f);
    AddNoise(height, 8, 8, 0.15f, seed);
    Rng rng(seed);
    const int strokes = 120;
    for (int n = 0; n < strokes; ++n) {
        const int canvas = 420;
        Plane alpha(canvas, canvas, 0.0f);
        BristleStroke s;
        const double len = rng.range(170, 330), angle = rng.range(-0.9, 0.9) + (rng.chance(0.35) ? kHalfPi : 0.0);
        const double bend = rng.range(-40, 40);
        const double ca = Cos(angle), sa = Sin(angle);
        for (int k = 0; k < 4; ++k) {
            const double t = k / 3.0, x = (t - 0.5) * len, y = bend * 4.0 * t * (1.0 - t);
            s.path.push_back({canvas * 0.5 + x * ca - y * sa, canvas * 0.5 + x * sa + y * ca});
        }
        s.width = rng.range(70, 130);
        s.bristles = int(s.width / 2.2);
        s.bristleSize = 1.7;
        s.fill = 0.9;
        s.fillReach = rng.range(0.6, 0.9);
        s.reach = rng.range(0.9, 1.05);
        s.streak = 0.3;
        s.dryGrain = 0.5;
        s.seed = uint32_t(rng.next());
        PaintBristleStroke(alpha, s);
        const float level = float(rng.range(0.35, 0.8));
        const int x0 = rng.below(size) - canvas / 2, y0 = rng.below(size) - canvas / 2;
        for (int y = 0; y < canvas; ++y) {
            float *dst = height.row(Wrap(y0 + y, size));
            const float *a = alpha.row(y);
            for (int x = 0; x < canvas; ++x) {
                if (a[x] <= 0.0f)
                    continue;
                float &h = dst[Wrap(x0 + x, size)];
                // Paint pushed up along the stroke: ridges where the bristles dragged, the old surface
                // half buried underneath.
                h = Lerp(h, level + 0.55f * a[x] + 0.25f * h, a[x]);
            }
        }
    }
    return height;
}

// ---- film -------------------------------------------------------------------------------------------------

void Speck(Plane &film, Rng &rng, double x, double y, double radius, float amount, bool wrap = false)
{
    const LatticeNoise shape(6, 6, uint32_t(rng.next()));
    const int r = int(radius * 1.6) + 2;
    for (int yy = -r; yy <= r; ++yy)
        for (int xx = -r; xx <= r; ++xx) {
            int px = int(x) + xx, py = int(y) + yy;
            if (wrap) {
                px = Wrap(px, film.w);
                py = Wrap(py, film.h);
            } else if (px < 0 || py < 0 || px >= film.w || py >= film.h) {
                continue;
            }
            const double d = std::sqrt(double(xx * xx + yy * yy)) / radius;
            const double edge = 1.0 + 0.45 * shape.sample(3.0 + xx * 2.0 / r, 3.0 + yy * 2.0 / r);
            const float cover = Clamp01(float((edge - d) * radius + 0.5));
            film.at(px, py) += amount * cover;
        }
}

// A hair or fibre: a thin curling line.
void Hair(Plane &film, Rng &rng, double x, double y, double length, float amount)
{
    double angle = rng.range(0, kTwoPi), turn = rng.range(-0.008, 0.008);
    const double width = rng.range(0.5, 1.0);
    for (double s = 0; s < length; s += 0.5) {
        x += Cos(angle) * 0.5;
        y += Sin(angle) * 0.5;
        angle += turn;
        turn = Clamp(turn + rng.range(-0.0015, 0.0015), -0.012, 0.012);
        for (int yy = int(y) - 2; yy <= int(y) + 2; ++yy)
            for (int xx = int(x) - 2; xx <= int(x) + 2; ++xx) {
                if (xx < 0 || yy < 0 || xx >= film.w || yy >= film.h)
                    continue;
                const double d = std::sqrt((xx + 0.5 - x) * (xx + 0.5 - x) + (yy + 0.5 - y) * (yy + 0.5 - y));
                const float cover = Clamp01(float(width + 0.5 - d));
                float &v = film.at(xx, yy);
                // Darken only as far as this hair does (overlapping half-steps must not add up).
                v = amount < 0 ? std::min(v, 0.5f + amount * cover) : std::max(v, 0.5f + amount * cover);
            }
    }
}

} // namespace

// ---- the list textures --------------------------------------------------------------------------------------

QImage MakeCanvasTexture()
{
    Weave wv;
    wv.warps = 110;
    wv.wefts = 118;
    wv.thread = 0.9f;
    wv.slub = 0.4f;
    wv.wobble = 0.2f;
    wv.fibre = 0.5f;
    wv.seed = 11;
    const Plane height = WeaveHeight(1024, wv);
    const Plane light = Relief(height, 1.6f);
    Plane mottle(1024, 1024, 0.0f);
    AddNoise(mottle, 16, 16, 1.0f, 12);
    AddNoise(mottle, 64, 64, 0.5f, 13);
    Plane value(1024, 1024);
    // Gesso fills the hollows between the threads, so the weave shows mostly as light and shade.
    for (size_t i = 0; i < value.v.size(); ++i)
        value.v[i] = (0.84f + 0.12f * height.v[i]) * (0.93f + 0.08f * light.v[i]) + 0.018f * mottle.v[i];
    return Colourise(value, {1.0f, 0.975f, 0.92f});
}

QImage MakePaperListTexture()
{
    return Colourise(PaperSurface(1024, 1024, 21, 5.0, 0.05f), {1.0f, 0.985f, 0.95f});
}

QImage MakeImpastoTexture()
{
    // Soften the bristle grooves a little: thick paint slumps before it dries.
    const Plane height = Blur(ImpastoHeight(1024, 31), 1.2, true);
    const Plane light = Relief(height, 9.0f);
    Plane value(1024, 1024);
    for (size_t i = 0; i < value.v.size(); ++i)
        value.v[i] = 0.83f * (0.72f + 0.28f * light.v[i]) + 0.08f;
    return Colourise(value, {1.0f, 0.98f, 0.94f});
}

QImage MakeWatercolorListTexture()
{
    return Colourise(WatercolourPaperSurface(1024, 1024, 41, 22.0, 0.06f), {1.0f, 0.99f, 0.96f});
}

QImage MakeCardboardTexture()
{
    const int size = 1024;
    Plane value(size, size, 0.0f);
    // Mottled pulp with fibres and the odd dark speck, over the faint ribs of the fluting inside.
    AddNoise(value, 6, 6, 0.05f, 51);
    AddNoise(value, 40, 40, 0.025f, 52);
    AddNoise(value, 200, 200, 0.02f, 53);
    Rng rng(54);
    Plane fibres(size, size, 0.0f);
    AddFibres(fibres, rng, 2600, 8, 36, 0.7, 1.0f);
    const int ribs = 11;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double phase = double(x) * ribs / size;
            const float rib = float(Cos(phase * kTwoPi));
            float &v = value.at(x, y);
            v += 0.6f + 0.025f * rib + 0.05f * fibres.at(x, y);
        }
    for (int n = 0; n < 260; ++n)
        Speck(value, rng, rng.range(0, size), rng.range(0, size), rng.range(0.6, 2.2), -float(rng.range(0.08, 0.25)), true);
    return Colourise(value, {0.93f, 0.72f, 0.5f});
}

QImage MakeFabricTexture()
{
    Weave wv;
    wv.warps = 48;
    wv.wefts = 52;
    wv.thread = 0.74f;
    wv.slub = 0.45f;
    wv.wobble = 0.22f;
    wv.fibre = 0.6f;
    wv.seed = 61;
    const Plane height = WeaveHeight(1024, wv);
    const Plane light = Relief(height, 3.0f);
    Plane hairs(1024, 1024, 0.0f);
    Rng rng(62);
    AddFibres(hairs, rng, 2200, 12, 50, 0.6, 1.0f);
    Plane value(1024, 1024);
    for (size_t i = 0; i < value.v.size(); ++i) {
        const float h = height.v[i];
        value.v[i] = (0.25f + 0.7f * std::sqrt(h)) * (0.8f + 0.22f * light.v[i]) + 0.06f * hairs.v[i];
    }
    return Colourise(value, {0.86f, 0.74f, 0.55f});
}

// ---- paper grains -----------------------------------------------------------------------------------------

QImage MakePaperTexture()
{
    return Colourise(PaperSurface(829, 829, 71, 4.0, 0.04f), {1.0f, 0.985f, 0.955f});
}

QImage MakeWatercolorTexture()
{
    return Colourise(WatercolourPaperSurface(1024, 1024, 81, 30.0, 0.07f), {1.0f, 0.99f, 0.965f});
}

// ---- film grain ---------------------------------------------------------------------------------------------

QImage MakeOldFilmTexture()
{
    const int w = 2904, h = 2064;
    Plane film(w, h, 0.5f);
    // Grain: clumps of silver of one to three pixels, and a faint unevenness of the emulsion.
    AddWhiteNoise(film, 0.05f, 91);
    Plane clumps(w, h, 0.0f);
    AddNoise(clumps, w / 2, h / 2, 0.07f, 92);
    AddNoise(clumps, w / 5, h / 5, 0.03f, 93);
    AddNoise(clumps, 12, 9, 0.012f, 94);
    for (size_t i = 0; i < film.v.size(); ++i)
        film.v[i] += clumps.v[i];
    Rng rng(95);
    // Dust on the print: small dark flecks, a few larger clumps, and hairs.
    for (int n = 0; n < 420; ++n)
        Speck(film, rng, rng.range(0, w), rng.range(0, h), rng.range(0.6, 2.4), -float(rng.range(0.12, 0.4)));
    for (int n = 0; n < 24; ++n)
        Speck(film, rng, rng.range(0, w), rng.range(0, h), rng.range(3, 8), -float(rng.range(0.2, 0.45)));
    for (int n = 0; n < 60; ++n)
        Speck(film, rng, rng.range(0, w), rng.range(0, h), rng.range(0.6, 2.0), float(rng.range(0.15, 0.35)));
    for (int n = 0; n < 9; ++n)
        Hair(film, rng, rng.range(0, w), rng.range(0, h), rng.range(60, 260), -float(rng.range(0.2, 0.4)));
    // Scratches along the film: long thin wavering lines, bright where the emulsion is scraped off.
    for (int n = 0; n < 7; ++n) {
        const double x0 = rng.range(40, w - 40), drift = rng.range(-40, 40), width = rng.range(0.5, 1.4);
        const int y0 = rng.below(h / 2), y1 = std::min(h, y0 + int(rng.range(0.4, 1.0) * h));
        const float amount = float(rng.range(0.12, 0.3)) * (rng.chance(0.75) ? 1.0f : -1.0f);
        const LatticeNoise waver(1, 12, uint32_t(rng.next())), fade(1, 20, uint32_t(rng.next()));
        for (int y = y0; y < y1; ++y) {
            const double t = double(y - y0) / (y1 - y0);
            const double cx = x0 + drift * t + 3.0 * waver.sample(0, t * 12);
            const float strength = amount * Clamp01(0.6f + 0.8f * fade.sample(0, t * 20));
            for (int x = int(cx) - 3; x <= int(cx) + 3; ++x) {
                if (x < 0 || x >= w)
                    continue;
                const float cover = Clamp01(float(width + 0.5 - std::fabs(x + 0.5 - cx)));
                film.at(x, y) += strength * cover;
            }
        }
    }
    return ToGrey(film);
}

// ---- pencil tone ramp ---------------------------------------------------------------------------------------

QImage MakePencilTexture()
{
    const int w = 512, h = 166;
    // Work at twice the size, then reduce: graphite lines come out soft-edged.
    const int s = 2, W = w * s, H = h * s;
    Plane tooth(W, H, 0.0f); // the paper's grain, stretched along the strokes
    AddNoise(tooth, W / 5, H / 2, 1.0f, 101);
    AddNoise(tooth, W / 12, H / 5, 0.5f, 102);
    Normalise(tooth);
    Plane dark(W, H, 0.0f); // graphite laid down, 0 … 1
    Rng rng(103);

    // One pencil stroke: a nearly straight line with soft ends, its pressure wavering along it.
    auto stroke = [&](double x0, double x1, double y0, double slope, double width, float weight) {
        const LatticeNoise press(std::max(2, int((x1 - x0) / 50)), 1, uint32_t(rng.next()));
        const double len = std::max(1.0, x1 - x0);
        for (int x = std::max(0, int(x0)); x < std::min(W, int(std::ceil(x1))); ++x) {
            const double t = (x - x0) / len;
            const double cy = y0 + slope * (x - x0);
            const float ends = SmoothStep(0.0f, 0.08f, float(t)) * (1.0f - SmoothStep(0.8f, 1.0f, float(t)));
            const float p = weight * ends * (0.85f + 0.25f * press.sample(t * press.cellsX(), 0.5));
            for (int yy = int(std::floor(cy - width - 1)); yy <= int(std::ceil(cy + width + 1)); ++yy) {
                const int wy = Wrap(yy, H);
                const float cover = Clamp01(float(width + 0.5 - std::fabs(yy + 0.5 - cy)));
                const float grain = Clamp01(0.7f + 0.3f * tooth.at(x, wy) + 0.3f * p);
                float &d = dark.at(x, wy);
                d = 1.0f - (1.0f - d) * (1.0f - cover * p * grain);
            }
        }
    };
    // A hatching layer: lines of one direction, each drawn from the dark end as far as the tone it belongs to
    // (its threshold) reaches, as a chain of strokes with small gaps. Tone falls from 1 at the left to 0.
    auto layer = [&](double pitch, double slope, double from, double to, double width, float weight) {
        const int lines = int((H + std::fabs(slope) * W) / pitch) + 2;
        for (int k = 0; k < lines; ++k) {
            const double threshold = from + (to - from) * rng.uniform();
            const double reach = (1.0 - threshold) * W + rng.normal() * 12.0; // darkness > threshold left of it
            double y = k * pitch + rng.range(-0.3, 0.3) * pitch - (slope < 0 ? 0.0 : slope * W);
            double x = -rng.range(0, 40);
            while (x < reach) {
                const double len = std::min(reach - x + rng.range(0, 20), rng.range(60, 260));
                stroke(x, x + len, y + slope * (x + 0.0), slope + rng.range(-0.004, 0.004), width * rng.range(0.8, 1.2),
                       weight * float(rng.range(0.75, 1.1)));
                x += len + rng.range(-6, 10);
            }
        }
    };
    layer(6.6, 0.0, 0.0, 1.0, 1.4, 0.55f);     // the first layer covers every tone
    layer(7.4, -0.55, 0.35, 1.0, 1.2, 0.45f);  // crossing strokes in the darker part
    layer(6.2, 0.0, 0.6, 1.0, 1.5, 0.5f);      // a second pass along, darker still
    layer(8.0, 0.5, 0.8, 1.0, 1.2, 0.45f);     // and a last crossing in the very darkest
    const Plane tone = Resample(dark, 0, 0, W, H, w, h);

    // The sketch picks a column by the brightness it wants and shifts each pixel by the texel's difference from
    // that brightness, so each column must average exactly its tone (nearly black at the left, white at the
    // right) and the strokes must stay a modest variation around it. Each column's strokes are therefore scaled
    // to a set contrast around the column's tone; the scale is smoothed across columns so none stands out.
    std::vector<double> mean(static_cast<size_t>(w)), spread(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        double sum = 0.0, sum2 = 0.0;
        for (int y = 0; y < h; ++y) {
            sum += tone.at(x, y);
            sum2 += double(tone.at(x, y)) * tone.at(x, y);
        }
        mean[size_t(x)] = sum / h;
        spread[size_t(x)] = std::sqrt(std::max(1e-6, sum2 / h - mean[size_t(x)] * mean[size_t(x)]));
    }
    std::vector<double> smooth(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        double sum = 0.0, weight = 0.0;
        for (int k = -16; k <= 16; ++k) {
            const int xx = Clamp(x + k, 0, w - 1);
            const double wk = 17.0 - std::abs(k);
            sum += wk * spread[size_t(xx)];
            weight += wk;
        }
        smooth[size_t(x)] = std::max(0.02, sum / weight);
    }
    Plane out(w, h);
    for (int x = 0; x < w; ++x) {
        const double t = double(x) / (w - 1);
        const double target = 0.035 + 0.965 * t;
        const double contrast = 0.03 + 0.15 * 4.0 * t * (1.0 - t);
        for (int y = 0; y < h; ++y)
            out.at(x, y) = Clamp01(float(target - contrast * (tone.at(x, y) - mean[size_t(x)]) / smooth[size_t(x)]));
    }
    return ToGrey(out);
}

} // namespace gen
