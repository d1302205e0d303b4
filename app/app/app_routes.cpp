// The route table. A screen joins the app with one line here: its path and how it is built.
// Paths without a builder show the router's error page inside the shell until their screen is
// written.
#include "app/app/app_routes.h"

#include "app/features/activity/activity_screen.h"
#include "app/features/cleaner/cleaner_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/duplicates/duplicates_screen.h"
#include "app/features/large_files/large_files_screen.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/search/search_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/storage/storage_screen.h"
#include "app/features/uninstaller/uninstaller_screen.h"

namespace volmera {

std::vector<AppRoute> appRoutes() {
  return {
      {"/", [](const ScreenContext& context) { return new DashboardScreen(context.scope, context.router); }},
      {"/storage", [](const ScreenContext& context) { return new StorageScreen(context.scope); }},
      {"/cleaner", [](const ScreenContext& context) { return new CleanerScreen(context.scope); }},
      {"/large-files", [](const ScreenContext& context) { return new LargeFilesScreen(context.scope, context.router); }},
      {"/duplicates", [](const ScreenContext& context) { return new DuplicatesScreen(context.scope); }},
      {"/uninstaller", [](const ScreenContext& context) { return new UninstallerScreen(context.scope); }},
      {"/search", [](const ScreenContext& context) { return new SearchScreen(context.scope); }},
      {"/monitor", [](const ScreenContext& context) { return new MonitorScreen(context.scope, context.router); }},
      {"/activity", [](const ScreenContext& context) { return new ActivityScreen(context.scope); }},
      {"/settings", [](const ScreenContext& context) { return new SettingsScreen(context.scope); }},
  };
}

}  // namespace volmera
