// The measures behind the manifest's opaque and drawn areas, on small images whose answer is known.
#include "assets/tools/area_measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using areas::Box;

// An image from rows of characters: '.' clear, 's' soft (alpha 128), '#' opaque.
struct Drawing {
    int width = 0, height = 0;
    std::vector<unsigned char> alpha;
    explicit Drawing(const std::vector<std::string>& rows) {
        height = static_cast<int>(rows.size());
        width = static_cast<int>(rows[0].size());
        for (const std::string& row : rows)
            for (char c : row) alpha.push_back(c == '.' ? 0 : c == 's' ? 128 : 255);
    }
    areas::AlphaImage image() const { return {width, height, alpha}; }
};

// Big enough for an opaque rectangle to count: an image scaled up, each character k x k texels.
Drawing scaled(const std::vector<std::string>& rows, int k) {
    std::vector<std::string> out;
    for (const std::string& row : rows) {
        std::string wide;
        for (char c : row) wide += std::string(static_cast<std::size_t>(k), c);
        for (int i = 0; i < k; ++i) out.push_back(wide);
    }
    return Drawing(out);
}

TEST(AreaMeasure, AnOpaqueBoardWithSoftCornersAndAClearMarginAlongTheTop) {
    const Drawing d = scaled({"........",  //
                              "s######s",  //
                              "########",  //
                              "########",  //
                              "s######s"},
                             32);
    const areas::Measured m = areas::measure(d.image(), {0, 0, d.width, d.height});
    ASSERT_EQ(m.opaque.size(), 2u);
    EXPECT_EQ(m.opaque[0], (Box{32, 32, 192, 128})) << "between the corners, top to bottom";
    EXPECT_EQ(m.opaque[1], (Box{0, 64, 32, 64})) << "then a side between its corners";
    EXPECT_EQ(m.drawn, (std::vector<Box>{{0, 32, 256, 128}})) << "the clear margin is left out";
    // Scaled down, the sides are too thin to be worth a cover.
    const Drawing small = scaled({"........", "s######s", "########", "########", "s######s"}, 8);
    EXPECT_EQ(areas::measure(small.image(), {0, 0, small.width, small.height}).opaque,
              (std::vector<Box>{{8, 8, 48, 32}}));
}

// Drawn texels in two far apart places are held in two rectangles, not their common bounds; a
// region of an atlas is measured on its own.
TEST(AreaMeasure, FarApartPartsAreHeldApartAndRegionsMeasuredAlone) {
    const Drawing d({"ss......",  //
                     "ss......",  //
                     "........",  //
                     "......ss",  //
                     "......ss"});
    EXPECT_EQ(areas::measure(d.image(), {0, 0, 8, 5}).drawn, (std::vector<Box>{{0, 0, 2, 2}, {6, 3, 2, 2}}));
    EXPECT_EQ(areas::measure(d.image(), {4, 0, 4, 5}).drawn, (std::vector<Box>{{6, 3, 2, 2}}));
    EXPECT_TRUE(areas::measure(d.image(), {2, 0, 4, 3}).drawn.empty()) << "a clear region draws nothing";
    EXPECT_TRUE(areas::measure(d.image(), {0, 0, 8, 5}).opaque.empty()) << "nothing opaque";
}

}  // namespace
