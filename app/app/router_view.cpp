/*
 * Stacks the shell and the error page and, on each locationChanged of the router, shows one of
 * them. A path with a route gets a freshly built screen placed in the shell; an unknown path gets
 * the error page, filled from noRouteError.
 */
#include "app/app/router_view.h"

#include "app/core/router/app_router.h"
#include "app/core/router/error_page.h"
#include "app/widgets/app_shell.h"

namespace volmera {

RouterView::RouterView(AppRouter& router, ProviderScope& scope, QWidget* parent)
    : QStackedWidget(parent),
      router_(router),
      scope_(scope),
      shell_(new AppShell(scope, router, this)),
      errorPage_(new ErrorPage(this)) {
  addWidget(shell_);
  addWidget(errorPage_);
  connect(&router_, &AppRouter::locationChanged, this, &RouterView::showPath);
  // The connection covers only later changes; this shows the path that is current at construction.
  showPath(router_.currentPath());
}

void RouterView::showPath(const QString& path) {
  const AppRoute* route = router_.routeFor(path);
  if (route == nullptr) {
    errorPage_->setError(noRouteError(path));
    setCurrentWidget(errorPage_);
    return;
  }
  shell_->setCurrentPath(path);
  shell_->setScreen(route->build(ScreenContext{scope_, router_}));
  setCurrentWidget(shell_);
}

}  // namespace volmera
