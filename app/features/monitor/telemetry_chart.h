// A small smoothed line chart of one rolling history of the system monitor: an optional faint
// grid, a soft gradient under the curve, the curve and a marker on the newest value. It is as
// wide as its layout gives it and has a fixed height.
#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QPointF>
#include <QWidget>

#include "app/features/monitor/system_monitor_provider.h"

namespace volmera {

// Where the chart's parts lie in an area of w by h, origin at the top-left.
struct SparklineGeometry {
  std::vector<double> gridYs;   // the grid lines, in drawing order (empty without grid)
  double top = 0;               // the value at the top edge
  std::vector<QPointF> points;  // one per value, oldest first
  bool drawsCurve = false;      // two points or more
};

// Nothing at all (no grid either) when there are no values or the area is empty.
SparklineGeometry sparklineGeometry(const std::vector<double>& data, double minValue,
                                    std::optional<double> maxValue, bool showGrid, double w, double h);

class TelemetrySparklineChart : public QWidget {
  Q_OBJECT
 public:
  struct Style {
    QColor lineColor;
    QColor fillColor;
    double minValue = 0;
    std::optional<double> maxValue{};  // none: scaled to the values
    bool showGrid = false;
  };

  TelemetrySparklineChart(int height, QWidget* parent = nullptr);

  // Repaints only when the history is another list or a colour changed: the monitor makes a
  // new list on every poll, so comparing values is never needed.
  void setData(MetricHistory data, const Style& style);
  const MetricHistory& data() const { return data_; }
  const Style& style() const { return style_; }
  // How many times the chart asked to be repainted, for tests.
  int repaintRequests() const { return repaintRequests_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MetricHistory data_;
  Style style_;
  int repaintRequests_ = 0;
};

}  // namespace volmera
