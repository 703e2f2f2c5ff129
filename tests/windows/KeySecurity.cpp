/*
 * Replaces a registry key's DACL in one pass: open the key, build a descriptor on the stack, apply
 * it, close the key.
 */
#include "tests/windows/KeySecurity.h"

#include <windows.h>

#include <string>

namespace quorvane::test {

bool SetKeyRefused(const WideString& Path, bool Refused) {
  const std::wstring Name(Path.begin(), Path.end());
  HKEY Key = nullptr;
  // WRITE_DAC alone, because an owner keeps that right even under an empty DACL; asking for more
  // would fail on a key already refused, and the refusal could not be lifted.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Name.c_str(), 0, WRITE_DAC, &Key) != ERROR_SUCCESS) {
    return false;
  }
  SECURITY_DESCRIPTOR Descriptor;
  InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION);
  ACL Empty;
  InitializeAcl(&Empty, sizeof Empty, ACL_REVISION);
  // A present DACL without entries grants nothing, while a present but null one grants everything.
  SetSecurityDescriptorDacl(&Descriptor, TRUE, Refused ? &Empty : nullptr, FALSE);
  const LONG Result = RegSetKeySecurity(Key, DACL_SECURITY_INFORMATION, &Descriptor);
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS;
}

bool SetKeyAllowed(const WideString& Path, unsigned long AAccess) {
  const std::wstring Name(Path.begin(), Path.end());
  HKEY Key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Name.c_str(), 0, WRITE_DAC, &Key) != ERROR_SUCCESS) {
    return false;
  }
  SID_IDENTIFIER_AUTHORITY World = SECURITY_WORLD_SID_AUTHORITY;
  PSID Everyone = nullptr;
  if (!AllocateAndInitializeSid(&World, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &Everyone)) {
    RegCloseKey(Key);
    return false;
  }
  // Room for the 8-byte header and one 20-byte entry for Everyone, aligned as an ACL must be.
  alignas(DWORD) unsigned char Buffer[256];
  auto* Acl = reinterpret_cast<PACL>(Buffer);
  SECURITY_DESCRIPTOR Descriptor;
  // Stops at the first failure, so a half-built descriptor is never applied.
  const bool Made = InitializeAcl(Acl, sizeof Buffer, ACL_REVISION) &&
                    AddAccessAllowedAce(Acl, ACL_REVISION, AAccess, Everyone) &&
                    InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                    SetSecurityDescriptorDacl(&Descriptor, TRUE, Acl, FALSE);
  const LONG Result =
      Made ? RegSetKeySecurity(Key, DACL_SECURITY_INFORMATION, &Descriptor) : ERROR_INVALID_ACL;
  FreeSid(Everyone);
  RegCloseKey(Key);
  return Result == ERROR_SUCCESS;
}

}  // namespace quorvane::test
