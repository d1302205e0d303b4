// Names the app shows or is known by.
#pragma once

namespace volmera {

inline constexpr const char* kAppTitle = "Volmera";
// The method channel to the host's system services.
inline constexpr const char* kNativeChannelName = "com.volmera.app/native";
inline constexpr const char* kScanChannelName = "com.volmera.app/scan";

}  // namespace volmera
