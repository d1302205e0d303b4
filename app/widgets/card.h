// A card: a rounded surface in the theme's colours with its border, the container of most
// screens. It can stand out as ticked (an accent outline) or as the chosen one (an accent tint
// and outline), report clicks anywhere on it, and carry a header row at its top.
#pragma once

#include <functional>

#include <QFrame>

#include "app/widgets/section_header.h"

class QPainter;
class QVBoxLayout;

namespace volmera {

enum class CardEmphasis {
  none,      // surface and the theme's border
  outlined,  // surface with a half-strength accent outline: an item that is ticked
  selected,  // accent tint with an accent outline: the item that is chosen
};

class Card : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kCornerRadius = 12;
  // The room round the card's body that its shadow takes, inside its rectangle.
  static constexpr int kShadowSide = 1;
  static constexpr int kShadowBelow = 2;

  // The object name scopes the card's style sheet to the card itself, so frames inside it keep
  // their own look; tests find cards by it.
  explicit Card(const QString& objectName = QStringLiteral("card"), QWidget* parent = nullptr);

  void setEmphasis(CardEmphasis emphasis);
  CardEmphasis emphasis() const { return emphasis_; }

  // A left click released on the card (and not taken by a child) calls `onClick`; with one set
  // the pointer becomes a hand over the card, Tab reaches it (showing the focus mark) and Enter
  // or Space click it. An empty function makes the card plain again.
  void setOnClick(std::function<void()> onClick);

  // The card's column with the usual padding, made on first use; for cards that have no layout
  // of their own.
  QVBoxLayout* column();
  // A header at the top of the column.
  SectionHeader* setHeader(const SectionHeaderContent& content);

  // The card as drawn: its rectangle less the shadow's room.
  QRect bodyRect() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void restyle();
  void paintShadow(QPainter& painter) const;

  CardEmphasis emphasis_ = CardEmphasis::none;
  std::function<void()> onClick_;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace volmera
