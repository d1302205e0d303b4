#include "app/widgets/app_shell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

#include "app/core/theme/app_palette.h"
#include "app/widgets/app_divider.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/screen_viewport.h"
#include "app/widgets/side_rail.h"

namespace volmera {

AppShell::AppShell(ProviderScope& scope, AppRouter& router, QWidget* parent)
    : QWidget(parent), rail_(new SideRail(scope, router, this)), content_(new ScreenViewport(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(rail_);
  layout->addWidget(new AppDivider(Qt::Vertical, &AppPalette::border, this));
  layout->addWidget(content_, 1);
  new FocusKeeper(*this);
}

void AppShell::setScreen(QWidget* screen) {
  // Chosen on the rail by keyboard, the focus stays on the entry; otherwise (a click, or a
  // screen's own button) it goes to the new screen, where the next Tab starts from its top.
  QWidget* focus = QApplication::focusWidget();
  const bool focusOnRail = focus != nullptr && rail_->isAncestorOf(focus);
  // The old screen may be the one asking to leave, from inside its own event handler: let that
  // handler finish before it goes.
  if (QWidget* previous = content_->replaceScreen(screen); previous != nullptr) {
    previous->hide();
    previous->deleteLater();
  }
  screen_ = screen;
  screen->show();
  if (!focusOnRail) screen->setFocus(Qt::OtherFocusReason);
}

void AppShell::setCurrentPath(const QString& path) { rail_->setCurrentPath(path); }

void AppShell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), AppPalette::of(this).background);
}

}  // namespace volmera
