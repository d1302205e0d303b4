/*
 * Checks how sparklineGeometry places a list of values on a drawing area, and how
 * TelemetrySparklineChart decides when to repaint and what it paints. One table of cases runs
 * through a single loop that compares the scale top, the grid lines, the curve flag and the point
 * positions. The chart tests count repaint requests across setData calls and sample pixels of a
 * grabbed image.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <QImage>

#include "app/features/monitor/telemetry_chart.h"

namespace volmera {
namespace {

// One table row holds the inputs to sparklineGeometry and what it should return. An empty points
// list hands the point check to the loop's fallback branches.
struct GeometryCase {
  const char* name;
  std::vector<double> data;
  std::optional<double> maxValue;
  bool showGrid;
  double w, h;
  double top;
  std::vector<QPointF> points;
  std::vector<double> gridYs;
  bool drawsCurve;
};

TEST(SparklineGeometryTest, PlacesEveryValueOnTheScale) {
  // Worked example for the automatic-top case: a highest value of 50 gives a top of 57.5, and on a
  // height of 115 the value 50 lands at 115 - 50/57.5*115 = 15. In the single-value case, 42 under
  // a top of 100 and a height of 40 lands at 40 - 16.8 = 23.2, with grid lines at half, a quarter
  // and three quarters of 40.
  const GeometryCase cases[] = {
      {"zeros on an automatic scale lie on the bottom", {0, 0, 0}, std::nullopt, false, 100, 40, 1,
       {{0, 40}, {50, 40}, {100, 40}}, {}, true},
      {"thirty zeros under a fixed top end at the right edge", std::vector<double>(30, 0.0), 100.0, false, 290, 38, 100,
       {}, {}, true},
      {"values beyond the scale stay inside the area", {150, -20}, 100.0, false, 10, 50, 100, {{0, 0}, {10, 50}}, {},
       true},
      {"the automatic top leaves room above the highest value", {0, 50}, std::nullopt, false, 10, 115, 57.5,
       {{0, 115}, {10, 15}}, {}, true},
      {"a single value shows only the grid", {42}, 100.0, true, 80, 40, 100, {{0, 23.2}}, {20, 10, 30}, false},
      {"no values draw nothing, grid included", {}, 100.0, true, 80, 40, 0, {}, {}, false},
      {"an empty area draws nothing", {1, 2}, 100.0, true, 0, 40, 0, {}, {}, false},
      {"negative values alone keep the automatic top at 1", {-5, -1}, std::nullopt, false, 10, 10, 1,
       {{0, 10}, {10, 10}}, {}, true},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SparklineGeometry g = sparklineGeometry(c.data, 0, c.maxValue, c.showGrid, c.w, c.h);
    EXPECT_DOUBLE_EQ(g.top, c.top);
    EXPECT_EQ(g.gridYs, c.gridYs);
    EXPECT_EQ(g.drawsCurve, c.drawsCurve);
    // A case without listed points but with values and a positive width is checked only for its
    // point count, its last x on the right edge and every y on the bottom. Any other case must
    // produce no points at all.
    if (!c.points.empty()) {
      ASSERT_EQ(g.points.size(), c.points.size());
      for (size_t i = 0; i < c.points.size(); ++i) {
        EXPECT_NEAR(g.points[i].x(), c.points[i].x(), 1e-9) << i;
        EXPECT_NEAR(g.points[i].y(), c.points[i].y(), 1e-9) << i;
      }
    } else if (!c.data.empty() && c.w > 0) {
      ASSERT_EQ(g.points.size(), c.data.size());
      EXPECT_DOUBLE_EQ(g.points.back().x(), c.w);
      for (const QPointF& p : g.points) EXPECT_DOUBLE_EQ(p.y(), c.h);
    } else {
      EXPECT_TRUE(g.points.empty());
    }
  }
}

TEST(TelemetrySparklineChartTest, RepaintsForANewListOrColourOnly) {
  TelemetrySparklineChart chart(38);
  auto history = std::make_shared<const std::vector<double>>(30, 1.0);
  const TelemetrySparklineChart::Style blue{.lineColor = Qt::blue, .fillColor = Qt::blue, .maxValue = 100.0};
  chart.setData(history, blue);
  EXPECT_EQ(chart.repaintRequests(), 1);

  TelemetrySparklineChart::Style rescaled = blue;
  rescaled.maxValue = 50.0;
  rescaled.showGrid = true;
  chart.setData(history, rescaled);  // the same list, only the scale and grid differ
  EXPECT_EQ(chart.repaintRequests(), 1);

  // Equal values in a new list still repaint: identity decides, never the values.
  chart.setData(std::make_shared<const std::vector<double>>(30, 1.0), blue);
  EXPECT_EQ(chart.repaintRequests(), 2);
  TelemetrySparklineChart::Style red = blue;
  red.fillColor = Qt::red;
  // chart.data() hands back the same shared list, so only the fill colour changes here, and that
  // alone is enough to repaint.
  chart.setData(chart.data(), red);
  EXPECT_EQ(chart.repaintRequests(), 3);
}

TEST(TelemetrySparklineChartTest, DrawsTheCurveAndTheMarkerOnTheNewestValue) {
  TelemetrySparklineChart chart(40);
  chart.resize(200, 40);
  // On a 200 by 40 area, thirty values of 50 under a top of 100 draw a flat line at y = 20, which
  // the samples at x 100 and x 197 hit.
  chart.setData(std::make_shared<const std::vector<double>>(30, 50.0),
                {.lineColor = QColor(0xff0000), .fillColor = QColor(0x0000ff), .maxValue = 100.0});
  const QImage image = chart.grab().toImage();
  const auto red = [&](int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
  };
  EXPECT_TRUE(red(100, 20));   // the flat curve at half height
  EXPECT_TRUE(red(197, 20));   // the marker at the right end
  EXPECT_FALSE(red(100, 5));   // nothing above the curve
  EXPECT_GT(image.pixelColor(100, 25).blue(), 0);  // the fill below it
}

}  // namespace
}  // namespace volmera
