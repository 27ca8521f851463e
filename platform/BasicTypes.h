// Basic types of the platform layer that have nothing to do with windows: the
// integer and text names the program's code calls, the generic handle of a
// process or file, and the numbers carried in handles.
#pragma once

#include <cstdint>

namespace platform {

using BOOL = int;
using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using LPSTR = char*;
using LPCSTR = const char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque pointers holding a number that is never given twice, so a
// handle of something destroyed is recognised as invalid.
struct HANDLE__;
using HANDLE = HANDLE__*;

template <class H>
inline H HandleFromNumber(std::uintptr_t n) {
    return reinterpret_cast<H>(n);
}
template <class H>
inline std::uintptr_t NumberFromHandle(H h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

// Process exit code of a process still running.
inline constexpr DWORD STILL_ACTIVE = 259;

}  // namespace platform
