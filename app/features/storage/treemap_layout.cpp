/*
 * Splits a rectangle into tiles whose areas follow the given sizes, by the squarified layout.
 * Items are placed in order, one row at a time, along the shorter side of the space still free. A
 * row keeps taking the next item while that makes its most stretched tile squarer, as scored by
 * calcWorstRatio. calculateSquarifiedTreemap sets up an output that lines up index for index with
 * the sizes, and the helper fills it row by row.
 */
#include "app/features/storage/treemap_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace volmera {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

void squarifyRecursive(const std::vector<double>& sizes, size_t start, QRectF rect, double remaining,
                       std::vector<QRectF>& out) {
  // Iterative in form: each pass lays one row and continues in the rest of the rectangle.
  while (true) {
    const double w = rect.width();
    const double h = rect.height();
    // Items never reached keep the empty rectangle the caller put in their place.
    if (start >= sizes.size() || w <= 0 || h <= 0 || remaining <= 0) return;
    // The last item takes all that is left, so rounding leaves no gap at the far edge.
    if (start == sizes.size() - 1) {
      out[start] = rect;
      return;
    }

    // A row runs along the shorter side: in a wide rectangle it is a column at the left edge, and
    // its tiles are stacked top to bottom.
    const bool wide = w >= h;
    const double side = wide ? h : w;
    const double area = w * h;

    std::vector<double> row{sizes[start]};
    double rowSum = sizes[start];
    double worst = calcWorstRatio(row, rowSum, remaining, area, side);
    size_t end = start + 1;
    while (end < sizes.size()) {
      const double candidateSum = rowSum + sizes[end];
      row.push_back(sizes[end]);
      const double candidateWorst = calcWorstRatio(row, candidateSum, remaining, area, side);
      // Example: 6 x 4 with sizes 6, 6, 4, … (total 24) scores {6} at 2.67, {6,6} at 1.5 and
      // {6,6,4} at 4. So the row is {6,6}: a column 3 wide holding two tiles 2 high.
      if (std::isnan(candidateWorst) || candidateWorst > worst) {
        row.pop_back();
        break;
      }
      rowSum = candidateSum;
      worst = candidateWorst;
      ++end;
    }

    const double fraction = std::clamp(rowSum / remaining, 0.0, 1.0);
    const double left = rect.left();
    const double top = rect.top();
    if (wide) {
      const double thickness = std::clamp(fraction * w, 0.0, w);
      double y = top;
      for (size_t i = start; i < end; ++i) {
        double itemHeight = rowSum > 0 ? sizes[i] / rowSum * h : 0;
        itemHeight = std::clamp(itemHeight, 0.0, std::max(0.0, rect.bottom() - y));
        out[i] = QRectF(QPointF(left, y), QPointF(left + thickness, y + itemHeight));
        y += itemHeight;
      }
      rect = QRectF(QPointF(left + thickness, top),
                    QPointF(left + thickness + std::max(0.0, w - thickness), top + h));
    } else {
      const double thickness = std::clamp(fraction * h, 0.0, h);
      double x = left;
      for (size_t i = start; i < end; ++i) {
        double itemWidth = rowSum > 0 ? sizes[i] / rowSum * w : 0;
        itemWidth = std::clamp(itemWidth, 0.0, std::max(0.0, rect.right() - x));
        out[i] = QRectF(QPointF(x, top), QPointF(x + itemWidth, top + thickness));
        x += itemWidth;
      }
      rect = QRectF(QPointF(left, top + thickness),
                    QPointF(left + w, top + thickness + std::max(0.0, h - thickness)));
    }
    // The free rectangle and the remaining total shrink together, so each later fraction is a
    // share of what is left.
    remaining -= rowSum;
    start = end;
  }
}

}  // namespace

double calcWorstRatio(const std::vector<double>& rowSizes, double rowSum, double total, double area,
                        double side) {
  if (rowSum == 0 || total == 0 || side == 0) return kInfinity;
  // The row's area spread along `side` gives its thickness; each tile's length is its own area
  // divided by that thickness.
  const double thickness = rowSum / total * area / side;
  if (thickness == 0) return kInfinity;
  double worst = 0;
  for (double size : rowSizes) {
    const double length = size / total * area / thickness;
    // Zero-sized items are left out of the score.
    if (length == 0) continue;
    worst = std::max(worst, std::max(thickness / length, length / thickness));
  }
  return worst;
}

std::vector<QRectF> calculateSquarifiedTreemap(const std::vector<int64_t>& sizes, const QRectF& bounds) {
  if (sizes.empty() || bounds.width() <= 0 || bounds.height() <= 0) return {};
  std::vector<double> values;
  values.reserve(sizes.size());
  double total = 0;
  for (int64_t size : sizes) {
    values.push_back(static_cast<double>(size));
    // Only positive sizes count towards the total. When none is positive, every tile stays empty.
    if (size > 0) total += static_cast<double>(size);
  }
  std::vector<QRectF> out(sizes.size(), QRectF(0, 0, 0, 0));
  if (total == 0) return out;
  squarifyRecursive(values, 0, bounds, total, out);
  return out;
}

}  // namespace volmera
