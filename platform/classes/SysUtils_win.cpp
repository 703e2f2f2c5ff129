// File test, locale and executable name through the Win32 API.
#include <windows.h>

#include <string>

#include "platform/classes/Forms.h"
#include "platform/classes/SysUtils.h"

namespace {

std::wstring ToWin(const WideString& Text) { return std::wstring(Text.begin(), Text.end()); }

bool IsDirectory(DWORD Attributes) { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// A link's own attributes say nothing about its target: open the target. A target that another
// program holds open without sharing still exists.
bool LinkTargetIsFile(const std::wstring& Name) {
  const HANDLE Handle =
      CreateFileW(Name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  BY_HANDLE_FILE_INFORMATION Info{};
  const bool IsFile =
      GetFileInformationByHandle(Handle, &Info) != 0 && !IsDirectory(Info.dwFileAttributes);
  CloseHandle(Handle);
  return IsFile;
}

}  // namespace

bool FileExists(const WideString& FileName) {
  // The system would end the name at a NUL and test another file.
  if (FileName.empty() || FileName.find(u'\0') != WideString::npos) return false;
  const std::wstring Name = ToWin(FileName);
  const DWORD Attributes = GetFileAttributesW(Name.c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES) {
    if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return LinkTargetIsFile(Name);
    return !IsDirectory(Attributes);
  }
  // A file in use by the system (a page file) refuses even its attributes; its directory entry
  // still tells.
  if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
  WIN32_FIND_DATAW Found{};
  const HANDLE Search = FindFirstFileW(Name.c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return false;
  FindClose(Search);
  return !IsDirectory(Found.dwFileAttributes);
}

WideString ExpandEnvironmentText(const WideString& Text) {
  const std::wstring Source = ToWin(Text);
  std::wstring Buffer(Source.size() + 1, L'\0');
  for (;;) {
    const DWORD Size = static_cast<DWORD>(Buffer.size());
    const DWORD Needed = ExpandEnvironmentStringsW(Source.c_str(), Buffer.data(), Size);
    if (Needed == 0) return Text;
    // The size counts the terminating NUL.
    if (Needed <= Size) return WideString(Buffer.begin(), Buffer.begin() + (Needed - 1));
    Buffer.resize(Needed);
  }
}

bool FileExistsOnSearchPath(const WideString& FileName) {
  if (FileExists(FileName)) return true;
  if (FileName.empty() || FileName.find_first_of(u"\\/:") != WideString::npos ||
      FileName.find(u'\0') != WideString::npos) {
    return false;
  }
  const std::wstring Name = ToWin(FileName);
  std::wstring Found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Size = static_cast<DWORD>(Found.size());
    const DWORD Length = SearchPathW(nullptr, Name.c_str(), nullptr, Size, Found.data(), nullptr);
    if (Length == 0) return false;
    if (Length < Size) return FileExists(WideString(Found.begin(), Found.begin() + Length));
    Found.resize(Length);
  }
}

TFormatSettings GetLocaleFormatSettings() {
  TFormatSettings Settings;
  wchar_t Separator[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Separator, 8) > 1) {
    Settings.DecimalSeparator = static_cast<WideChar>(Separator[0]);
  }
  return Settings;
}

WideString ExeFileName() {
  std::wstring Buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Size = static_cast<DWORD>(Buffer.size());
    const DWORD Length = GetModuleFileNameW(nullptr, Buffer.data(), Size);
    if (Length == 0) return {};
    // A full buffer means the name may have been cut.
    if (Length < Size) return WideString(Buffer.begin(), Buffer.begin() + Length);
    Buffer.resize(Buffer.size() * 2);
  }
}
