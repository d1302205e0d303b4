#include "app/widgets/scrolling_page.h"

#include <QScrollArea>

namespace volmera {

QScrollArea* scrollingPage(QWidget* content) {
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(content);
  // No Tab stop of its own, which would show no mark: Tab goes through the page's controls, and
  // the page scrolls to each.
  area->setFocusPolicy(Qt::NoFocus);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  return area;
}

}  // namespace volmera
