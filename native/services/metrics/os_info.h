// The operating-system part of the metrics: read once per process, since none of it changes
// while the program runs.
#pragma once

#include <string>
#include <string_view>

#include "engine/encodable_value.h"
#include "native/services/metrics/metrics_sources.h"

namespace volmera_host {

// The value of `key` in os-release text, with its quotes and backslash escapes undone; empty
// when the key is missing. The file is read as text, never run.
std::string OsReleaseValue(std::string_view text, std::string_view key);

// The architecture label of a kernel machine name ("x86_64", "aarch64").
std::string ArchitectureLabel(std::string_view machine);

// The "os" map: os-release (the one in etc, else the one in usr/lib), the kernel release as
// the build, the host name and the user's name.
engine::EncodableMap CollectOsInfo(const MetricsSources& sources);

}  // namespace volmera_host
