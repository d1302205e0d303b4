#include "app/core/theme/system_color_scheme.h"

#include <optional>

#include "engine/desktop_color_scheme.h"

namespace volmera {
namespace {

// No preference and a value that is no number both show light.
bool isPreferDark(std::optional<uint32_t> scheme) { return scheme == engine::kColorSchemePreferDark; }

}  // namespace

PortalColorScheme::PortalColorScheme(QObject* parent) : SystemColorScheme(parent) {
  engine::ReadDesktopColorScheme(this, [this](std::optional<uint32_t> scheme) {
    show(isPreferDark(scheme));
    // Followed from the answer on (with or without a portal, which may start later): the bus
    // delivers the portal's signals only once the first exchange with it is over.
    connect(new engine::DesktopColorSchemeWatcher(this), &engine::DesktopColorSchemeWatcher::changed, this,
            [this](std::optional<uint32_t> changed) { show(isPreferDark(changed)); });
  });
}

void PortalColorScheme::show(bool dark) {
  if (dark == prefersDark_) return;
  prefersDark_ = dark;
  emit changed();
}

}  // namespace volmera
