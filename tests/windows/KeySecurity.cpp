#include "tests/windows/KeySecurity.h"

#include <windows.h>

#include <string>

namespace quorvane::test {

bool SetKeyRefused(const WideString& Path, bool Refused) {
  const std::wstring Name(Path.begin(), Path.end());
  HKEY Key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Name.c_str(), 0, WRITE_DAC, &Key) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR Descriptor;
  InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION);
  ACL Empty;
  InitializeAcl(&Empty, sizeof Empty, ACL_REVISION);
  SetSecurityDescriptorDacl(&Descriptor, TRUE, Refused ? &Empty : nullptr, FALSE);
  const LONG Result = RegSetKeySecurity(Key, DACL_SECURITY_INFORMATION, &Descriptor);
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS;
}

}  // namespace quorvane::test
