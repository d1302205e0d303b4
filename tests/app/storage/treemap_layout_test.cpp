#include "app/features/storage/treemap_layout.h"

#include <random>

#include <gtest/gtest.h>

namespace volmera {
namespace {

struct LayoutCase {
  const char* name;
  std::vector<int64_t> sizes;
  QRectF bounds;
  std::vector<QRectF> expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class HandComputedLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(HandComputedLayout, GivesTheExactRectangles) {
  const LayoutCase& c = GetParam();
  const std::vector<QRectF> rects = calculateSquarifiedTreemap(c.sizes, c.bounds);
  ASSERT_EQ(rects.size(), c.expected.size());
  for (size_t i = 0; i < rects.size(); ++i) {
    EXPECT_NEAR(rects[i].left(), c.expected[i].left(), 1e-9) << "item " << i;
    EXPECT_NEAR(rects[i].top(), c.expected[i].top(), 1e-9) << "item " << i;
    EXPECT_NEAR(rects[i].right(), c.expected[i].right(), 1e-9) << "item " << i;
    EXPECT_NEAR(rects[i].bottom(), c.expected[i].bottom(), 1e-9) << "item " << i;
  }
}

QRectF box(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

INSTANTIATE_TEST_SUITE_P(
    Treemap, HandComputedLayout,
    ::testing::Values(
        // Wide area: the first row is a column; adding the second item worsens the ratio.
        LayoutCase{"ThreeAndOne", {3, 1}, box(0, 0, 400, 100), {box(0, 0, 300, 100), box(300, 0, 400, 100)}},
        // Worst ratios 4, 1, 2.25: two items in the first column, then strips in the tall rest.
        LayoutCase{"FourEqual",
                   {1, 1, 1, 1},
                   box(0, 0, 200, 200),
                   {box(0, 0, 100, 100), box(0, 100, 100, 200), box(100, 0, 200, 100), box(100, 100, 200, 200)}},
        // The square rest's second row leaves the worst ratio at 2: an equal ratio joins the row.
        LayoutCase{"EqualRatioJoinsTheRow",
                   {2, 1, 1},
                   box(0, 0, 200, 100),
                   {box(0, 0, 100, 100), box(100, 0, 200, 50), box(100, 50, 200, 100)}},
        // Items of size 0 keep empty rectangles and take no room.
        LayoutCase{"AllZero", {0, 0}, box(0, 0, 100, 100), {box(0, 0, 0, 0), box(0, 0, 0, 0)}},
        LayoutCase{"NoWidth", {5, 1}, box(0, 0, 0, 100), {}},
        LayoutCase{"NoItems", {}, box(0, 0, 100, 100), {}}),
    [](const auto& info) { return std::string(info.param.name); });

double overlapArea(const QRectF& a, const QRectF& b) {
  const QRectF i = a.intersected(b);
  return i.isValid() ? i.width() * i.height() : 0;
}

// For any positive sizes the tiles fill the bounds, share nothing, and each area matches its
// item's share of the total.
TEST(TreemapLayout, TilesPartitionTheBoundsInProportion) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int count = 1 + static_cast<int>(random() % 50);
    std::vector<int64_t> sizes;
    double total = 0;
    for (int i = 0; i < count; ++i) {
      sizes.push_back(1 + static_cast<int64_t>(random() % 1'000'000));
      total += static_cast<double>(sizes.back());
    }
    std::sort(sizes.rbegin(), sizes.rend());
    const QRectF bounds(0, 0, 50 + random() % 900, 50 + random() % 600);
    const std::vector<QRectF> rects = calculateSquarifiedTreemap(sizes, bounds);
    ASSERT_EQ(rects.size(), sizes.size());
    const double area = bounds.width() * bounds.height();
    double covered = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
      const double tile = rects[i].width() * rects[i].height();
      covered += tile;
      EXPECT_NEAR(tile / area, static_cast<double>(sizes[i]) / total, 1e-9) << "round " << round;
      EXPECT_TRUE(bounds.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(rects[i])) << "round " << round;
      for (size_t j = 0; j < i; ++j) EXPECT_LT(overlapArea(rects[i], rects[j]), 1e-6) << "round " << round;
    }
    EXPECT_NEAR(covered, area, area * 1e-9);
  }
}

TEST(TreemapLayout, WorstRatioOfARowWithoutDepthIsInfinite) {
  EXPECT_TRUE(std::isinf(calcWorstRatio({0}, 0, 10, 100, 10)));
  EXPECT_TRUE(std::isinf(calcWorstRatio({1}, 1, 0, 100, 10)));
  EXPECT_DOUBLE_EQ(calcWorstRatio({1}, 1, 4, 40000, 200), 4);
}

}  // namespace
}  // namespace volmera
