#include "common/random.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <winternl.h>

#include "common/fatal.hpp"

namespace common {

namespace {

// ProcessPrng has no import library in mingw-w64, so it is looked up at run
// time. Wine 8 lacks bcryptprimitives.dll's ProcessPrng; there the seed comes
// from BCryptGenRandom's system-preferred generator, which draws on the same
// system source.
using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE data, SIZE_T size);

ProcessPrngFunction find_process_prng() {
  const HMODULE module = LoadLibraryW(L"bcryptprimitives.dll");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<ProcessPrngFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "ProcessPrng")));
}

}  // namespace

std::array<std::uint8_t, 16> random_seed() {
  static const ProcessPrngFunction process_prng = find_process_prng();
  std::array<std::uint8_t, 16> seed{};
  if (process_prng != nullptr) {
    // Documented never to fail.
    process_prng(seed.data(), seed.size());
    return seed;
  }
  const NTSTATUS status = BCryptGenRandom(nullptr, seed.data(), static_cast<ULONG>(seed.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    fail_os("failed to generate random data", OsError{RtlNtStatusToDosError(status)});
  }
  return seed;
}

}  // namespace common
