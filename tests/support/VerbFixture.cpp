/*
 * Fills the user's all-files key with sample verbs and takes them away again. Planting first
 * removes leftovers, then records for both registry parts whether the ContextMenus key is missing,
 * and only then writes, to the user's part alone. The destructor removes once more and uses that
 * record to decide whether an emptied ContextMenus key may go too, so the order of remove, probe
 * and write matters.
 */
#include "tests/support/VerbFixture.h"

#include <cstddef>
#include <iterator>

#include "platform/registry/Registry.h"

namespace quorvane::test {

namespace {

// Opens the key below the user's all-files key, creating it.
TRegistry& At(TRegistry& Reg, const WideString& Path) {
  // Reg stays on the opened key, so the plain Reg.Write calls that follow an At in Plant go to
  // that key until the next At.
  if (!Reg.OpenKey(Path, true)) throw ERegistryException(u"cannot create " + Path);
  return Reg;
}

// The position here also indexes FMadeContextMenus, so the order must stay the user's part, then
// the machine's.
constexpr TRootKey kParts[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
constexpr char16_t kContextMenus[] = u"Software\\Classes\\*\\ContextMenus";

// A key that cannot be opened counts as not empty, so the caller leaves it alone.
bool Empty(TRegistry& Reg, const WideString& Key) {
  if (!Reg.OpenKeyReadOnly(Key)) return false;
  TStringList Values;
  Reg.GetValueNames(Values);
  const bool Result = !Reg.HasSubKeys() && Values.empty();
  Reg.CloseKey();
  return Result;
}

}  // namespace

TAllFilesVerbs::~TAllFilesVerbs() { Remove(); }

void TAllFilesVerbs::Remove() noexcept {
  for (std::size_t Part = 0; Part < std::size(kParts); ++Part) {
    try {
      TRegistry Reg;
      Reg.SetRootKey(kParts[Part]);
      for (const char16_t* Name : kFixtureVerbs) {
        Reg.DeleteKey(WideString(kAllFilesUserKey) + u"\\shell\\" + Name);
      }
      Reg.DeleteKey(WideString(u"Software\\Classes\\") + kSharedMenuKey);
      // Checked after the shared menu is deleted, since until then ContextMenus would still have a
      // subkey.
      if (FMadeContextMenus[Part] && Empty(Reg, kContextMenus)) Reg.DeleteKey(kContextMenus);
    } catch (...) {
      // Best effort, part by part: a part the user may not write (the machine's) keeps the
      // other one's cleanup going.
    }
  }
}

void TAllFilesVerbs::Plant(const WideString& AIcon, const WideString& AMissingIcon) {
  // On a second Plant the flags of the first still let this remove the ContextMenus key it made;
  // probing first would find that key and take it for somebody else's.
  Remove();
  for (std::size_t Part = 0; Part < std::size(kParts); ++Part) {
    TRegistry Probe(KEY_READ);
    Probe.SetRootKey(kParts[Part]);
    FMadeContextMenus[Part] = !Probe.KeyExists(kContextMenus);
  }
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CURRENT_USER);
  const WideString Shell = WideString(kAllFilesUserKey) + u"\\shell\\";
  const WideString Classes = u"Software\\Classes\\";

  const WideString Archive = Shell + u"QvArchive";
  At(Reg, Archive).WriteString(u"MUIVerb", u"Archive");
  const WideString Own = Archive + u"\\ExtendedSubCommandsKey\\shell\\";
  At(Reg, Own + u"pack").WriteString(u"", u"Pack here");
  At(Reg, Own + u"pack\\command").WriteString(u"", u"packer a \"%1\"");
  At(Reg, Own + u"unpack").WriteString(u"MUIVerb", u"Unpack");
  At(Reg, Own + u"unpack\\command").WriteString(u"", u"packer x \"%1\"");

  const WideString Edit = Shell + u"QvEdit";
  At(Reg, Edit).WriteString(u"", u"edit");
  Reg.WriteString(u"MUIVerb", u"Edit as text");
  Reg.WriteString(u"Icon", AIcon);
  Reg.WriteString(u"LegacyDisable", u"");
  Reg.WriteString(u"HasLUAShield", u"");
  Reg.WriteString(u"SeparatorBefore", u"");
  Reg.WriteInteger(u"ProgrammaticAccessOnly", 1);
  At(Reg, Edit + u"\\command").WriteExpandString(u"", u"%SystemRoot%\\notepad.exe \"%1\"");

  const WideString Open = Shell + u"QvOpenHere";
  At(Reg, Open).WriteString(u"", u"Open here");
  Reg.WriteString(u"AppliesTo", kAppliesTo);
  Reg.WriteString(u"MultiSelectModel", u"Single");
  Reg.WriteInteger(u"CommandFlags", 0x40);
  At(Reg, Open + u"\\command").WriteString(u"", u"viewer \"%1\"");

  const WideString Preview = Shell + u"QvPreview";
  At(Reg, Preview).WriteString(u"", u"Preview");
  // The value name is in lower case here but "Icon" in QvEdit; Windows ignores case in value
  // names, so a reader must find both.
  Reg.WriteString(u"icon", AMissingIcon + u",0");
  Reg.WriteString(u"Extended", u"");
  Reg.WriteString(u"Position", u"Bottom");
  At(Reg, Preview + u"\\command").WriteString(u"", u"previewer \"%1\"");

  const WideString Share = Shell + u"QvShare";
  At(Reg, Share).WriteString(u"", u"Share");
  Reg.WriteString(u"NeverDefault", u"");
  At(Reg, Share + u"\\command").WriteString(u"DelegateExecute", kShareClsid);

  const WideString Tools = Shell + u"QvTools";
  At(Reg, Tools).WriteString(u"", u"Tools");
  Reg.WriteString(u"MUIVerb", kIndirectMuiVerb);
  // The value holds a path below the classes root, so the verbs it refers to are written below
  // Software\Classes, not below QvTools.
  Reg.WriteString(u"ExtendedSubCommandsKey", kSharedMenuKey);
  const WideString Shared = Classes + kSharedMenuKey + u"\\shell\\";
  At(Reg, Shared + u"hash").WriteString(u"", u"Hash");
  At(Reg, Shared + u"hash\\command").WriteString(u"", u"hasher \"%1\"");
  At(Reg, Shared + u"sign").WriteString(u"", u"Sign");
  At(Reg, Shared + u"sign\\command").WriteString(u"DelegateExecute", kShareClsid);
}

}  // namespace quorvane::test
