/*
 * Builds the root widget: a router over the route table, a RouterView filling it edge to edge, and
 * the window keys. showThemeOf works out the look from the stored theme mode and the desktop's
 * dark preference, and reapplies it on each change of either. A switch while the window is visible
 * fades a snapshot of the old look over the new one. onDetach hands the engine the exit-time
 * clean.
 */
#include "app/app/volmera_app.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "app/app/app_routes.h"
#include "app/app/router_view.h"
#include "app/core/constants/app_constants.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/system_color_scheme.h"
#include "app/services/auto_clean_service.h"
#include "app/services/settings_service.h"
#include "app/services/theme_mode_provider.h"
#include "app/widgets/window_keys.h"

namespace volmera {

VolmeraApp::VolmeraApp(ProviderScope& scope, SystemColorScheme& colorScheme, QWidget* parent)
    : QWidget(parent), scope_(scope), colorScheme_(colorScheme), router_(appRoutes()) {
  setWindowTitle(QString::fromUtf8(kAppTitle));
  // The theme comes first, so every widget below is built in it.
  showThemeOf(scope_.read(themeModeProvider)->state());
  routerView_ = new RouterView(router_, scope_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(routerView_);
  installWindowKeys(this);

  themeModeWatch_ = scope_.watch(themeModeProvider, [this](ThemeMode mode) { showThemeOf(mode); });
  // A change of the desktop preference re-reads the current mode, and showThemeOf ignores it when
  // the resolved look stays the same.
  connect(&colorScheme_, &SystemColorScheme::changed, this,
          [this] { showThemeOf(scope_.read(themeModeProvider)->state()); });
}

void VolmeraApp::showThemeOf(ThemeMode mode) {
  const bool dark = isDarkThemeMode(mode, colorScheme_.prefersDark());
  // Modes that resolve to the look already shown restyle nothing.
  if (shownDark_ == dark) return;
  // No fade on the first call, where shownDark_ is still empty, or while the widget is hidden.
  const bool fade = shownDark_.has_value() && isVisible();
  // The snapshot must be taken before applyTheme restyles the widgets.
  const QPixmap before = fade ? grab() : QPixmap();
  shownDark_ = dark;
  applyTheme(this, dark ? AppTheme::dark() : AppTheme::light());
  if (fade) fadeFrom(before);
}

// Lays a picture of the old look over the new one and fades it out, so both themes switch
// together without restyling every widget on every frame.
void VolmeraApp::fadeFrom(const QPixmap& before) {
  auto* cover = new QLabel(this);
  cover->setPixmap(before);
  // Sized once to the root's rectangle, so a resize during the fade is not followed.
  cover->setGeometry(rect());
  // Clicks reach the new look underneath while the fade runs.
  cover->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* opacity = new QGraphicsOpacityEffect(cover);
  cover->setGraphicsEffect(opacity);
  cover->show();
  // Puts the cover above routerView_, which was added to this widget earlier.
  cover->raise();
  auto* animation = new QPropertyAnimation(opacity, "opacity", cover);
  animation->setDuration(kThemeChangeMs);
  animation->setStartValue(1.0);
  animation->setEndValue(0.0);
  // Deleting the cover also deletes the effect and the animation, since both are its children.
  connect(animation, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
  animation->start();
}

Future<void> VolmeraApp::onDetach() {
  return cleanTemporaryFilesOnExit(SettingsService::instance(), AutoCleanService::instance());
}

}  // namespace volmera
