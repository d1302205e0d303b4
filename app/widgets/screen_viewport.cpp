#include "app/widgets/screen_viewport.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <algorithm>

namespace volmera {

ScreenViewport::ScreenViewport(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Sized here, not by the area: it would hold a screen at its preferred height, not its least.
  setWidgetResizable(false);
  // No Tab stop of its own: Tab goes through the screen's controls, and the room scrolls to each.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  viewport()->installEventFilter(this);
}

QWidget* ScreenViewport::replaceScreen(QWidget* screen) {
  QWidget* previous = takeWidget();
  if (previous != nullptr) previous->removeEventFilter(this);
  screen_ = screen;
  screen->setAutoFillBackground(false);
  setWidget(screen);
  screen->installEventFilter(this);
  fit();
  // A screen opens at its top.
  verticalScrollBar()->setValue(0);
  return previous;
}

int ScreenViewport::leastHeight(const QWidget& widget, int width) {
  const QLayout* layout = widget.layout();
  if (layout != nullptr && layout->hasHeightForWidth()) return layout->totalMinimumHeightForWidth(width);
  return widget.minimumSizeHint().height();
}

bool ScreenViewport::eventFilter(QObject* watched, QEvent* event) {
  // The room changed size, or the screen's parts asked for other sizes (rows added, texts changed).
  const bool resized = watched == viewport() && event->type() == QEvent::Resize;
  const bool relaid = watched == screen_ && event->type() == QEvent::LayoutRequest;
  if (resized || relaid) fit();
  return QScrollArea::eventFilter(watched, event);
}

void ScreenViewport::fit() {
  if (screen_ == nullptr) return;
  const QSize room = viewport()->size();
  const QSize size(room.width(), std::max(room.height(), leastHeight(*screen_, room.width())));
  if (screen_->size() != size) screen_->resize(size);
}

}  // namespace volmera
