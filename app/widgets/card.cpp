#include "app/widgets/card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/core/theme/focus_mark.h"
#include "app/widgets/style_sheets.h"

namespace volmera {

Card::Card(const QString& objectName, QWidget* parent) : QFrame(parent) {
  setObjectName(objectName);
  followTheme(this, [this](const AppPalette&) { restyle(); });
}

void Card::setEmphasis(CardEmphasis emphasis) {
  emphasis_ = emphasis;
  restyle();
}

void Card::restyle() {
  const AppPalette palette = paletteFor(this);
  QColor fill = palette.surface;
  QColor outline = palette.border;
  if (emphasis_ == CardEmphasis::outlined) outline = withOpacity(palette.accent, 0.5);
  if (emphasis_ == CardEmphasis::selected) {
    fill = palette.accentSubtle;
    outline = palette.accent;
  }
  // The margin keeps room for the shadow inside the card's own rectangle, in either theme, so
  // that a theme change moves nothing.
  setStyleIfChanged(this, QString("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px;"
                                  " margin: 0px %5px %6px %5px; }")
                              .arg(objectName(), cssColor(fill), cssColor(outline))
                              .arg(kCornerRadius)
                              .arg(kShadowSide)
                              .arg(kShadowBelow));
}

QRect Card::bodyRect() const { return rect().adjusted(kShadowSide, 0, -kShadowSide, -kShadowBelow); }

void Card::paintShadow(QPainter& painter) const {
  const AppPalette palette = paletteFor(this);
  // Lifted one step in the light theme only; the dark theme's cards lie flat.
  if (palette.isDark) return;
  const QRectF body = QRectF(bodyRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath bodyPath;
  bodyPath.addRoundedRect(body, kCornerRadius, kCornerRadius);
  // A soft outer layer and a closer, darker one, both only round the body: the body's own
  // fill is never darkened, whichever is painted first.
  const auto layer = [&](const QRectF& outer, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(outer, kCornerRadius, kCornerRadius);
    painter.fillPath(path.subtracted(bodyPath), color);
  };
  painter.setRenderHint(QPainter::Antialiasing);
  QColor soft = palette.shadow;
  soft.setAlphaF(soft.alphaF() / 2);
  layer(body.adjusted(-kShadowSide, 1, kShadowSide, kShadowBelow), soft);
  layer(body.adjusted(-kShadowSide / 2.0, 0.5, kShadowSide / 2.0, kShadowBelow / 2.0), palette.shadow);
}

void Card::setOnClick(std::function<void()> onClick) {
  onClick_ = std::move(onClick);
  if (onClick_) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  setFocusPolicy(onClick_ ? Qt::TabFocus : Qt::NoFocus);
}

void Card::keyPressEvent(QKeyEvent* event) {
  const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
  if (onClick_ && press && !event->isAutoRepeat() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    onClick_();
    return;
  }
  QFrame::keyPressEvent(event);
}

void Card::paintEvent(QPaintEvent* event) {
  {
    QPainter shadow(this);
    paintShadow(shadow);
  }
  QFrame::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  paintFocusMark(painter, bodyRect(), paletteFor(this), kCornerRadius);
}

void Card::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release inside the card counts: dragging off it is the user changing their mind.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
    onClick_();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

QVBoxLayout* Card::column() {
  if (!column_) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 16, 20, 16);
    column_->setSpacing(12);
  }
  return column_;
}

SectionHeader* Card::setHeader(const SectionHeaderContent& content) {
  auto* header = new SectionHeader(content);
  column()->insertWidget(0, header);
  return header;
}

}  // namespace volmera
