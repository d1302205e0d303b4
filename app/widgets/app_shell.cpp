#include "app/widgets/app_shell.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/core/theme/app_palette.h"
#include "app/widgets/app_divider.h"
#include "app/widgets/side_rail.h"

namespace volmera {

AppShell::AppShell(ProviderScope& scope, AppRouter& router, QWidget* parent)
    : QWidget(parent), rail_(new SideRail(scope, router, this)), content_(new QVBoxLayout()) {
  content_->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(rail_);
  layout->addWidget(new AppDivider(Qt::Vertical, &AppPalette::border, this));
  layout->addLayout(content_, 1);
}

void AppShell::setScreen(QWidget* screen) {
  if (screen_ != nullptr) {
    // The old screen may be the one asking to leave, from inside its own event handler: let
    // that handler finish before it goes.
    content_->removeWidget(screen_);
    screen_->hide();
    screen_->deleteLater();
  }
  screen_ = screen;
  content_->addWidget(screen);
  screen->show();
}

void AppShell::setCurrentPath(const QString& path) { rail_->setCurrentPath(path); }

void AppShell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), AppPalette::of(this).background);
}

}  // namespace volmera
