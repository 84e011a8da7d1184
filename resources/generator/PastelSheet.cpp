// The oil pastel brush sheet: 13 waxy marks on a transparent ground, the paper's tooth showing through where
// the stick pressed lightly.

#include "resources/generator/Pictures.h"
#include "resources/generator/Strokes.h"

namespace gen {

namespace {

constexpr int kCanvas = 720;

struct PastelStroke {
    std::vector<Pt> path;
    double width = 80;
    double pressure = 0.85; // peak pressure; above about 0.8 the wax fills all but the deepest hollows
    double attack = 0.08;   // fraction of the length over which the stick presses down
    double release = 0.22;  // fraction over which it lifts at the end
    double edge = 0.4;      // part of the half-width over which pressure falls at the sides
    double streaks = 0.3;   // drag lines along the stroke
    double taper = 0.0;     // narrowing towards the end (0 none, 1 to a point)
    uint32_t seed = 1;
};

// The paper under the marks: its peaks catch wax first. Values about 0 … 1.
Plane PaperTooth(uint32_t seed)
{
    Plane tooth(kCanvas, kCanvas, 0.0f);
    AddNoise(tooth, 110, 110, 1.0f, seed);
    AddNoise(tooth, 220, 220, 0.55f, seed + 1);
    AddNoise(tooth, 36, 36, 0.35f, seed + 2);
    Normalise(tooth);
    for (float &v : tooth.v)
        v = 0.5f + 0.22f * v;
    return tooth;
}

void PaintPastel(Plane &alpha, const Plane &tooth, const PastelStroke &s)
{
    const std::vector<Pt> path = SmoothPath(s.path);
    const int length = int(path.size());
    if (length < 3)
        return;
    const int half = int(std::ceil(s.width * 0.5 * 1.2)) + 4;
    const StrokeCoordinates c = MapAlongPath(path, half, alpha.w, alpha.h);
    const LatticeNoise edgeWobble(std::max(4, length / 9), 2, s.seed * 3 + 1);
    const LatticeNoise drag(std::max(4, length / 30), std::max(4, half), s.seed * 3 + 2);
    const LatticeNoise pressureWobble(std::max(3, length / 80), 1, s.seed * 3 + 3);
    ForRows(alpha.h, [&](int y) {
        for (int x = 0; x < alpha.w; ++x) {
            const float u = c.u.at(x, y);
            if (u < 0.0f)
                continue;
            const float v = c.v.at(x, y);
            const float t = u / float(length - 1);
            // Pressure along: down quickly, held with a little wavering, lifted at the end.
            float along = SmoothStep(0.0f, float(s.attack), t) * (1.0f - SmoothStep(1.0f - float(s.release), 1.0f, t));
            along *= 1.0f + 0.12f * pressureWobble.sample(u * pressureWobble.cellsX() / float(length), 0.5);
            // Pressure across: the stick's edges are crumbly, its width wavers.
            const float halfWidth = float(s.width * 0.5 * (1.0 - s.taper * t)) *
                                    (1.0f + 0.1f * edgeWobble.sample(u * edgeWobble.cellsX() / float(length), v > 0 ? 0.0 : 1.0));
            const float across = std::fabs(v) / std::max(1.0f, halfWidth);
            const float side = 1.0f - SmoothStep(1.0f - float(s.edge), 1.12f, across);
            float pressure = float(s.pressure) * along * side;
            pressure *= 1.0f + float(s.streaks) * drag.sample(u * drag.cellsX() / float(length), (v + half) * drag.cellsY() / float(2 * half));
            if (pressure <= 0.02f)
                continue;
            const float threshold = 0.92f - 0.85f * pressure;
            const float g = tooth.at(x, y);
            float a = SmoothStep(threshold - 0.09f, threshold + 0.09f, g);
            // The wax is not quite opaque where it only grazed the tooth.
            a *= 0.8f + 0.2f * Clamp01(pressure * 1.4f);
            float &dst = alpha.at(x, y);
            dst = 1.0f - (1.0f - dst) * (1.0f - a);
        }
    });
}

std::vector<Pt> Line(double x0, double y0, double x1, double y1, double bend, int points = 4)
{
    std::vector<Pt> p;
    const double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
    for (int i = 0; i < points; ++i) {
        const double t = double(i) / (points - 1);
        const double sag = bend * 4.0 * t * (1.0 - t);
        p.push_back({x0 + dx * t - dy / len * sag, y0 + dy * t + dx / len * sag});
    }
    return p;
}

// Crumbs of wax dropped around a mark.
void Crumbs(Plane &alpha, const Plane &tooth, Rng &rng, int count, double cx, double cy, double rx, double ry)
{
    for (int n = 0; n < count; ++n) {
        const double x = cx + rng.normal() * rx, y = cy + rng.normal() * ry;
        const double r = rng.range(1.5, 5.0);
        for (int yy = int(y - r - 1); yy <= int(y + r + 1); ++yy)
            for (int xx = int(x - r - 1); xx <= int(x + r + 1); ++xx) {
                if (xx < 0 || yy < 0 || xx >= alpha.w || yy >= alpha.h)
                    continue;
                const double d = std::sqrt((xx + 0.5 - x) * (xx + 0.5 - x) + (yy + 0.5 - y) * (yy + 0.5 - y));
                const float a = Clamp01(float(r - d)) * SmoothStep(0.35f, 0.5f, tooth.at(xx, yy));
                float &dst = alpha.at(xx, yy);
                dst = 1.0f - (1.0f - dst) * (1.0f - a);
            }
    }
}

Plane PastelMark(int index)
{
    Plane alpha(kCanvas, kCanvas, 0.0f);
    const Plane tooth = PaperTooth(500u + uint32_t(index));
    Rng rng(900u + uint32_t(index));
    auto stroke = [&](std::vector<Pt> path, double width, double pressure) {
        PastelStroke s;
        s.path = std::move(path);
        s.width = width;
        s.pressure = pressure;
        s.seed = uint32_t(rng.next());
        return s;
    };
    const double c = kCanvas * 0.5;
    switch (index) {
    case 0: { // the stick laid on its side: a broad band
        PastelStroke s = stroke(Line(c - 270, c + 20, c + 270, c - 30, -40), 190, 0.78);
        s.edge = 0.2;
        s.streaks = 0.25;
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 1: { // a firm line with the tip, curving
        PastelStroke s = stroke({{c - 280, c + 60}, {c - 120, c - 30}, {c + 60, c - 50}, {c + 270, c + 40}}, 70, 0.95);
        s.taper = 0.35;
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 2: { // hatching: five quick parallel strokes
        for (int k = 0; k < 5; ++k) {
            const double x = c - 200 + k * 100 + rng.range(-12, 12);
            PastelStroke s = stroke(Line(x - 60, c + 230, x + 70, c - 230, rng.range(-15, 15)), 48, rng.range(0.75, 0.95));
            s.attack = 0.04;
            s.release = 0.3;
            s.taper = 0.4;
            PaintPastel(alpha, tooth, s);
        }
        break;
    }
    case 3: { // a short heavy dab
        PastelStroke s = stroke({{c - 150, c + 20}, {c - 40, c - 10}, {c + 60, c - 5}, {c + 150, c - 30}}, 190, 1.0);
        s.attack = 0.2;
        s.release = 0.45;
        s.taper = 0.3;
        PaintPastel(alpha, tooth, s);
        Crumbs(alpha, tooth, rng, 14, c + 150, c, 30, 60);
        break;
    }
    case 4: { // an S-shaped sweep
        PastelStroke s = stroke({{c - 270, c + 90}, {c - 120, c + 110}, {c, c}, {c + 120, c - 110}, {c + 270, c - 90}}, 95, 0.88);
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 5: { // a light scumble: mostly the paper's peaks
        PastelStroke s = stroke(Line(c - 260, c + 10, c + 260, c - 20, 30), 230, 0.5);
        s.edge = 0.45;
        s.streaks = 0.35;
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 6: { // a swoosh pressed harder towards its end
        PastelStroke s = stroke({{c - 280, c - 80}, {c - 80, c + 20}, {c + 120, c + 30}, {c + 280, c - 60}}, 120, 0.92);
        s.attack = 0.55;
        s.release = 0.12;
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 7: { // a short thick bar across
        PastelStroke s = stroke(Line(c - 240, c + 40, c + 240, c - 40, -25), 140, 0.8);
        s.edge = 0.3;
        s.release = 0.35;
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 8: { // a wide diagonal stroke
        PastelStroke s = stroke(Line(c - 220, c + 200, c + 220, c - 200, 40), 130, 0.85);
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 9: { // an arch standing on two legs: the middle of the cell stays bare
        std::vector<Pt> arch{{c - 200, c + 300}, {c - 200, c + 100}};
        for (int k = 0; k <= 12; ++k) {
            const double a = kPi * k / 12.0;
            arch.push_back({c - 200 * Cos(a), c - 100 - 200 * Sin(a)});
        }
        arch.push_back({c + 200, c + 100});
        arch.push_back({c + 200, c + 300});
        PastelStroke s = stroke(arch, 70, 0.9);
        s.attack = 0.05;
        s.release = 0.1;
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 10: { // a soft smear blended with the finger
        PastelStroke s = stroke(Line(c - 250, c - 20, c + 250, c + 20, -30), 180, 1.0);
        s.edge = 0.55;
        s.streaks = 0.3;
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 11: { // a zigzag scribble, the stick kept on the paper at the turns
        PastelStroke s = stroke({{c - 250, c + 110}, {c - 150, c - 60}, {c - 60, c - 110}, {c + 10, c}, {c + 80, c + 110},
                                 {c + 170, c + 60}, {c + 250, c - 110}},
                                62, 0.85);
        s.attack = 0.05;
        s.release = 0.15;
        PaintPastel(alpha, tooth, s);
        break;
    }
    case 12: { // a comma: pressed, dragged and lifted, with crumbs
        PastelStroke s = stroke({{c - 250, c + 40}, {c - 100, c - 10}, {c + 80, c - 10}, {c + 250, c - 60}}, 150, 1.0);
        s.attack = 0.1;
        s.release = 0.45;
        s.taper = 0.8;
        PaintPastel(alpha, tooth, s);
        Crumbs(alpha, tooth, rng, 10, c - 230, c + 40, 25, 50);
        break;
    }
    default:
        break;
    }
    return alpha;
}

} // namespace

QImage MakePastelBrushes()
{
    Plane sheet(2048, 512, 0.0f);
    std::vector<Plane> cells(13);
    ForRows(13, [&](int i) { cells[size_t(i)] = FitMarkToCell(PastelMark(i), 256, 0, 5.5f / 255.0f); });
    for (int i = 0; i < 13; ++i)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                sheet.at((i % 8) * 256 + x, (i / 8) * 256 + y) = cells[size_t(i)].at(x, y);
    return ToColourWithAlpha(sheet, qRgb(0, 0, 0));
}

} // namespace gen
