// A bar of segments side by side in proportion to their weights: what a whole was made of.
// Screen readers find it as a chart, named by the screen that shows it (setAccessibleName), whose
// value is the segments' labels in order.
#pragma once

#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

namespace volmera {

class StackedBar : public QWidget {
  Q_OBJECT
 public:
  struct Segment {
    int weight;
    QColor color;
    QString label;  // what it stands for, with its figures: "Cache: 1.0 KB (10.0%)"
  };
  explicit StackedBar(int height, QWidget* parent = nullptr);
  void setSegments(std::vector<Segment> segments);
  const std::vector<Segment>& segments() const { return segments_; }
  // The labels, as read out: "Cache: 1.0 KB (10.0%); Logs: 512 B (5.0%)".
  QString labels() const;
  // Shows the label of the segment under the pointer as its tooltip.
  void setSegmentTooltips(bool shown) { tooltips_ = shown; }
  // The segment under `x`, or -1.
  int segmentAt(int x) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QRectF> segmentRects() const;
  std::vector<Segment> segments_;
  bool tooltips_ = false;
};

}  // namespace volmera
