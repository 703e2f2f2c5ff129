#include "tests/support/RegistrySnapshot.h"

#include "platform/registry/Registry.h"

namespace quorvane::test {

namespace {

void SnapshotInto(TRegistry& Reg, const WideString& Key, std::vector<std::string>& Lines,
                  bool AKeys) {
  if (!Reg.OpenKeyReadOnly(Key)) return;
  if (AKeys) {
    // Appended, not "[" + ...: GCC 12 warns wrongly about the temporary's copy.
    std::string Line(1, '[');
    Line += WideToUtf8(Key);
    Line += ']';
    Lines.push_back(std::move(Line));
  }
  TStringList Names;
  Reg.GetValueNames(Names);
  for (const WideString& Name : Names) {
    std::string Line = WideToUtf8(Key) + " | " + WideToUtf8(Name) + " | type " +
                       std::to_string(static_cast<unsigned>(Reg.GetDataType(Name))) + " |";
    static constexpr char kHex[] = "0123456789abcdef";
    for (const std::uint8_t B : Reg.ReadBinaryData(Name)) {
      Line += ' ';
      Line += kHex[B >> 4];
      Line += kHex[B & 15];
    }
    Lines.push_back(std::move(Line));
  }
  TStringList SubKeyNames;
  Reg.GetKeyNames(SubKeyNames);
  for (const WideString& Sub : SubKeyNames) SnapshotInto(Reg, Key + u"\\" + Sub, Lines, AKeys);
}

}  // namespace

std::vector<std::string> RegistrySnapshot(const WideString& AKey, std::uint32_t ARoot,
                                          bool AKeys) {
  static_assert(HKEY_CLASSES_ROOT == 0x80000000u);
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(ARoot);
  std::vector<std::string> Lines;
  SnapshotInto(Reg, AKey, Lines, AKeys);
  return Lines;
}

}  // namespace quorvane::test
