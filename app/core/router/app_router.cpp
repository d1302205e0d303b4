/*
 * Keeps the route table and the current path: routes are found by exact path match, and each
 * change of path is announced once.
 */
#include "app/core/router/app_router.h"

namespace volmera {

AppRouter::AppRouter(std::vector<AppRoute> routes, QObject* parent)
    : QObject(parent), routes_(std::move(routes)) {}

const AppRoute* AppRouter::routeFor(const QString& path) const {
  for (const AppRoute& route : routes_) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

void AppRouter::go(const QString& path) {
  // Going to the path already shown emits nothing, so its screen is not rebuilt.
  if (path == currentPath_) return;
  currentPath_ = path;
  emit locationChanged(currentPath_);
}

}  // namespace volmera
