// The descriptors every program starts with, by name, so code above the platform needs no
// system header for them.
#pragma once

namespace plat {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

} // namespace plat
