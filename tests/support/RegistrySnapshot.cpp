/*
 * Turns a registry subtree into text lines that a test can compare before and after an operation.
 * The public call opens the registry for reading on the chosen root, and a recursive helper
 * appends lines depth first: the key's own line if wanted, then its values, then its subkeys. The
 * matcher tells which key such a line belongs to, so both sides must agree on the line format.
 */
#include "tests/support/RegistrySnapshot.h"

#include "platform/registry/Registry.h"

namespace quorvane::test {

// The header spells this value out by itself; a mismatch with the platform's constant stops the
// build here.
static_assert(kSnapshotClassesRoot == HKEY_CLASSES_ROOT);

namespace {

void SnapshotInto(TRegistry& Reg, const WideString& Key, std::vector<std::string>& Lines,
                  bool AKeys, bool ATop) {
  if (!Reg.OpenKeyReadOnly(Key)) {
    if (!ATop) Lines.push_back(WideToUtf8(Key) + " cannot be opened");
    return;
  }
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
    std::string Line = WideToUtf8(Key) + " | " + WideToUtf8(Name);
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
    if (!Reg.ReadRawData(Name, Type, Data)) {
      Lines.push_back(Line + " unreadable");
      continue;
    }
    Line += " | type " + std::to_string(Type) + " |";
    static constexpr char kHex[] = "0123456789abcdef";
    for (const std::uint8_t B : Data) {
      Line += ' ';
      Line += kHex[B >> 4];
      Line += kHex[B & 15];
    }
    Lines.push_back(std::move(Line));
  }
  TStringList SubKeyNames;
  // The names are copied before descending, because the recursion reopens the same Reg on each
  // subkey; nothing after it may rely on the current key.
  Reg.GetKeyNames(SubKeyNames);
  for (const WideString& Sub : SubKeyNames) {
    SnapshotInto(Reg, Key + u"\\" + Sub, Lines, AKeys, false);
  }
}

}  // namespace

std::vector<std::string> RegistrySnapshot(const WideString& AKey, std::uint32_t ARoot,
                                          bool AKeys) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(ARoot);
  std::vector<std::string> Lines;
  SnapshotInto(Reg, AKey, Lines, AKeys, true);
  return Lines;
}

bool SnapshotLineIn(const std::string& ALine, const std::string& AKey) {
  const std::size_t Start = !ALine.empty() && ALine.front() == '[' ? 1 : 0;
  if (ALine.compare(Start, AKey.size(), AKey) != 0) return false;
  // The path must end at a delimiter: for the key "Foo", the line "Foobar | x" matches three
  // characters and then fails on "b".
  const std::size_t End = Start + AKey.size();
  // The key's own line, a line of a key below it, or one of its values.
  if (Start == 1) return ALine.compare(End, 1, "]") == 0 || ALine.compare(End, 1, "\\") == 0;
  return ALine.compare(End, 1, "\\") == 0 || ALine.compare(End, 3, " | ") == 0 ||
         ALine.compare(End, 17, " cannot be opened") == 0;
}

}  // namespace quorvane::test
