#pragma once
// The string type in which the platform names files and passes arguments:
// UTF-16 units on Windows (which may hold unpaired surrogates), bytes on POSIX.
#include <string>
#include <string_view>

namespace common {

#if defined(_WIN32)
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;

}  // namespace common
