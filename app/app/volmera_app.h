// The root of the app: applies the theme of the current theme mode and shows the router's
// path. It follows every change of the theme mode, made anywhere, and of the desktop's
// preference while the mode is "system".
#pragma once

#include <QWidget>
#include <optional>

#include "app/core/router/app_router.h"
#include "app/core/state/future.h"
#include "app/core/state/subscription.h"
#include "app/core/theme/theme_mode.h"

namespace volmera {

class ProviderScope;
class RouterView;
class SystemColorScheme;

class VolmeraApp : public QWidget {
  Q_OBJECT
 public:
  // How long the old look takes to fade into the new one.
  static constexpr int kThemeChangeMs = 200;

  VolmeraApp(ProviderScope& scope, SystemColorScheme& colorScheme, QWidget* parent = nullptr);

  AppRouter& router() { return router_; }
  RouterView* routerView() const { return routerView_; }

  // The engine detaches the app as the main window closes. The returned work (the exit-time
  // clean of the user's temporary files, when that setting is on) must end before the engine
  // shuts down; an empty future when there is none. It never fails.
  Future<void> onDetach();

 private:
  void showThemeOf(ThemeMode mode);
  void fadeFrom(const QPixmap& before);

  ProviderScope& scope_;
  SystemColorScheme& colorScheme_;
  AppRouter router_;
  RouterView* routerView_ = nullptr;
  Subscription themeModeWatch_;
  std::optional<bool> shownDark_;
};

}  // namespace volmera
