/*
 * Builds the dashboard's quick-action strip: a header over five self-painted cards in a wrapping
 * grid. Each QuickActionCard draws its gradient, icon, arrow, title and subtitle itself and tracks
 * the pointer so it can lift. It calls its onTap on a left-button release inside it, or on Return,
 * Enter or Space while it has focus. The QuickActions constructor sets each card's onTap to report
 * that card's title to the caller and stores the card's route, which routeOf later looks up by
 * title.
 */
#include "app/features/dashboard/quick_actions.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/section_header.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

namespace {

constexpr int kQuickActionMinWidth = 210;

}  // namespace

namespace dashboard_parts {

// A quick action: its own gradient, icon, title, subtitle and an arrow; it lifts under the pointer.
class QuickActionCard : public QWidget {
 public:
  QuickActionCard(const AppIcon& icon, QString title, QString subtitle, QColor from, QColor to)
      : icon_(icon), title_(std::move(title)), subtitle_(std::move(subtitle)), from_(from), to_(to) {
    setFixedHeight(118);
    setMinimumWidth(kQuickActionMinWidth - 20);
    setCursor(Qt::PointingHandCursor);
    // Tab focus lets keyPressEvent trigger the card from the keyboard; paintEvent draws the focus
    // outline.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title_);
  }
  const QString& title() const { return title_; }
  QString route;  // where a tap goes, unless `onTap` decides otherwise
  std::function<void()> onTap;

 protected:
  void enterEvent(QEnterEvent*) override {
    isHovered_ = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    isHovered_ = false;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release counts only inside the card, so pressing and then dragging off cancels the tap;
    // nothing happens while onTap is empty.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap) {
      onTap();
      return;
    }
    // Other keys go to QWidget, so Tab navigation and the parent still see them.
    QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int lift = isHovered_ ? 0 : 3;  // the card rises into the room it keeps below itself
    // Example on a card 118 high: unhovered, the lift of 3 gives a box from y 4 to 117; hovered,
    // it runs from 1 to 114, 3 pixels higher, and the shadow drawn 4 lower fills the gap below.
    const QRectF box = QRectF(rect()).adjusted(1, 1 + lift, -1, -4 + lift);
    if (isHovered_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(from_, 0.35));
      // The shadow is the start colour at 35% opacity, shifted 4 down and drawn first, so the card
      // covers all of it except the bottom edge.
      painter.drawRoundedRect(box.translated(0, 4), 14, 14);
    }
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, isHovered_ ? from_.lighter(112) : from_);
    fill.setColorAt(1, isHovered_ ? to_.lighter(112) : to_);
    // A white 1.5 outline marks keyboard focus; without focus the card has no border.
    painter.setPen(hasFocus() ? QPen(Qt::white, 1.5) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 14, 14);
    const QRectF inner = box.adjusted(16, 14, -16, -12);
    painter.setPen(Qt::white);
    painter.setFont(iconFont(26));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, icon_.glyph());
    painter.drawText(inner, Qt::AlignRight | Qt::AlignTop, AppIcons::arrowForward.glyph());
    painter.setFont(uiFont(15, QFont::Bold));
    const QFontMetrics titleMetrics(painter.font());
    // The title fills the 20 pixels that end 20 above the inner bottom, and the subtitle fills the
    // last 18. Both are elided to the inner width, so long text ends in an ellipsis instead of
    // running past the card.
    painter.drawText(QRectF(inner.left(), inner.bottom() - 40, inner.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, static_cast<int>(inner.width())));
    painter.setFont(uiFont(12, QFont::Normal));
    painter.setPen(withOpacity(Qt::white, 0.85));
    const QFontMetrics subtitleMetrics(painter.font());
    painter.drawText(QRectF(inner.left(), inner.bottom() - 18, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, static_cast<int>(inner.width())));
  }

 private:
  AppIcon icon_;
  QString title_;
  QString subtitle_;
  QColor from_;
  QColor to_;
  bool isHovered_ = false;
};

}  // namespace dashboard_parts

using dashboard_parts::QuickActionCard;

QuickActions::QuickActions(std::function<void(const QString& title)> onTap, QWidget* parent) : QWidget(parent) {
  struct Action {
    const AppIcon& icon;
    const char* title;
    const char* subtitle;
    const char* route;
    QColor from;
    QColor to;
  };
  // Auto Clean and Clean Junk share /cleaner; routeOf finds a card by its title, not by its route.
  const Action actions[] = {
      {AppIcons::sparkle, "Auto Clean", "1-click safe drive cleanup", "/cleaner", QColor(0x10, 0xB9, 0x81),
       QColor(0x05, 0x96, 0x69)},
      {AppIcons::radar, "Analyze Storage", "Visualize what is taking space", "/storage", QColor(0x63, 0x66, 0xF1),
       QColor(0x4F, 0x46, 0xE5)},
      {AppIcons::cleaningServices, "Clean Junk", "Remove temp files & cache", "/cleaner", QColor(0x06, 0xB6, 0xD4),
       QColor(0x08, 0x91, 0xB2)},
      {AppIcons::file, "Large Files", "Find files eating disk space", "/large-files", QColor(0xF5, 0x9E, 0x0B),
       QColor(0xD9, 0x77, 0x06)},
      {AppIcons::copyAll, "Duplicates", "Detect & remove duplicates", "/duplicates", QColor(0xA8, 0x55, 0xF7),
       QColor(0x93, 0x33, 0xEA)},
  };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new SectionHeader({.title = QStringLiteral("Quick Actions")}));
  // The cards wrap onto further rows when the width runs out.
  auto* cards = new QWidget;
  // Cells are 196 wide, up to five in a row.
  WrapLayout* grid = WrapLayout::cells(kQuickActionMinWidth - 14, 5, cards);
  grid->setSpacing(14);
  column->addWidget(cards);
  for (const Action& action : actions) {
    auto* card = new QuickActionCard(action.icon, QString::fromLatin1(action.title), QString::fromLatin1(action.subtitle),
                                     action.from, action.to);
    card->route = QString::fromLatin1(action.route);
    const QString title = card->title();
    // The title is copied into the lambda so each card reports its own title; the caller can then
    // ask routeOf where it leads.
    card->onTap = [onTap, title] { onTap(title); };
    grid->addWidget(card);
    cards_.push_back(card);
  }
}

std::optional<QString> QuickActions::routeOf(const QString& title) const {
  for (const QuickActionCard* card : cards_) {
    // Titles must match exactly; the first card with a matching title wins, and an unknown title
    // gives nullopt.
    if (card->title() == title) return card->route;
  }
  return std::nullopt;
}

}  // namespace volmera
