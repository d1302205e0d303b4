// Squarified treemap layout: one rectangle per item, areas proportional to the item sizes,
// rows grown while they make the tiles no less square. Pure geometry, no widgets, so the
// exact rectangles can be checked by hand.
#pragma once

#include <cstdint>
#include <vector>

#include <QRectF>

namespace volmera {

// The rectangles of `sizes` (laid out in the order given, largest first by convention) inside
// `bounds`. Every item gets a rectangle; items that get no room (size 0, or never reached)
// get an empty one at the origin. Empty when there are no items or the bounds have no area.
std::vector<QRectF> calculateSquarifiedTreemap(const std::vector<int64_t>& sizes, const QRectF& bounds);

// The worst aspect ratio of a row holding `rowSizes` (summing to `rowSum`) laid along `side`
// of a rectangle of `area` that stands for `total`; infinity for a row that has no depth.
double calcWorstRatio(const std::vector<double>& rowSizes, double rowSum, double total, double area,
                        double side);

}  // namespace volmera
