// Picture frames. Each frame is a moulding: a profile (height and material across the border) run along the
// four sides and joined at the corners, lit from the upper left. The frame tool keeps the corners at their size
// and stretches the sides along their length, so the sides carry only patterns that run along them (grain,
// reeds, brushing); carving sits in the corners.

#include "resources/generator/Pictures.h"
#include "resources/generator/Plane.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace gen {

namespace {

enum class Mat : uint8_t { None, Walnut, Oak, DarkWood, Gold, Silver, Black, Board, BoardCore, Linen, Paint };

struct Profile {
    float height;
    Mat material;
};

struct FrameSpec {
    int w = 0, h = 0;
    int left = 0, top = 0, right = 0, bottom = 0; // the window starts this far in from each edge
    int inset = 0;                                // the moulding's outer edge lies this far in from the edge
    // Height (pixels) and material at distance d from the moulding's outer edge across a border of width.
    std::function<Profile(double d, double width)> profile;
    // Carving in the corners: extra height, given the position relative to the nearest outer corner (dx, dy ≥ 0
    // towards the inside) and the border widths there. Returns false when the point is not part of it.
    std::function<bool(double dx, double dy, double wx, double wy, Profile &p)> corner;
    // Shape of the frame's outline relative to the nearest outer corner: coverage 0 … 1 of a point that lies
    // outside the inset rectangle (may add lobes reaching the picture's corners).
    std::function<float(double dx, double dy)> lobe;
    // Wear of the outline along the sides (chips): depth in pixels at a position along a side.
    float chips = 0.0f;
    float dents = 0.0f;
    // Carving that runs along the sides: extra height at distance d across a border of width, position along.
    std::function<float(double d, double width, double along)> relief;
    uint32_t seed = 1;
};

struct Rgb {
    float r, g, b;
};
Rgb Mix(Rgb a, Rgb b, float t)
{
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}
Rgb Scale(Rgb a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}
float IntPower(float x, int n)
{
    float result = 1.0f;
    while (n > 0) {
        if (n & 1)
            result *= x;
        x *= x;
        n >>= 1;
    }
    return result;
}

// ---- profile pieces (d and the results in pixels) -----------------------------------------------------------

// A convex half-round from a to b rising by `rise` over base.
float Bead(double d, double a, double b, float base, float rise)
{
    const double t = (d - a) / (b - a) * 2.0 - 1.0;
    return base + rise * float(std::sqrt(std::max(0.0, 1.0 - t * t)));
}
// A concave quarter-round from height h0 at a to h1 at b.
float Cove(double d, double a, double b, float h0, float h1)
{
    const double t = Clamp((d - a) / (b - a), 0.0, 1.0);
    return h1 + (h0 - h1) * float(1.0 - std::sqrt(std::max(0.0, 1.0 - (1.0 - t) * (1.0 - t))));
}
// A convex quarter-round falling from h0 at a to h1 at b (an ovolo).
float Ovolo(double d, double a, double b, float h0, float h1)
{
    const double t = Clamp((d - a) / (b - a), 0.0, 1.0);
    return h1 + (h0 - h1) * float(std::sqrt(std::max(0.0, 1.0 - t * t)));
}
float Ramp(double d, double a, double b, float h0, float h1)
{
    const double t = Clamp((d - a) / (b - a), 0.0, 1.0);
    return Lerp(h0, h1, float(t));
}

// ---- rendering ----------------------------------------------------------------------------------------------

QImage RenderFrame(const FrameSpec &f)
{
    const int w = f.w, h = f.h;
    Plane height(w, h, 0.0f), cover(w, h, 0.0f), across(w, h, 0.0f);
    std::vector<uint8_t> material(size_t(w) * size_t(h), uint8_t(Mat::None));
    std::vector<uint8_t> side(size_t(w) * size_t(h), 0); // 0 top, 1 bottom, 2 left, 3 right; 4 corner carving
    const LatticeNoise chipNoise(64, 1, f.seed + 1), chipFine(400, 1, f.seed + 2);
    Plane dents(w, h, 0.0f);
    if (f.dents > 0.0f) {
        AddNoise(dents, std::max(4, w / 30), std::max(4, h / 30), f.dents, f.seed + 3);
        AddNoise(dents, std::max(4, w / 8), std::max(4, h / 8), f.dents * 0.4f, f.seed + 4);
    }

    ForRows(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Distances from the picture's four edges and the moulding's widths.
            const double e[4] = {py, h - py, px, w - px};
            const double width[4] = {double(f.top - f.inset), double(f.bottom - f.inset), double(f.left - f.inset), double(f.right - f.inset)};
            // The window: fully inside every border.
            const double inWindow = std::min({e[0] - f.top, e[1] - f.bottom, e[2] - f.left, e[3] - f.right});
            if (inWindow >= 0.5)
                continue;
            // Mitre: the side whose border this point is relatively deepest in... the least deep one wins.
            int s = 0;
            double best = 1e9;
            for (int k = 0; k < 4; ++k) {
                const double r = (e[k] - f.inset) / width[k];
                if (r < best) {
                    best = r;
                    s = k;
                }
            }
            const double d = e[s] - f.inset;
            // Outline: the inset rectangle, worn by chips, plus any lobes at the corners.
            float outer = Clamp01(float(d + 0.5));
            if (f.chips > 0.0f) {
                const double along = (s < 2 ? px : py) / 173.0 + s * 17.0;
                const float depth = f.chips * SmoothStep(0.35f, 0.9f, chipNoise.sample(along, 0.5)) * (0.6f + 0.4f * chipFine.sample(along * 6.0, 0.5));
                outer = std::min(outer, Clamp01(float(d - depth + 0.5)));
            }
            const double cdx = std::min(px, w - px), cdy = std::min(py, h - py);
            if (f.lobe)
                outer = std::max(outer, f.lobe(cdx, cdy));
            const float inner = Clamp01(float(-inWindow + 0.5));
            const float c = std::min(outer, inner);
            if (c <= 0.0f)
                continue;
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            Profile p = f.profile(Clamp(d, 0.0, width[s]), width[s]);
            uint8_t sideCode = uint8_t(s);
            if (f.corner) {
                Profile q;
                const double wx = (px < w * 0.5 ? f.left : f.right), wy = (py < h * 0.5 ? f.top : f.bottom);
                if (f.corner(cdx, cdy, wx, wy, q)) {
                    p = q;
                    sideCode = 4;
                }
            }
            if (sideCode < 4 && f.relief)
                p.height += f.relief(Clamp(d, 0.0, width[s]), width[s], s < 2 ? px : py);
            height.v[i] = p.height + dents.v[i];
            material[i] = uint8_t(p.material);
            side[i] = sideCode;
            // Corner blocks are cut with their grain running across the picture.
            across.v[i] = float(sideCode == 4 ? cdy : d);
            cover.v[i] = c;
        }
    });

    // Hollows collect shadow: compare each point with its surroundings.
    const Plane around = BoxBlur(height, 9, 2, false);

    // Grain and surface detail, in both directions (sides run horizontally or vertically); only the materials
    // with a direction need the directional planes.
    bool directional = false;
    for (uint8_t m : material)
        directional = directional || (m != uint8_t(Mat::None) && m != uint8_t(Mat::Gold) && m != uint8_t(Mat::Black) &&
                                      m != uint8_t(Mat::Board) && m != uint8_t(Mat::BoardCore));
    Plane grainH(w, h, 0.0f), grainV(w, h, 0.0f), poreH(w, h, 0.0f), poreV(w, h, 0.0f), mottle(w, h, 0.0f), fine(w, h, 0.0f);
    if (directional) {
        AddNoise(grainH, std::max(2, w / 420), std::max(4, h / 20), 1.0f, f.seed + 10);
        AddNoise(grainH, std::max(2, w / 160), std::max(4, h / 9), 0.35f, f.seed + 11);
        AddNoise(grainV, std::max(4, w / 20), std::max(2, h / 420), 1.0f, f.seed + 12);
        AddNoise(grainV, std::max(4, w / 9), std::max(2, h / 160), 0.35f, f.seed + 13);
        AddNoise(poreH, std::max(4, w / 24), std::max(4, h * 2 / 3), 1.0f, f.seed + 14);
        AddNoise(poreV, std::max(4, w * 2 / 3), std::max(4, h / 24), 1.0f, f.seed + 15);
    }
    AddNoise(mottle, std::max(2, w / 90), std::max(2, h / 90), 1.0f, f.seed + 16);
    AddNoise(mottle, std::max(4, w / 25), std::max(4, h / 25), 0.5f, f.seed + 17);
    AddNoise(fine, std::max(4, w / 3), std::max(4, h / 3), 1.0f, f.seed + 18);

    const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
    const float lLen = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float Lx = lx / lLen, Ly = ly / lLen, Lz = lz / lLen;
    // Half-way vector between the light and a viewer straight above.
    const float hxr = Lx, hyr = Ly, hzr = Lz + 1.0f;
    const float hLen = std::sqrt(hxr * hxr + hyr * hyr + hzr * hzr);
    const float Hx = hxr / hLen, Hy = hyr / hLen, Hz = hzr / hLen;

    Plane R(w, h, 0.0f), G(w, h, 0.0f), B(w, h, 0.0f);
    ForRows(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (cover.v[i] <= 0.0f)
                continue;
            // Slopes from the neighbours that belong to the frame (the window and the outside are not ground).
            auto hAt = [&](int xx, int yy) {
                xx = Clamp(xx, 0, w - 1);
                yy = Clamp(yy, 0, h - 1);
                const size_t j = size_t(yy) * size_t(w) + size_t(xx);
                return cover.v[j] > 0.0f ? height.v[j] : height.v[i];
            };
            const float dx = (hAt(x + 1, y) - hAt(x - 1, y)) * 0.5f, dy = (hAt(x, y + 1) - hAt(x, y - 1)) * 0.5f;
            const float inv = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
            const float nx = -dx * inv, ny = -dy * inv, nz = inv;
            const float diffuse = std::max(0.0f, nx * Lx + ny * Ly + nz * Lz);
            const float nh = std::max(0.0f, nx * Hx + ny * Hy + nz * Hz);
            const float cavity = Clamp01((around.v[i] - height.v[i]) / 10.0f);
            const int sd = side[i];
            const bool horizontal = sd == 0 || sd == 1 || sd == 4;
            const float grain = horizontal ? grainH.v[i] : grainV.v[i];
            const float pore = horizontal ? poreH.v[i] : poreV.v[i];
            const float d = across.v[i];

            Rgb base{0.5f, 0.5f, 0.5f};
            float specular = 0.05f, shininess = 10.0f;
            Rgb specColour{1.0f, 1.0f, 1.0f};
            auto wood = [&](Rgb light, Rgb dark, float rings) {
                // Growth rings cut at a slant show as stripes wandering along the side.
                const float phase = d / rings + 2.2f * grain;
                const float ring = phase - std::floor(phase);
                const float late = SmoothStep(0.55f, 0.92f, ring) * (1.0f - SmoothStep(0.92f, 1.0f, ring));
                const float t = Clamp01(0.15f + 0.55f * late + 0.18f * pore + 0.1f * mottle.v[i]);
                return Mix(light, dark, t);
            };
            switch (Mat(material[i])) {
            case Mat::Walnut:
                base = wood({0.45f, 0.29f, 0.17f}, {0.2f, 0.115f, 0.065f}, 9.0f);
                specular = 0.16f;
                shininess = 18.0f;
                break;
            case Mat::Oak:
                base = wood({0.8f, 0.64f, 0.43f}, {0.58f, 0.41f, 0.24f}, 7.0f);
                specular = 0.1f;
                shininess = 12.0f;
                break;
            case Mat::DarkWood:
                base = wood({0.3f, 0.18f, 0.1f}, {0.12f, 0.068f, 0.04f}, 8.0f);
                specular = 0.22f;
                shininess = 24.0f;
                break;
            case Mat::Gold: {
                // Gold leaf over red bole: the leaf is worn through on the high, handled places.
                const float rub = 0.5f + 0.3f * fine.v[i] + 0.3f * mottle.v[i] + 0.05f * (height.v[i] - around.v[i]);
                const float wear = SmoothStep(0.86f, 0.98f, rub);
                base = Mix({0.78f, 0.6f, 0.29f}, {0.5f, 0.24f, 0.13f}, 0.7f * wear);
                // Old gilding darkens in the hollows, where it was never rubbed.
                base = Scale(base, (0.93f + 0.07f * mottle.v[i]) * (1.0f - 0.25f * cavity));
                specular = 0.75f * (1.0f - 0.6f * wear);
                shininess = 22.0f;
                specColour = {1.0f, 0.88f, 0.6f};
                break;
            }
            case Mat::Silver: {
                const float brush = 0.5f + 0.5f * pore;
                base = Scale({0.66f, 0.67f, 0.69f}, 0.9f + 0.12f * brush + 0.04f * mottle.v[i]);
                specular = 0.7f;
                shininess = 30.0f;
                specColour = {0.95f, 0.97f, 1.0f};
                break;
            }
            case Mat::Black:
                base = Scale({0.05f, 0.05f, 0.055f}, 1.0f + 0.08f * mottle.v[i]);
                specular = 0.3f;
                shininess = 36.0f;
                break;
            case Mat::Board:
                base = Scale({0.95f, 0.94f, 0.905f}, 1.0f + 0.012f * fine.v[i] + 0.008f * mottle.v[i]);
                specular = 0.02f;
                break;
            case Mat::BoardCore:
                base = Scale({0.99f, 0.985f, 0.965f}, 1.0f + 0.01f * fine.v[i]);
                specular = 0.02f;
                break;
            case Mat::Linen: {
                const float weave = float(Sin(x * kTwoPi / 4.6) * Sin(y * kTwoPi / 4.4));
                base = Scale({0.83f, 0.78f, 0.68f}, 1.0f + 0.09f * weave + 0.04f * fine.v[i] + 0.025f * mottle.v[i] + 0.04f * pore);
                specular = 0.03f;
                break;
            }
            case Mat::Paint: {
                // Chalky paint laid with a brush along the side, worn through to grey wood along the edges and
                // ridges where hands and dusters rubbed it, with grime left in the hollows.
                const float slope = Clamp01(std::sqrt(dx * dx + dy * dy) * 1.5f);
                const float rub = 0.35f * slope + 0.3f * (0.5f + 0.5f * pore) + 0.25f * (0.5f + 0.5f * mottle.v[i]) + 0.2f * (0.5f + 0.5f * fine.v[i]) +
                                  0.25f * (1.0f - SmoothStep(0.0f, 26.0f, d));
                const float bare = SmoothStep(0.62f, 0.68f, rub);
                const Rgb paint = Scale({0.56f, 0.64f, 0.66f}, (0.95f + 0.06f * mottle.v[i] + 0.04f * pore) * (1.0f - 0.35f * cavity));
                const Rgb weathered = wood({0.58f, 0.52f, 0.44f}, {0.36f, 0.31f, 0.26f}, 6.0f);
                base = Mix(paint, weathered, bare);
                specular = 0.04f;
                break;
            }
            case Mat::None:
                break;
            }
            // A fine dark line where two pieces meet at a mitre.
            float joint = 1.0f;
            if (sd < 4 && Mat(material[i]) != Mat::Board && Mat(material[i]) != Mat::BoardCore) {
                const double px = x + 0.5, py = y + 0.5;
                const double e[4] = {py, h - py, px, w - px};
                const double width[4] = {double(f.top - f.inset), double(f.bottom - f.inset), double(f.left - f.inset), double(f.right - f.inset)};
                double r0 = 1e9, r1 = 1e9;
                for (int k = 0; k < 4; ++k) {
                    const double r = (e[k] - f.inset) / width[k];
                    if (r < r0) {
                        r1 = r0;
                        r0 = r;
                    } else if (r < r1) {
                        r1 = r;
                    }
                }
                const double gap = (r1 - r0) * std::min({width[0], width[1], width[2], width[3]});
                joint = 0.72f + 0.28f * SmoothStep(0.0f, 1.2f, float(gap));
            }
            const float shade = (0.42f + 0.58f * diffuse / Lz) * (1.0f - 0.45f * cavity) * joint;
            const float spec = specular * IntPower(nh, int(shininess));
            R.v[i] = base.r * shade + spec * specColour.r;
            G.v[i] = base.g * shade + spec * specColour.g;
            B.v[i] = base.b * shade + spec * specColour.b;
        }
    });
    return ToRgba(R, G, B, cover);
}

// ---- the designs ----------------------------------------------------------------------------------------------

// 1: carved walnut with reeded torus and rosette corner blocks.
FrameSpec WalnutFrame()
{
    FrameSpec f;
    f.w = 2225;
    f.h = 2196;
    f.left = f.right = f.top = f.bottom = 250;
    f.seed = 101;
    f.profile = [](double d, double W) {
        const double k = W / 250.0;
        d /= k;
        float hgt;
        if (d < 8)
            hgt = Ovolo(8 - d, 0, 8, 40, 32);
        else if (d < 36)
            hgt = Bead(d, 8, 36, 38, 10);
        else if (d < 56)
            hgt = 37;
        else if (d < 150)
            hgt = Cove(d, 56, 150, 37, 12);
        else if (d < 214) {
            hgt = Bead(d, 150, 214, 12, 20);
            hgt += 1.6f * float(std::fabs(Sin((d - 150) * kPi / 12.8))); // reeds along the torus
        } else if (d < 234)
            hgt = Cove(d, 214, 234, 14, 6);
        else
            hgt = Bead(d, 234, 250, 4, 5) + Ramp(d, 244, 250, 2, -2);
        return Profile{float(hgt * k), Mat::Walnut};
    };
    f.corner = [](double dx, double dy, double wx, double wy, Profile &p) {
        if (dx >= wx || dy >= wy)
            return false;
        // A square block with a chamfered edge and a carved rosette.
        const double edge = std::min({dx, dy, wx - dx, wy - dy});
        double hgt = 44.0 - std::max(0.0, 12.0 - edge) * 0.9;
        const double cx = wx * 0.5, cy = wy * 0.5;
        const double rx = dx - cx, ry = dy - cy;
        const double r = std::sqrt(rx * rx + ry * ry);
        const double R = std::min(wx, wy) * 0.36;
        if (r < R * 1.08) {
            const double th = Atan2(ry, rx);
            const double petal = R * (0.72 + 0.28 * std::fabs(Cos(4.0 * th)));
            if (r < petal) {
                const double t = r / petal;
                hgt += 16.0 * std::sqrt(std::max(0.0, 1.0 - t * t)) + 2.0 * Cos(8.0 * th) * t;
            }
            if (r < R * 0.22)
                hgt += 8.0 * std::sqrt(std::max(0.0, 1.0 - (r / (R * 0.22)) * (r / (R * 0.22))));
        }
        // A groove framing the rosette.
        const double ring = std::fabs(r - R * 1.18);
        if (ring < 5.0)
            hgt -= 4.0 * std::sqrt(1.0 - (ring / 5.0) * (ring / 5.0));
        p = Profile{float(hgt), Mat::Walnut};
        return true;
    };
    return f;
}

// 2 (and the initial Frame): gilded, with shell cartouches reaching out at the corners.
FrameSpec GildedFrame()
{
    FrameSpec f;
    f.w = 2244;
    f.h = 2424;
    f.left = f.right = 300;
    f.top = f.bottom = 280;
    f.inset = 40;
    f.seed = 202;
    f.profile = [](double d, double W) {
        const double t = d / W;
        float hgt;
        if (t < 0.06)
            hgt = Bead(t, 0.0, 0.06, 20, 16);
        else if (t < 0.13)
            hgt = Cove(t, 0.06, 0.13, 24, 14);
        else if (t < 0.52) {
            // A bold swelling carved with leaves running along the side.
            const double u = (t - 0.13) / 0.39;
            hgt = 14 + 46 * float(Sin(u * kPi) * (0.85 + 0.15 * (1 - u)));
        } else if (t < 0.66)
            hgt = Cove(t, 0.52, 0.66, 20, 6);
        else if (t < 0.78)
            hgt = Bead(t, 0.66, 0.78, 6, 14);
        else if (t < 0.93)
            hgt = Ramp(t, 0.78, 0.93, 8, 4);
        else
            hgt = Bead(t, 0.93, 1.0, 2, 5);
        return Profile{hgt, Mat::Gold};
    };
    // Gadroons carved in the swelling: slanting lobes side by side along the moulding.
    const auto wander = std::make_shared<LatticeNoise>(2048, 4, 2021);
    f.relief = [wander](double d, double W, double along) {
        const double t = d / W;
        if (t < 0.14 || t > 0.51)
            return 0.0f;
        const double a = (t - 0.14) / 0.37;
        const float fade = float(Sin(a * kPi));
        const double phase = along / 46.0 + 0.9 * a + 0.08 * wander->sample(along / 40.0, 1.0);
        const float lobe = float(std::sqrt(std::fabs(Sin(phase * kPi))));
        return fade * (11.0f * lobe - 6.0f);
    };
    // A shell at each corner: fluted lobes fanning out from a point inside the mitre.
    f.corner = [](double dx, double dy, double wx, double wy, Profile &p) {
        const double cx = wx * 0.36, cy = wy * 0.36;
        const double rx = dx - cx, ry = dy - cy;
        const double r = std::sqrt(rx * rx + ry * ry);
        const double R = std::min(wx, wy) * 0.5;
        if (r > R)
            return false;
        const double th = Atan2(ry, rx);
        const double t = r / R;
        double hgt = 30.0 + 40.0 * std::sqrt(std::max(0.0, 1.0 - t * t));
        hgt += 7.0 * (1.0 - t) * std::fabs(Cos(th * 7.0)); // flutes
        if (t > 0.82)
            hgt += 9.0 * Sin((t - 0.82) / 0.18 * kPi); // a rolled rim
        if (t < 0.16)
            hgt += 10.0 * (1.0 - t / 0.16); // the boss
        p = Profile{float(hgt), Mat::Gold};
        return true;
    };
    f.lobe = [](double dx, double dy) {
        // The shell's rim reaches past the moulding's edge towards the picture's corner.
        const double cx = 300 * 0.36, cy = 280 * 0.36;
        const double r = std::sqrt((dx - cx) * (dx - cx) + (dy - cy) * (dy - cy));
        return Clamp01(float(std::min(300, 280) * 0.5 + 0.5 - r));
    };
    return f;
}

// 3: a white mat with a bevelled window, in a thin oak rim.
FrameSpec MatFrame()
{
    FrameSpec f;
    f.w = 1122;
    f.h = 1212;
    f.left = f.right = 210;
    f.top = f.bottom = 220;
    f.seed = 303;
    f.profile = [](double d, double W) {
        if (d < 34) {
            float hgt = d < 6 ? Ovolo(6 - d, 0, 6, 14, 10) : (d < 28 ? Bead(d, 6, 28, 10, 6) : Ramp(d, 28, 34, 12, 6));
            return Profile{hgt, Mat::Oak};
        }
        if (d < W - 7)
            return Profile{5.0f - 0.6f * SmoothStep(34.0f, 40.0f, float(d)), Mat::Board};
        return Profile{Ramp(d, W - 7, W, 4.4f, -2.6f), Mat::BoardCore};
    };
    return f;
}

// 4: slim satin black.
FrameSpec BlackFrame()
{
    FrameSpec f;
    f.w = 816;
    f.h = 1456;
    f.left = f.right = f.top = f.bottom = 56;
    f.seed = 404;
    f.profile = [](double d, double) {
        float hgt;
        if (d < 9)
            hgt = Ovolo(9 - d, 0, 9, 22, 14);
        else if (d < 42)
            hgt = 22 - 0.05f * float(d - 9);
        else if (d < 46)
            hgt = Ramp(d, 42, 46, 20.4f, 12);
        else
            hgt = Ramp(d, 46, 56, 12, 9);
        return Profile{hgt, Mat::Black};
    };
    return f;
}

// 5: an old painted frame, chipped and dented.
FrameSpec DistressedFrame()
{
    FrameSpec f;
    f.w = 2260;
    f.h = 3000;
    f.left = f.right = 230;
    f.top = f.bottom = 240;
    f.inset = 6;
    f.chips = 16.0f;
    f.dents = 0.9f;
    f.seed = 505;
    f.profile = [](double d, double W) {
        const double t = d / W;
        float hgt;
        if (t < 0.05)
            hgt = Ovolo(0.05 - t, 0, 0.05, 30, 22);
        else if (t < 0.62)
            hgt = 30 - 4 * float((t - 0.05) / 0.57);
        else if (t < 0.7)
            hgt = Cove(t, 0.62, 0.7, 26, 16);
        else if (t < 0.84)
            hgt = Bead(t, 0.7, 0.84, 16, 12);
        else
            hgt = Ramp(t, 0.84, 1.0, 16, 10);
        return Profile{hgt, Mat::Paint};
    };
    return f;
}

// 6: brushed silver with rounded outer corners.
FrameSpec SilverFrame()
{
    FrameSpec f;
    f.w = 1100;
    f.h = 1100;
    f.left = f.right = f.top = f.bottom = 95;
    f.inset = 0;
    f.seed = 606;
    f.profile = [](double d, double) {
        float hgt;
        if (d < 70)
            hgt = Bead(d, -10, 70, 6, 26);
        else if (d < 78)
            hgt = Cove(d, 70, 78, 14, 8);
        else
            hgt = Ramp(d, 78, 95, 9, 5);
        return Profile{hgt, Mat::Silver};
    };
    // Rounded outer corners: cut the square corner away outside a quarter circle.
    f.corner = nullptr;
    return f;
}

// 7: dark walnut with a gilded fillet and a linen liner.
FrameSpec LinerFrame()
{
    FrameSpec f;
    f.w = 2024;
    f.h = 2416;
    f.left = f.right = 260;
    f.top = f.bottom = 270;
    f.seed = 707;
    f.profile = [](double d, double W) {
        const double t = d / W;
        if (t < 0.44) {
            float hgt;
            if (t < 0.05)
                hgt = Ovolo(0.05 - t, 0, 0.05, 44, 34);
            else if (t < 0.12)
                hgt = Bead(t, 0.05, 0.12, 40, 8);
            else if (t < 0.3)
                hgt = Cove(t, 0.12, 0.3, 42, 26);
            else
                hgt = Ovolo(t, 0.3, 0.44, 34, 18);
            return Profile{hgt, Mat::DarkWood};
        }
        if (t < 0.5)
            return Profile{Bead(t, 0.44, 0.5, 16, 9), Mat::Gold};
        if (t < 0.95)
            return Profile{Ramp(t, 0.5, 0.95, 14, 6), Mat::Linen};
        return Profile{Bead(t, 0.95, 1.0, 4, 4), Mat::Gold};
    };
    return f;
}

} // namespace

QImage MakeFrame(int number)
{
    FrameSpec f;
    switch (number) {
    case 1:
        f = WalnutFrame();
        break;
    case 2:
        f = GildedFrame();
        break;
    case 3:
        f = MatFrame();
        break;
    case 4:
        f = BlackFrame();
        break;
    case 5:
        f = DistressedFrame();
        break;
    case 6: {
        f = SilverFrame();
        QImage image = RenderFrame(f);
        // Round the outer corners.
        const double radius = 64.0;
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const double dx = std::min(x + 0.5, image.width() - x - 0.5), dy = std::min(y + 0.5, image.height() - y - 0.5);
                if (dx >= radius || dy >= radius)
                    continue;
                const double r = std::sqrt((radius - dx) * (radius - dx) + (radius - dy) * (radius - dy));
                const float keep = Clamp01(float(radius - r + 0.5));
                const int a = int(qAlpha(row[x]) * keep + 0.5f);
                row[x] = a ? qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), a) : 0u;
            }
        }
        return image;
    }
    case 7:
        f = LinerFrame();
        break;
    default:
        return {};
    }
    return RenderFrame(f);
}

} // namespace gen
