// raw_launcher <program> <units>: starts <program> with exactly the command
// line whose UTF-16 units <units> gives in hexadecimal, four digits per unit
// (an empty <units> gives an empty command line). Black-box tests use it to
// hand the programs command lines that no shell and no argument quoting would
// produce: an unpaired surrogate, a backslash before a closing quote, nothing
// at all. The program inherits the standard streams, and the launcher ends
// with the program's exit status (255 when it cannot start it).
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

constexpr UINT launch_failed = 255;

bool decode_units(const wchar_t* hex, std::wstring& out) {
  const std::size_t length = std::wcslen(hex);
  if (length % 4 != 0) return false;
  for (std::size_t i = 0; i < length; i += 4) {
    wchar_t unit = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
      const wchar_t c = hex[k];
      int digit;
      if (c >= L'0' && c <= L'9') {
        digit = c - L'0';
      } else if (c >= L'a' && c <= L'f') {
        digit = c - L'a' + 10;
      } else if (c >= L'A' && c <= L'F') {
        digit = c - L'A' + 10;
      } else {
        return false;
      }
      unit = static_cast<wchar_t>(unit * 16 + digit);
    }
    out.push_back(unit);
  }
  return true;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring command_line;
  if (arguments == nullptr || count != 3 || !decode_units(arguments[2], command_line)) {
    ExitProcess(launch_failed);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets its own buffer.
  command_line.push_back(L'\0');
  if (!CreateProcessW(arguments[1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    ExitProcess(launch_failed);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = launch_failed;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ExitProcess(status);
}
