#include "resources/generator/Strokes.h"

#include <algorithm>
#include <climits>

namespace gen {

namespace {

Pt CatmullRom(const Pt &p0, const Pt &p1, const Pt &p2, const Pt &p3, double t)
{
    const double t2 = t * t, t3 = t2 * t;
    auto f = [&](double a, double b, double c, double d) {
        return 0.5 * ((2.0 * b) + (-a + c) * t + (2.0 * a - 5.0 * b + 4.0 * c - d) * t2 + (-a + 3.0 * b - 3.0 * c + d) * t3);
    };
    return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)};
}

double Distance(const Pt &a, const Pt &b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// Width of the brush along the path, u in [0, 1].
double WidthProfile(const BristleStroke &s, double u)
{
    double w = 1.0;
    if (s.startTaper > 0.0 && u < s.startTaper) {
        const float t = float(u / s.startTaper);
        w = Lerp(float(s.startWidth), 1.0f, t * (2.0f - t));
    }
    if (s.endTaper > 0.0 && u > 1.0 - s.endTaper) {
        const float t = Clamp01(float((u - (1.0 - s.endTaper)) / s.endTaper));
        w *= Lerp(1.0f, float(s.endWidth), t * t * (3.0f - 2.0f * t));
    }
    return w;
}

} // namespace

std::vector<Pt> SmoothPath(const std::vector<Pt> &points)
{
    std::vector<Pt> dense;
    if (points.size() < 2)
        return points;
    // Dense samples of the spline, then points spaced one pixel apart along it.
    std::vector<Pt> ext;
    ext.push_back({2 * points[0].x - points[1].x, 2 * points[0].y - points[1].y});
    ext.insert(ext.end(), points.begin(), points.end());
    const size_t n = points.size();
    ext.push_back({2 * points[n - 1].x - points[n - 2].x, 2 * points[n - 1].y - points[n - 2].y});
    for (size_t i = 1; i + 2 < ext.size(); ++i) {
        const int steps = std::max(8, int(Distance(ext[i], ext[i + 1]) * 4.0));
        for (int k = 0; k < steps; ++k)
            dense.push_back(CatmullRom(ext[i - 1], ext[i], ext[i + 1], ext[i + 2], double(k) / steps));
    }
    dense.push_back(points.back());
    std::vector<Pt> out{dense[0]};
    double carried = 0.0;
    for (size_t i = 1; i < dense.size(); ++i) {
        const double d = Distance(dense[i - 1], dense[i]);
        double along = 1.0 - carried;
        while (along <= d) {
            const double t = along / d;
            out.push_back({dense[i - 1].x + (dense[i].x - dense[i - 1].x) * t, dense[i - 1].y + (dense[i].y - dense[i - 1].y) * t});
            along += 1.0;
        }
        carried = d - (along - 1.0);
    }
    return out;
}

StrokeCoordinates MapAlongPath(const std::vector<Pt> &path, int half, int width, int height)
{
    StrokeCoordinates c{Plane(width, height, -1.0f), Plane(width, height, 0.0f)};
    const int length = int(path.size());
    if (length < 3)
        return c;
    std::vector<Pt> normal(static_cast<size_t>(length));
    for (int k = 0; k < length; ++k) {
        const Pt &a = path[size_t(std::max(0, k - 2))];
        const Pt &b = path[size_t(std::min(length - 1, k + 2))];
        const double d = std::max(1e-9, Distance(a, b));
        normal[size_t(k)] = {-(b.y - a.y) / d, (b.x - a.x) / d};
    }
    Plane best(width, height, 1e9f);
    for (int k = 0; k + 1 < length; ++k) {
        const Pt &p0 = path[size_t(k)], &p1 = path[size_t(k + 1)];
        const Pt seg{p1.x - p0.x, p1.y - p0.y};
        const double segLen2 = std::max(1e-9, seg.x * seg.x + seg.y * seg.y);
        const Pt mid{(p0.x + p1.x) * 0.5, (p0.y + p1.y) * 0.5};
        const Pt midNormal{(normal[size_t(k)].x + normal[size_t(k + 1)].x) * 0.5, (normal[size_t(k)].y + normal[size_t(k + 1)].y) * 0.5};
        int lastX = INT32_MIN, lastY = INT32_MIN;
        // Walk across the path at this step and look at the pixels around the walk.
        for (int j = -half; j <= half; ++j) {
            const int qx = int(std::floor(mid.x + midNormal.x * j)), qy = int(std::floor(mid.y + midNormal.y * j));
            if (qx == lastX && qy == lastY)
                continue;
            lastX = qx;
            lastY = qy;
            for (int y = std::max(0, qy - 1); y <= std::min(height - 1, qy + 1); ++y) {
                for (int x = std::max(0, qx - 1); x <= std::min(width - 1, qx + 1); ++x) {
                    const double px = x + 0.5, py = y + 0.5;
                    const double t = ((px - p0.x) * seg.x + (py - p0.y) * seg.y) / segLen2;
                    // Overlapping a little beyond each step closes the wedges on the outside of bends; the
                    // nearest step wins where they overlap.
                    if (t < -0.35 || t >= 1.35 || (k == 0 && t < 0.0) || (k + 2 == length && t > 1.0))
                        continue;
                    const double nx = normal[size_t(k)].x + (normal[size_t(k + 1)].x - normal[size_t(k)].x) * t;
                    const double ny = normal[size_t(k)].y + (normal[size_t(k + 1)].y - normal[size_t(k)].y) * t;
                    const double cx = p0.x + seg.x * t, cy = p0.y + seg.y * t;
                    const double v = (px - cx) * nx + (py - cy) * ny;
                    if (std::fabs(v) > half)
                        continue;
                    const float av = float(std::fabs(v));
                    if (av >= best.at(x, y))
                        continue;
                    best.at(x, y) = av;
                    c.u.at(x, y) = float(k + t);
                    c.v.at(x, y) = float(v);
                }
            }
        }
    }
    return c;
}

void PaintBristleStroke(Plane &alpha, const BristleStroke &s)
{
    const std::vector<Pt> path = SmoothPath(s.path);
    const int length = int(path.size());
    if (length < 3)
        return;
    Rng rng(s.seed);

    // The stroke is painted in a straight strip first (u along the path, v across it), then bent onto the path.
    const double maxRelWidth = std::max({1.0, s.startWidth, s.endWidth});
    const int half = int(std::ceil(s.width * 0.5 * maxRelWidth * 1.25 + s.wobble * 3 + s.splay * 3 + 6));
    Plane strip(length, 2 * half + 1);

    // Wander of the bristles and the tooth the dry paint breaks on, both fixed to the strip.
    const LatticeNoise wander(std::max(4, length / 40), 64, rng.fork(1).next() & 0xffffffffu);
    Plane tooth(strip.w, strip.h, 0.0f), toothFine(strip.w, strip.h, 0.0f);
    AddNoise(tooth, std::max(8, length / 7), std::max(8, strip.h / 2), 1.0f, uint32_t(rng.fork(2).next()));
    AddNoise(toothFine, std::max(8, length / 3), std::max(8, strip.h), 1.0f, uint32_t(rng.fork(3).next()));
    const LatticeNoise widthWobble(std::max(3, length / 90), 1, rng.fork(4).next() & 0xffffffffu);

    std::vector<double> widthAt(static_cast<size_t>(length));
    for (int u = 0; u < length; ++u) {
        const double t = double(u) / (length - 1);
        widthAt[size_t(u)] = s.width * WidthProfile(s, t) * (1.0 + 0.05 * widthWobble.sample(u * widthWobble.cellsX() / double(length), 0.5));
    }

    const int total = s.bristles + s.strays;
    const double spacing = s.width / std::max(1, s.bristles);
    // Bristles gather in clumps that carry more or less paint: broad bands across the stroke.
    const LatticeNoise clumps(std::max(3, s.bristles / 9), 1, rng.fork(5).next() & 0xffffffffu);
    // The brush lands unevenly: some bristles touch the paper a little later than others.
    const LatticeNoise landing(std::max(3, s.bristles / 6), 1, rng.fork(6).next() & 0xffffffffu);
    for (int i = 0; i < total; ++i) {
        const bool stray = i >= s.bristles;
        // Lateral place of the bristle, −1 … 1 across the brush: roughly even, but not combed.
        const double even = -1.0 + 2.0 * (i + 0.5) / s.bristles;
        double offset = stray ? (rng.chance(0.5) ? 1.0 : -1.0) * rng.range(0.94, 1.06)
                              : Lerp(float(even), float(rng.range(-1.0, 1.0)), 0.1f) + (rng.uniform() - 0.5) * 1.2 / s.bristles;
        offset = Clamp(offset, -1.2, 1.2);
        const double edge = std::min(1.0, std::fabs(offset));
        const double radius = std::max(0.45, spacing * 0.5 * s.bristleSize * rng.range(0.6, 1.4) * (stray ? 0.6 : 1.0));
        const float clump = clumps.sample((offset + 1.0) * 0.5 * clumps.cellsX(), 0.5);
        const double paint = s.load * (1.0 - s.streak * rng.uniform()) * (stray ? 0.7 : 1.0) * (1.0 + 0.12 * clump);
        double reach = s.reach * (1.0 + s.reachSpread * 2.0 * (rng.uniform() - 0.5)) * (1.0 - 0.18 * edge * edge);
        if (stray)
            reach *= rng.range(0.25, 0.7);
        const double start = (s.roundStart * (1.0 - std::sqrt(std::max(0.0, 1.0 - edge * edge))) * s.width * 0.5 +
                              (0.5 + 0.5 * landing.sample((offset + 1.0) * 0.5 * landing.cellsX(), 0.5)) * 0.03 * length +
                              rng.range(0.0, 0.01) * length) /
                             length;
        const double fadeLength = std::max(0.02, reach * s.fade);
        const double lane = rng.range(0.0, 63.0);
        const int u0 = std::max(0, int(start * (length - 1)));
        const int u1 = std::min(length - 1, int(reach * (length - 1)) + 1);
        for (int u = u0; u <= u1; ++u) {
            const double t = double(u) / (length - 1);
            double ink = Clamp01(float((reach - t) / fadeLength));
            ink = std::sqrt(ink) * paint;
            // The first touch of each bristle is soft over a few pixels.
            ink *= Clamp01(float((u - u0 + 1) / 3.0));
            if (ink <= 0.0)
                continue;
            const double endWander = s.splay * Clamp01(float((t - 0.55) / 0.45));
            const double wobbleAmount = s.wobble + endWander;
            const double centre = half + offset * widthAt[size_t(u)] * 0.5 +
                                  wobbleAmount * wander.sample(u * wander.cellsX() / double(length), lane);
            const int v0 = std::max(0, int(std::floor(centre - radius - 1.0)));
            const int v1 = std::min(strip.h - 1, int(std::ceil(centre + radius + 1.0)));
            for (int v = v0; v <= v1; ++v) {
                const double d = std::fabs(v - centre);
                const float cover = Clamp01(float(radius + 0.5 - d));
                if (cover <= 0.0f)
                    continue;
                // A thinning bristle skips the hollows of the paper: broken, streaky paint.
                const float g = 0.5f + 0.35f * tooth.at(u, v) + 0.2f * toothFine.at(u, v);
                const float dryness = float(s.dryGrain * (1.0 - std::min(1.0, ink)));
                const float keep = SmoothStep(dryness - 0.18f, dryness + 0.12f, g);
                const float a = cover * float(std::min(1.0, ink)) * keep;
                float &dst = strip.at(u, v);
                dst = 1.0f - (1.0f - dst) * (1.0f - a);
            }
        }
    }

    // Solid paint between the bristles where the brush is still loaded.
    if (s.fill > 0.0) {
        for (int u = 0; u < length; ++u) {
            const double t = double(u) / (length - 1);
            const float f = float(s.fill) * Clamp01(float((s.fillReach - t) / std::max(0.05, s.fillReach * 0.6)));
            if (f <= 0.0f)
                continue;
            const double hw = widthAt[size_t(u)] * 0.5 * 0.92;
            const double startEdge = s.roundStart > 0 ? 1.0 : 1.0;
            (void)startEdge;
            for (int v = 0; v < strip.h; ++v) {
                const double d = std::fabs(v - half);
                // Rounded start for the body as for the bristles.
                const double rel = std::min(1.0, d / std::max(1.0, hw));
                const double needU = s.roundStart * (1.0 - std::sqrt(std::max(0.0, 1.0 - rel * rel))) * s.width * 0.5 + 3.0;
                const float along = Clamp01(float((u - needU) / 4.0));
                const float cover = Clamp01(float(hw + 0.5 - d)) * along;
                const float g = 0.5f + 0.5f * tooth.at(u, v);
                const float a = cover * f * (0.75f + 0.25f * g);
                float &dst = strip.at(u, v);
                dst = 1.0f - (1.0f - dst) * (1.0f - a);
            }
        }
    }

    // Bend the strip onto the path.
    const StrokeCoordinates coords = MapAlongPath(path, half, alpha.w, alpha.h);
    Plane bent(alpha.w, alpha.h, 0.0f);
    for (size_t i = 0; i < bent.v.size(); ++i)
        if (coords.u.v[i] >= 0.0f)
            bent.v[i] = strip.sampleClamp(coords.u.v[i], half + coords.v.v[i]);
    const float opacity = float(s.opacity);
    for (size_t i = 0; i < alpha.v.size(); ++i) {
        const float a = bent.v[i] * opacity;
        alpha.v[i] = 1.0f - (1.0f - alpha.v[i]) * (1.0f - a);
    }
}

Plane FitMarkToCell(const Plane &canvas, int side, int margin, float threshold)
{
    int x0, y0, x1, y1;
    Plane cell(side, side, 0.0f);
    if (!BoundingBox(canvas, threshold, x0, y0, x1, y1))
        return cell;
    const double inner = side - 2.0 * margin;
    // The source window that maps onto the whole cell: centred on the mark's box, sized so that the box spans
    // the inner part of the cell in its longer direction.
    double cx = x0 + (x1 - x0 + 1) * 0.5, cy = y0 + (y1 - y0 + 1) * 0.5;
    double window = std::max(x1 - x0 + 1, y1 - y0 + 1) * side / inner;
    // Resampling softens the mark's fringe, so its box in the cell comes out a little off; measure the result
    // and correct the window until the box is centred and spans the inner part exactly.
    for (int pass = 0; pass < 4; ++pass) {
        cell = Resample(canvas, cx - window * 0.5, cy - window * 0.5, window, window, side, side);
        for (float &v : cell.v)
            v = Clamp01(v);
        int bx0, by0, bx1, by1;
        if (!BoundingBox(cell, threshold, bx0, by0, bx1, by1))
            break;
        const double bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
        const double offX = (bx0 + bw * 0.5) - side * 0.5, offY = (by0 + bh * 0.5) - side * 0.5;
        const double grow = inner / std::max(bw, bh);
        if (std::fabs(offX) < 0.5 && std::fabs(offY) < 0.5 && std::fabs(grow - 1.0) * inner < 0.5)
            break;
        const double pixel = window / side; // canvas pixels per cell pixel
        cx += offX * pixel;
        cy += offY * pixel;
        window /= grow;
    }
    return cell;
}

} // namespace gen
