/*
 * Places and paints a floating message bar over a window. place() sizes the bar to its wrapped
 * text, centres it at the window's bottom and lifts it above kept-clear widgets it would cover. It
 * runs on construction, on each new kept-clear list, and on every window resize caught by the
 * event filter. showSnackBar creates and shows a bar, then schedules its deletion.
 */
#include "app/widgets/snack_bar.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include "app/core/theme/app_fonts.h"

namespace volmera {
namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 12;
constexpr int kKeepClearGap = 8;

// Measuring and painting use this same option, so the painted lines fill exactly the height that
// was measured.
QTextOption wrapping() {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

// The height of `text` laid out in lines of at most `width` pixels.
qreal wrappedHeight(const QString& text, const QFont& font, qreal width) {
  QTextLayout layout(text, font);
  layout.setTextOption(wrapping());
  layout.beginLayout();
  qreal height = 0;
  // Every line gets the same width, and the lines' heights are added up.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    height += line.height();
  }
  layout.endLayout();
  return height;
}

}  // namespace

SnackBar::SnackBar(QWidget* window, const QString& text, const QColor& background)
    : QWidget(window), text_(text), background_(background) {
  setObjectName("snackBar");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(uiFont(13, QFont::Normal));
  window->installEventFilter(this);
  place();
}

void SnackBar::place() {
  const QWidget* window = parentWidget();
  // The room is never below 120 pixels: a 200-pixel window gives 152, and a 100-pixel window still
  // gives 120.
  const int room = std::max(120, window->width() - 2 * kWindowMargin);
  const int maxWidth = std::min(kMaxWidth, room);
  const QFontMetricsF metrics(font());
  // The text width is capped at the largest width less the padding, for example 640 - 32 = 608 in
  // a wide window.
  const qreal textWidth = std::min<qreal>(metrics.horizontalAdvance(text_) + 1, maxWidth - 2 * kPaddingX);
  const int height = static_cast<int>(std::ceil(wrappedHeight(text_, font(), textWidth))) + 2 * kPaddingY;
  const int width = static_cast<int>(std::ceil(textWidth)) + 2 * kPaddingX;
  QRect place((window->width() - width) / 2, window->height() - height - kWindowMargin, width, height);
  for (const QPointer<const QWidget>& widget : keepClear_) {
    if (widget == nullptr || !widget->isVisible()) continue;
    const QRect clear(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // Just above it, where there is room; else it stays where it is.
    if (place.intersects(clear) && clear.top() - kKeepClearGap - height >= 0) {
      place.moveBottom(clear.top() - kKeepClearGap - 1);
    }
  }
  setGeometry(place);
  // Raised so the bar stays above sibling widgets created after it.
  raise();
}

void SnackBar::keepClearOf(const QList<const QWidget*>& widgets) {
  keepClear_.clear();
  for (const QWidget* widget : widgets) keepClear_.append(widget);
  place();
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
  // Returns false so the window still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return false;
}

void SnackBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(background_);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(rect()).adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), text_, wrapping());
}

SnackBar* showSnackBar(QWidget* anchor, const QString& text, const QColor& background, int milliseconds,
                       const QList<const QWidget*>& keepClear) {
  if (!anchor) return nullptr;
  auto* bar = new SnackBar(anchor->window(), text, background);
  if (!keepClear.isEmpty()) bar->keepClearOf(keepClear);
  bar->show();
  // The bar is the timer's context, so a bar deleted earlier also drops its pending deleteLater.
  QTimer::singleShot(milliseconds, bar, &QObject::deleteLater);
  return bar;
}

}  // namespace volmera
