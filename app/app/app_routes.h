// The route table: every screen of the app by its path. It lives above the router, which knows
// paths and builders but no screen.
#pragma once

#include <vector>

#include "app/core/router/app_router.h"

namespace volmera {

// The app's routes, all shown inside the shell.
std::vector<AppRoute> appRoutes();

}  // namespace volmera
