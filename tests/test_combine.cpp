/*
 * Checks that the combine feature composites a blend picture over a base picture and that the
 * result can be applied to a document. ComposeCombinedImage takes a blend mode, chosen by index
 * through CombineBlendModeForIndex, and an amount. The result always keeps the base's size, and
 * the blend is placed at the top-left corner. Document::applyCombinedImage then records the result
 * as a history state, and Undo restores the picture that was there before.
 */
#include "TestSupport.h"
#include "app/core/CombineImages.h"
#include "app/core/Document.h"
#include "engine/Graphics.h"

#include <gtest/gtest.h>

namespace {

// Largest difference of any channel between two pictures of one size.
int MaxChannelDifference(const QImage &a, const QImage &b)
{
    // The loops run over a's size, so b must be at least as large as a.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// Per channel min or max of two opaque pictures.
QImage ChannelWise(const QImage &a, const QImage &b, bool darker)
{
    // qRgb gives every output pixel an alpha of 255, which is why this helper is only meant for
    // opaque inputs.
    QImage out(a.size(), kPixelFormat);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            auto pick = [&](int u, int v) { return darker ? std::min(u, v) : std::max(u, v); };
            out.setPixel(x, y, qRgb(pick(qRed(p), qRed(q)), pick(qGreen(p), qGreen(q)), pick(qBlue(p), qBlue(q))));
        }
    return out;
}

} // namespace

// With amount 0, every mode must give back the base exactly. Multiplying by white is an identity,
// and at half amount one level of rounding is allowed. An amount of 7 behaves like 1.
TEST(CombineImages, BlendModesAndAmounts)
{
    const QImage base = RampImage(33, 21);
    const QImage grey = FlatImage(33, 21, 0xFF808080);
    const QImage white = FlatImage(33, 21, 0xFFFFFFFF);
    const struct {
        const char *what;
        int mode;
        QImage blend;
        float amount;
        QImage expected;
        int tolerance;
    } cases[] = {
        {"normal, amount 0", 0, grey, 0.0f, base, 0},
        {"multiply, amount 0", 1, grey, 0.0f, base, 0},
        {"darken, amount 0", 2, grey, 0.0f, base, 0},
        {"lighten, amount 0", 3, grey, 0.0f, base, 0},
        {"normal, amount 100", 0, grey, 1.0f, grey, 0},
        {"multiply with white", 1, white, 1.0f, base, 0},
        {"multiply with white, half", 1, white, 0.5f, base, 1},
        {"darken", 2, grey, 1.0f, ChannelWise(base, grey, true), 0},
        {"lighten", 3, grey, 1.0f, ChannelWise(base, grey, false), 0},
        {"amount above 100 is 100", 0, grey, 7.0f, grey, 0},
    };
    for (const auto &c : cases) {
        const QImage result = ComposeCombinedImage(base, c.blend, CombineBlendModeForIndex(c.mode), c.amount);
        ASSERT_EQ(result.size(), base.size()) << c.what;
        EXPECT_LE(MaxChannelDifference(result, c.expected), c.tolerance) << c.what;
    }
    // The order of the names must match the mode indices 0 to 3 used in the cases above.
    EXPECT_EQ(CombineBlendModeNames(), (QStringList{"Normal", "Multiply", "Darken", "Lighten"}));
    // A null base gives a null result.
    EXPECT_TRUE(ComposeCombinedImage({}, grey, QPainter::CompositionMode_SourceOver, 0.5f).isNull());
}

// A larger blend is cropped to the base. A smaller blend covers only its own area from the origin
// and is not stretched.
TEST(CombineImages, TheResultKeepsTheBaseSize)
{
    const QImage base = FlatImage(30, 20, 0xFFFF0000);
    const QImage larger = ComposeCombinedImage(base, FlatImage(50, 45, 0xFF0000FF), QPainter::CompositionMode_SourceOver, 1.0f);
    EXPECT_EQ(larger.size(), QSize(30, 20));
    EXPECT_EQ(larger.pixel(29, 19), 0xFF0000FFu);

    const QImage smaller = ComposeCombinedImage(base, FlatImage(10, 5, 0xFF0000FF), QPainter::CompositionMode_SourceOver, 1.0f);
    EXPECT_EQ(smaller.pixel(9, 4), 0xFF0000FFu);
    EXPECT_EQ(smaller.pixel(10, 4), 0xFFFF0000u); // only the top-left part is covered
    EXPECT_EQ(smaller.pixel(9, 5), 0xFFFF0000u);
}

TEST(CombineImages, ApplyIsAHistoryStateAndUndoReturnsThePreviousDocument)
{
    // These globals are shared with the effect driver; resetting them keeps state from other tests
    // from carrying into this one.
    Cancel = false;
    FCurrentEffectNumber = -1;
    Document document;
    document.openImage(FlatImage(30, 20, 0xFFFF0000));
    const QImage source = document.FSkSourceImage;
    const QImage composite = ComposeCombinedImage(document.FSkImage, FlatImage(30, 20, 0xFF0000FF),
                                                  QPainter::CompositionMode_SourceOver, 1.0f);
    ASSERT_TRUE(document.applyCombinedImage(composite));
    EXPECT_EQ(document.FSkImage.pixel(3, 3), 0xFF0000FFu);
    // The same cache key shows that applying the result leaves the source image untouched.
    EXPECT_EQ(document.FSkSourceImage.cacheKey(), source.cacheKey());
    // The history holds two states: the opened picture and the applied composite.
    EXPECT_EQ(document.FHistory.Count(), 2);

    ASSERT_TRUE(document.Undo());
    // After undo, pixel (3, 3) must be red again rather than blue.
    EXPECT_GT(qRed(document.FSkImage.pixel(3, 3)), 240);
    EXPECT_LT(qBlue(document.FSkImage.pixel(3, 3)), 15);
}
