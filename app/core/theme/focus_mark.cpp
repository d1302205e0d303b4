/*
 * Paints a focus outline over a widget after the widget has painted itself. A helper object
 * filters the widget's paint events: it delivers each event to the widget by hand, then strokes
 * the rounded outline on top. markFocusOf creates that helper on the first call and updates it on
 * later calls; marksFocusWithOutline tells the style whether a widget has one. contrastRatio and
 * focusMarkOn choose an outline colour that stands out on a filled control.
 */
#include "app/core/theme/focus_mark.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "app/core/theme/app_palette.h"

namespace volmera {
namespace {

constexpr const char* kOutlineName = "volmeraFocusOutline";

// Lets its widget paint itself, then paints the outline over it. A child object, not a child
// widget: it dies with the widget and is no part of what a screen reader finds inside it.
class FocusOutline final : public QObject {
 public:
  // The object name lets outlineOf find this helper among the widget's children.
  explicit FocusOutline(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(kOutlineName);
    widget->installEventFilter(this);
  }

  // The area is always replaced, since std::function values cannot be compared. A repaint happens
  // only when colour, role or radius changed and something is marked at that moment.
  void set(const QColor& color, PaletteColor role, double radius, FocusArea area) {
    area_ = std::move(area);
    if (color == color_ && role == role_ && radius == radius_) return;
    color_ = color;
    role_ = role;
    radius_ = radius;
    if (!markedArea().isEmpty()) widget_->update();
  }

 protected:
  // painting_ lets a paint event that reaches this filter while the hand delivery is running pass
  // through unchanged. Returning true after that delivery keeps the widget from painting the same
  // event a second time.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != widget_ || event->type() != QEvent::Paint || painting_) return false;
    const QRectF area = markedArea();
    if (area.isEmpty()) return false;
    painting_ = true;
    static_cast<QObject*>(widget_)->event(event);
    painting_ = false;
    QPainter painter(widget_);
    // A palette role is looked up at each paint, so the outline follows theme changes; with no
    // role, the fixed colour is used.
    paintFocusMark(painter, area, role_ != nullptr ? paletteFor(widget_).*role_ : color_, radius_);
    return true;
  }

 private:
  QWidget* widget_;
  QColor color_;
  PaletteColor role_ = nullptr;
  double radius_ = 8;
  FocusArea area_;
  bool painting_ = false;

  QRectF markedArea() const {
    if (area_) return area_();
    return widget_->hasFocus() ? QRectF(widget_->rect()) : QRectF();
  }
};

// Found by name: the class is this file's own and has no meta-object to be cast by.
FocusOutline* outlineOf(const QWidget* widget) {
  return static_cast<FocusOutline*>(widget->findChild<QObject*>(kOutlineName, Qt::FindDirectChildrenOnly));
}

FocusOutline& focusOutlineOf(QWidget* widget) {
  FocusOutline* outline = outlineOf(widget);
  return outline != nullptr ? *outline : *new FocusOutline(widget);
}

}  // namespace

// For white against black the luminances are 1 and 0, so the ratio is 1.05 / 0.05 = 21. The
// argument order does not matter, because the larger value is divided by the smaller.
double contrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& color) {
    const auto channel = [](double value) {
      // Turns a gamma-encoded 0–1 channel into linear light before the channels are weighted.
      return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
  };
  const double first = luminance(a) + 0.05;
  const double second = luminance(b) + 0.05;
  return std::max(first, second) / std::min(first, second);
}

// White wins when it reaches 3:1 on the fill, or when it still beats the dark colour. On a white
// fill, white scores 1, so the dark page colour is chosen.
QColor focusMarkOn(const QColor& fill) {
  const QColor light(Qt::white);
  const QColor dark = AppPalette::dark().background;
  return contrastRatio(light, fill) >= 3.0 || contrastRatio(light, fill) >= contrastRatio(dark, fill) ? light : dark;
}

void paintFocusMark(QPainter& painter, const QRectF& rect, const AppPalette& palette, double radius) {
  paintFocusMark(painter, rect, palette.accent, radius);
}

void paintFocusMark(QPainter& painter, const QRectF& rect, const QColor& color, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, kFocusOutlineWidth));
  painter.setBrush(Qt::NoBrush);
  // Half the pen width, 0.75px, keeps the whole 1.5px stroke inside rect rather than straddling
  // its edge.
  const double inset = kFocusOutlineWidth / 2;
  painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
  painter.restore();
}

void markFocusOf(QWidget* widget, const QColor& color, double radius) {
  focusOutlineOf(widget).set(color, nullptr, radius, {});
}

void markFocusOf(QWidget* widget, PaletteColor color, double radius, FocusArea area) {
  focusOutlineOf(widget).set({}, color, radius, std::move(area));
}

bool marksFocusWithOutline(const QWidget* widget) { return outlineOf(widget) != nullptr; }

}  // namespace volmera
