#pragma once
// Native paths and their printable text.
#include <string>

#include "common/native_string.hpp"

namespace fsaccess {

using NativePath = common::NativeString;
using NativePathView = common::NativeStringView;

// The UTF-8 text form in which every path is printed. On Windows every unpaired
// surrogate becomes U+FFFD; on POSIX every ill-formed byte sequence does. A path
// that is already valid text comes back unchanged.
std::string path_text(NativePathView path);

// Appends path_text(path) to out, without a string of its own where the path
// is already valid text.
void append_path_text(std::string& out, NativePathView path);

// A native path from UTF-8 text (tests and literals).
NativePath native_path_from_utf8(std::string_view text);

}  // namespace fsaccess
