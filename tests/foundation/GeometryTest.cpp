#include "foundation/Geometry.h"

#include "support/GeometryPrinting.h"

#include <gtest/gtest.h>

namespace quillora::foundation {
namespace {

TEST(GeometryTest, RectangleOperations)
{
    const Rect a{0, 0, 100, 50};
    EXPECT_TRUE(a.contains({0, 0}));
    EXPECT_FALSE(a.contains({100, 10}));  // the maximum edges belong to the neighbour
    EXPECT_FALSE(a.contains({10, 50}));
    EXPECT_EQ(a.intersection({50, 25, 100, 100}), (Rect{50, 25, 50, 25}));
    EXPECT_EQ(a.intersection({100, 0, 10, 10}), std::nullopt);  // only touching
    EXPECT_EQ(a.intersection({10, 10, 0, 10}), std::nullopt);  // no area
    EXPECT_EQ(a.united({-10, 40, 20, 20}), (Rect{-10, 0, 110, 60}));
    EXPECT_EQ(a.insetBy(-80, -80), (Rect{-80, -80, 260, 210}));
    EXPECT_EQ((Rect{10, 10, -10, -10}).intersection({0, 0, 5, 5}), (Rect{0, 0, 5, 5}));
    EXPECT_TRUE((Rect{5, 5, 0, 10}).isEmpty());
}

}  // namespace
}  // namespace quillora::foundation
