// Names the app shows or is known by.
#pragma once

namespace volmera {

inline constexpr const char* kAppTitle = "Volmera";

}  // namespace volmera
