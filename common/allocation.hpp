#pragma once
// The program's allocation functions: a refused allocation ends the process at
// once with "memory allocation of N bytes failed" on standard error.

namespace common::detail {

// Does nothing. Calling it makes the linker take the object that replaces the
// global operator new and delete out of the static library.
void keep_allocation_functions() noexcept;

}  // namespace common::detail
