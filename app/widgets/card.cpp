#include "app/widgets/card.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/widgets/focus_mark.h"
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
  setStyleIfChanged(this, QString("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                              .arg(objectName(), cssColor(fill), cssColor(outline))
                              .arg(kCornerRadius));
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
  QFrame::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  paintFocusMark(painter, rect(), paletteFor(this), kCornerRadius);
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
