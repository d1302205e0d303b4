#include "app/widgets/focus_keeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <limits>

#include "app/widgets/app_shell.h"

namespace volmera {
namespace {

bool takesTab(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

QPoint middleIn(const QWidget& widget, const QWidget& in) { return widget.mapTo(&in, widget.rect().center()); }

}  // namespace

FocusKeeper::FocusKeeper(AppShell& shell) : QObject(&shell), shell_(shell) {
  connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::focusChanged);
  qApp->installEventFilter(this);
}

FocusKeeper::~FocusKeeper() { qApp->removeEventFilter(this); }

bool FocusKeeper::inScreen(const QWidget* widget) const {
  const QWidget* screen = shell_.screen();
  return widget != nullptr && screen != nullptr && screen->isAncestorOf(widget);
}

void FocusKeeper::focusChanged(QWidget* old, QWidget* now) {
  if (moving_) return;
  // Taken by the program: from a control of the screen that was hidden, disabled or deleted,
  // while the window still has the keyboard (not when another window takes it).
  const bool forced = old != nullptr && inScreen(old) && QApplication::activeWindow() == shell_.window() &&
                      (now == nullptr || !old->isVisible() || !old->isEnabled());
  if (!forced) {
    if ((displaced_.isNull() || userActed_) && inScreen(now)) lastPlace_ = middleIn(*now, *shell_.screen());
    return;
  }
  // A control that loses the focus on its way out (a page switched after a button was hidden)
  // hands on the one it was handed, unless the user moved on meanwhile.
  if (displaced_.isNull() || !inScreen(displaced_) || userActed_) {
    forget();
    displaced_ = old;
  }
  userActed_ = false;
  queueSettle();
}

void FocusKeeper::queueSettle() {
  if (settling_) return;
  settling_ = true;
  QTimer::singleShot(0, this, &FocusKeeper::settle);
}

void FocusKeeper::settle() {
  settling_ = false;
  // Once the user has pressed a key or clicked, the focus is theirs.
  if (!displaced_.isNull() && (!inScreen(displaced_) || userActed_)) forget();
  QWidget* screen = shell_.screen();
  if (screen == nullptr || QApplication::activeWindow() != shell_.window()) return;
  if (!displaced_.isNull() && takesTab(displaced_)) return giveBack();
  if (inScreen(QApplication::focusWidget())) return;
  // Nowhere, or out of the screen: the stop nearest to where the focus was.
  QWidget* nearest = screen;
  qint64 nearestDistance = std::numeric_limits<qint64>::max();
  for (QWidget* candidate : screen->findChildren<QWidget*>()) {
    if (!takesTab(candidate) || candidate->focusProxy() != nullptr || !inScreen(candidate)) continue;
    const QPoint offset = middleIn(*candidate, *screen) - lastPlace_;
    const qint64 distance = qint64(offset.x()) * offset.x() + qint64(offset.y()) * offset.y();
    if (distance < nearestDistance) {
      nearest = candidate;
      nearestDistance = distance;
    }
  }
  moving_ = true;
  nearest->setFocus(Qt::OtherFocusReason);
  moving_ = false;
}

void FocusKeeper::giveBack() {
  QWidget* control = displaced_;
  forget();
  moving_ = true;
  control->setFocus(Qt::OtherFocusReason);
  moving_ = false;
  lastPlace_ = middleIn(*control, *shell_.screen());
}

void FocusKeeper::forget() { displaced_.clear(); }

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
      userActed_ = true;
      break;
    case QEvent::Show:
    case QEvent::EnabledChange:
      // Back to the control once it can take the focus again.
      if (watched == displaced_) queueSettle();
      break;
    default:
      break;
  }
  return false;
}

void followInTabOrder(QWidget* anchor, const std::vector<QWidget*>& widgets) {
  // Qt orders only widgets that take the focus; the anchor holds its place all the same.
  const Qt::FocusPolicy policy = anchor->focusPolicy();
  if (policy == Qt::NoFocus) anchor->setFocusPolicy(Qt::TabFocus);
  QWidget* previous = anchor;
  for (QWidget* widget : widgets) {
    QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
  anchor->setFocusPolicy(policy);
}

}  // namespace volmera
