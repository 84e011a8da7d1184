// Sheets of bristle-brush strokes: the default brush sheet (transparent, 256-pixel cells) and the scanned
// strokes used for template matching (dark on white, 250-pixel cells).

#include "resources/generator/Pictures.h"
#include "resources/generator/Strokes.h"

namespace gen {

namespace {

// Each style is one parameter recipe in Recipe; a new style needs a case there and a place in the
// style tables.
enum class Style { Flat, FlatCurved, Round, DryBrush, Dab, Filbert, Fan, SCurve, Impasto, Rigger };

// Side of the square canvas that each mark is painted on before FitMarkToCell cuts it to a cell;
// paths are centred on its middle, (360, 360).
constexpr int kCanvas = 720;

// A path across the canvas: a gentle curve of the given bend (pixels of sag) from left to right, turned by angle.
std::vector<Pt> Path(Rng &rng, double length, double bend, double angle, int points, double sBend = 0.0)
{
    std::vector<Pt> path;
    const double c = Cos(angle), s = Sin(angle);
    for (int i = 0; i < points; ++i) {
        // t runs from 0 to 1 inclusive across the points, so points must be at least 2, since a
        // single point would divide zero by zero. With length 500 and 4 points, x is −250, −83.3,
        // 83.3 and 250.
        const double t = double(i) / (points - 1);
        const double x = (t - 0.5) * length;
        // The parabola term is −bend/2 at both ends and +bend/2 in the middle, so the curve sags
        // by bend in all while staying centred. The sine term makes one full wave: zero at the
        // ends and middle, ±sBend/2 at the quarters, which gives the S shape.
        double y = bend * (4.0 * t * (1.0 - t) - 0.5) + sBend * Sin(t * kTwoPi) * 0.5;
        // A random normal offset scaled by 1.5 pixels is added to each point, so even a bend of 0
        // does not give a perfectly straight path.
        y += rng.normal() * 1.5;
        // The offset (x, y) is rotated by angle and then moved to the canvas centre.
        path.push_back({kCanvas * 0.5 + x * c - y * s, kCanvas * 0.5 + x * s + y * c});
    }
    return path;
}

BristleStroke Recipe(Style style, Rng &rng, uint32_t seed)
{
    BristleStroke s;
    s.seed = seed;
    // Drawn before the switch, so every style takes the same first value from rng. All later draws
    // follow the order of the calls below, and changing any of them changes every value drawn
    // after it.
    const double angle = rng.range(-0.25, 0.25);
    // Each case sets only the fields it changes; the others keep the values of a default
    // BristleStroke.
    switch (style) {
    case Style::Flat:
        s.width = rng.range(120, 160);
        s.path = Path(rng, rng.range(460, 560), rng.range(-20, 20), angle, 4);
        s.bristles = int(rng.range(55, 80));
        s.roundStart = rng.range(0.0, 0.2);
        s.startWidth = 0.95;
        s.endWidth = rng.range(0.95, 1.1);
        s.reach = rng.range(0.88, 1.0);
        s.reachSpread = rng.range(0.12, 0.22);
        s.fill = rng.range(0.55, 0.8);
        s.fillReach = rng.range(0.45, 0.7);
        s.streak = rng.range(0.3, 0.45);
        break;
    case Style::FlatCurved:
        s.width = rng.range(100, 140);
        // The bend is a size of 60 to 120 pixels with a random sign, so the curve may bow either
        // way.
        s.path = Path(rng, rng.range(480, 560), rng.range(60, 120) * (rng.chance(0.5) ? 1 : -1), angle, 5);
        s.bristles = int(rng.range(50, 70));
        s.roundStart = rng.range(0.1, 0.3);
        s.endWidth = rng.range(0.9, 1.05);
        s.reach = rng.range(0.85, 0.98);
        s.fill = rng.range(0.5, 0.7);
        s.fillReach = rng.range(0.4, 0.6);
        break;
    case Style::Round:
        s.width = rng.range(90, 130);
        s.path = Path(rng, rng.range(420, 540), rng.range(-50, 50), angle, 5);
        s.bristles = int(rng.range(45, 60));
        s.roundStart = 1.0;
        s.startTaper = rng.range(0.15, 0.3);
        s.startWidth = rng.range(0.45, 0.65);
        s.endTaper = rng.range(0.45, 0.6);
        s.endWidth = rng.range(0.1, 0.25);
        s.reach = rng.range(1.0, 1.1);
        s.reachSpread = 0.08;
        s.fill = rng.range(0.7, 0.9);
        s.fillReach = rng.range(0.6, 0.85);
        s.streak = 0.25;
        break;
    case Style::DryBrush:
        s.width = rng.range(120, 170);
        s.path = Path(rng, rng.range(480, 580), rng.range(-40, 40), angle, 4);
        s.bristles = int(rng.range(60, 90));
        s.bristleSize = rng.range(0.7, 0.95);
        s.load = rng.range(0.75, 0.9);
        s.reach = rng.range(0.75, 0.9);
        s.reachSpread = 0.3;
        s.fade = 0.6;
        s.fill = 0.15;
        s.fillReach = 0.25;
        s.streak = 0.55;
        s.dryGrain = 1.25;
        s.wobble = 1.5;
        s.strays = 4;
        break;
    case Style::Dab:
        s.width = rng.range(150, 190);
        s.path = Path(rng, rng.range(250, 320), rng.range(-25, 25), angle, 3);
        s.bristles = int(rng.range(65, 85));
        s.roundStart = rng.range(0.7, 1.0);
        s.startWidth = 0.8;
        s.startTaper = 0.2;
        s.endWidth = 0.9;
        s.reach = rng.range(0.95, 1.02);
        s.reachSpread = 0.12;
        s.fade = 0.3;
        s.wobble = 0.7;
        s.fill = rng.range(0.75, 0.9);
        s.fillReach = rng.range(0.55, 0.75);
        s.streak = 0.3;
        break;
    case Style::Filbert:
        s.width = rng.range(110, 140);
        s.path = Path(rng, rng.range(400, 500), rng.range(-40, 40), angle, 4);
        s.bristles = int(rng.range(50, 65));
        s.roundStart = rng.range(0.7, 0.95);
        s.startWidth = 0.75;
        s.endTaper = 0.3;
        s.endWidth = rng.range(0.6, 0.8);
        s.reach = rng.range(0.9, 1.02);
        s.fill = rng.range(0.6, 0.8);
        s.fillReach = 0.6;
        break;
    case Style::Fan:
        s.width = rng.range(110, 140);
        s.path = Path(rng, rng.range(440, 520), rng.range(-40, 40), angle, 4);
        s.bristles = int(rng.range(40, 55));
        s.bristleSize = 0.65;
        s.endTaper = 0.6;
        s.endWidth = rng.range(1.35, 1.6);
        s.splay = rng.range(5, 9);
        s.reach = rng.range(0.9, 1.0);
        s.reachSpread = 0.3;
        s.fill = 0.35;
        s.fillReach = 0.35;
        s.streak = 0.45;
        s.strays = 5;
        break;
    case Style::SCurve:
        s.width = rng.range(80, 110);
        // Seven points give the S term enough samples to follow its full wave, while the plain
        // bend stays small at ±10.
        s.path = Path(rng, rng.range(500, 580), rng.range(-10, 10), angle, 7, rng.range(70, 110) * (rng.chance(0.5) ? 1 : -1));
        s.bristles = int(rng.range(40, 55));
        s.roundStart = 0.5;
        s.endTaper = 0.35;
        s.endWidth = rng.range(0.5, 0.8);
        s.reach = rng.range(0.9, 1.05);
        s.fill = 0.6;
        s.fillReach = 0.55;
        break;
    case Style::Impasto:
        s.width = rng.range(140, 180);
        s.path = Path(rng, rng.range(380, 480), rng.range(-30, 30), angle, 4);
        s.bristles = int(rng.range(60, 80));
        s.bristleSize = 1.2;
        s.roundStart = rng.range(0.2, 0.5);
        s.reach = rng.range(1.0, 1.08);
        s.reachSpread = 0.2;
        s.fade = 0.25;
        s.fill = 0.9;
        s.fillReach = 0.85;
        s.streak = 0.25;
        s.dryGrain = 0.7;
        break;
    case Style::Rigger:
        s.width = rng.range(45, 60);
        // Both a bend and an S term are drawn, so this long thin path can curve and wave at once.
        s.path = Path(rng, rng.range(520, 600), rng.range(-80, 80), angle, 6, rng.range(-50, 50));
        s.bristles = int(rng.range(22, 30));
        s.roundStart = 1.0;
        s.startWidth = 0.5;
        s.startTaper = 0.2;
        s.endTaper = 0.45;
        s.endWidth = 0.2;
        s.reach = rng.range(0.95, 1.05);
        s.fill = 0.8;
        s.fillReach = 0.8;
        s.streak = 0.3;
        break;
    }
    return s;
}

// The 40 marks of the default sheet: a painter's assortment, dominated by flats and rounds.
const Style kDefaultStyles[40] = {
    Style::Flat,    Style::Round,   Style::DryBrush, Style::Dab,     Style::FlatCurved, Style::Filbert, Style::Impasto,  Style::Fan,
    Style::SCurve,  Style::Flat,    Style::Round,    Style::DryBrush, Style::Dab,      Style::Impasto, Style::FlatCurved, Style::Rigger,
    Style::Filbert, Style::Flat,    Style::Impasto,  Style::Round,   Style::DryBrush,  Style::Dab,     Style::SCurve,   Style::Flat,
    Style::Fan,     Style::FlatCurved, Style::Round, Style::Impasto, Style::Filbert,   Style::DryBrush, Style::Flat,    Style::Dab,
    Style::Round,   Style::Impasto, Style::Flat,     Style::SCurve,  Style::FlatCurved, Style::Filbert, Style::DryBrush, Style::Dab,
};

Plane PaintMark(Style style, uint32_t seed)
{
    Rng rng(seed);
    Plane canvas(kCanvas, kCanvas, 0.0f);
    // The stroke gets its own seed, seed·7 + 3, separate from rng, so mark 1000 paints with 7003.
    // The result depends only on style and seed, so marks can be made in any order.
    BristleStroke stroke = Recipe(style, rng, seed * 7u + 3u);
    PaintBristleStroke(canvas, stroke);
    return canvas;
}

void PutCell(Plane &sheet, const Plane &cell, int column, int row)
{
    // Copies the cell into grid slot (column, row), each slot cell.w × cell.h; the sheet must be
    // large enough to hold that slot.
    for (int y = 0; y < cell.h; ++y)
        for (int x = 0; x < cell.w; ++x)
            sheet.at(column * cell.w + x, row * cell.h + y) = cell.at(x, y);
}

} // namespace

QImage MakeDefaultBrushes()
{
    // Eight columns of 256 make 2048. The 40 marks fill 5 rows, 1280 pixels, so the bottom 256
    // rows of the 1536-pixel sheet stay at 0.
    Plane sheet(2048, 1536, 0.0f);
    std::vector<Plane> cells(40);
    // Each index writes only its own preallocated slot of cells. Mark i uses seed 1000 + i, so the
    // sheet depends only on these seeds and the style table.
    ForRows(40, [&](int i) { cells[size_t(i)] = FitMarkToCell(PaintMark(kDefaultStyles[i], 1000u + uint32_t(i)), 256, 0, 5.5f / 255.0f); });
    // Cell i goes to column i % 8, row i / 8, so mark 13 lands at column 5, row 1, pixel (1280,
    // 256).
    for (int i = 0; i < 40; ++i)
        PutCell(sheet, cells[size_t(i)], i % 8, i / 8);
    return ToColourWithAlpha(sheet, qRgb(0, 0, 0));
}

QImage MakeTemplateMatchingBrushes()
{
    // Strokes of black paint on white paper as a scanner sees them: dense black where the brush was loaded,
    // grey streaks where it ran dry, and paper exactly white around them (the effects turn brightness into
    // opacity, so any grey in the ground would print as a faint square).
    const Style styles[38] = {
        Style::Flat,   Style::Round,      Style::DryBrush, Style::Filbert, Style::SCurve,   Style::Impasto, Style::FlatCurved, Style::Dab,
        Style::Round,  Style::Flat,       Style::Fan,      Style::Rigger,  Style::Impasto,  Style::Filbert, Style::DryBrush,   Style::Flat,
        Style::SCurve, Style::Round,      Style::Dab,      Style::FlatCurved, Style::Flat,  Style::Impasto, Style::Round,      Style::DryBrush,
        Style::Filbert, Style::Flat,      Style::Flat,     Style::SCurve,  Style::Dab,      Style::Round,   Style::FlatCurved, Style::Impasto,
        Style::Flat,   Style::DryBrush,   Style::Filbert,  Style::Fan,     Style::Round,    Style::Flat,
    };
    // Five columns of 250 make 1250. The 38 cells need 8 rows, 2000 pixels, and the last row holds
    // only cells 35 to 37, so two slots keep the white start value 1.0.
    Plane sheet(1250, 2000, 1.0f);
    std::vector<Plane> cells(38);
    ForRows(38, [&](int i) {
        // Seeds 2000 + i keep these marks apart from the default sheet's 1000 + i.
        Plane cell = FitMarkToCell(PaintMark(styles[i], 2000u + uint32_t(i)), 250, 10, 0.5f / 255.0f);
        // Ink is not perfectly even: a faint mottle in the dense parts.
        Plane mottle(250, 250, 0.0f);
        // The mottle plane is 250 × 250 and is read with the same index k as the cell, which
        // relies on the cell here being 250 pixels square.
        AddNoise(mottle, 18, 18, 0.05f, 2500u + uint32_t(i));
        // Coverage v becomes brightness 1 − v·(0.93 + mottle). Zero coverage stays exactly 1
        // whatever the mottle, full coverage with no mottle gives 0.07, and v = 0.5 with mottle
        // 0.02 gives 1 − 0.475 = 0.525.
        for (size_t k = 0; k < cell.v.size(); ++k)
            cell.v[k] = 1.0f - Clamp01(cell.v[k] * (0.93f + mottle.v[k]));
        cells[size_t(i)] = std::move(cell);
    });
    // Cell i is placed at column i % 5, row i / 5, so cell 37 sits at (500, 1750).
    for (int i = 0; i < 38; ++i)
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 250; ++x)
                sheet.at((i % 5) * 250 + x, (i / 5) * 250 + y) = cells[size_t(i)].at(x, y);
    // Stored as grey, dark strokes on white, which is why the contact sheet reads this sheet's
    // cells by luminance.
    return ToGrey(sheet);
}

} // namespace gen
