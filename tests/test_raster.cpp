#include "engine/Graphics.h"

#include <gtest/gtest.h>

TEST(Raster, SurfaceRefusesUnusableSizes)
{
    EXPECT_EQ(Surface::MakeRaster(0, 10), nullptr);
    EXPECT_EQ(Surface::MakeRaster(10, -1), nullptr);
    EXPECT_EQ(Surface::MakeRaster(100000, 100000), nullptr);
    EXPECT_NE(Surface::MakeRaster(1, 1), nullptr);
}
