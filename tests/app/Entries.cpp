/*
 * Plants an extension's menu entries in the registry and reads them back, by two routes that meet
 * only in the registry. Seed and Stored go through TContextMenu, so they exercise its own saving
 * and loading. The other planters and StoredCaption use TRegistry under HKEY_CLASSES_ROOT, with
 * EntryKey giving the path. StoredBytes takes a snapshot of the whole extension key, and
 * OptionLines filters such lines.
 */
#include "tests/app/Entries.h"

#include <gtest/gtest.h>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "tests/support/RegistrySnapshot.h"

void PrintTo(const TListRow& ARow, std::ostream* AOut) {
  *AOut << "{" << WideToUtf8(ARow.Name) << " | " << WideToUtf8(ARow.Caption) << " | "
        << WideToUtf8(ARow.Command) << " | " << WideToUtf8(ARow.Icon) << "}";
}

namespace quorvane::test {

namespace {

// The extension comes without its dot: view and pas give .pas\shell\view.
WideString EntryKey(const WideString& AName, const WideString& AExt) {
  return u"." + AExt + u"\\shell\\" + AName;
}

}  // namespace

void Seed(const std::vector<Entry>& AEntries, const WideString& AExt) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(AExt));
  for (const Entry& E : AEntries) {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(E.Name);
    Item->SetCaption(ShortString(E.Caption));
    Item->SetCommand(AnsiString(E.Command));
    Item->SetIcon(E.Icon);
  }
  Menu.SaveToRegistry();
}

std::vector<Entry> Stored(const WideString& AExt) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(AExt));
  Menu.LoadFromRegistry();
  std::vector<Entry> Result;
  for (int I = 0; I < Menu.Items().Count(); ++I) {
    const TContextMenuItem& Item = *Menu.Items()[I];
    Result.push_back({Item.Name(), Item.Caption().ToWide(), Item.Command().ToWide(), Item.Icon()});
  }
  return Result;
}

WideString StoredCaption(const WideString& AName, const WideString& AExt) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_READ);
  if (!Reg.OpenKeyReadOnly(EntryKey(AName, AExt))) return u"<missing>";
  // The empty value name stands for the key's default value, which holds the caption.
  return Reg.ReadString(u"");
}

void PlantUnreadableEntry(const WideString& AName, const WideString& AExt) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  // A failed ASSERT returns from this helper only; the calling test runs on unless it checks for
  // the failure itself.
  ASSERT_TRUE(Reg.OpenKey(EntryKey(AName, AExt) + u"\\command", true));
  Reg.WriteString(u"", u"runner");
  // Nothing is created here: the entry key must already exist as the parent of the command key
  // made above.
  ASSERT_TRUE(Reg.OpenKey(EntryKey(AName, AExt), false));
  Reg.WriteInteger(u"", 7);
}

void SeedWithOptions(const WideString& AExt) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(Reg.OpenKey(u"." + AExt, true));
  Reg.WriteString(u"", u"");
  for (const WideString Name : {u"build", u"edit", u"view"}) {
    ASSERT_TRUE(Reg.OpenKey(EntryKey(Name, AExt) + u"\\command", true));
    Reg.WriteString(u"", Name + u".exe \"%1\"");
    ASSERT_TRUE(Reg.OpenKey(EntryKey(Name, AExt), false));
    Reg.WriteString(u"", u"&" + Name);
    Reg.WriteString(u"icon", u"");
    if (Name == u"build") {
      Reg.WriteString(u"Extended", u"");
      Reg.WriteInteger(u"Position", 1);
    } else if (Name == u"edit") {
      Reg.WriteInteger(u"LegacyDisable", 0);
      // Position takes three forms across the entries: the number 1 here, then the texts "top" and
      // "Bottom". The last entry also writes it before Extended, the reverse of this one.
      Reg.WriteString(u"Position", u"top");
    } else {
      Reg.WriteString(u"Position", u"Bottom");
      Reg.WriteString(u"Extended", u"");
    }
  }
}

std::vector<std::string> StoredBytes(const WideString& AExt) {
  return RegistrySnapshot(u"." + AExt);
}

std::vector<std::string> OptionLines(const std::vector<std::string>& ALines) {
  std::vector<std::string> Options;
  for (const std::string& Line : ALines) {
    // The bars on both sides make the name match as a whole field, so a longer name that merely
    // contains Position is not taken. Case counts too.
    for (const char* Name : {" | Extended | ", " | LegacyDisable | ", " | Position | "}) {
      if (Line.find(Name) != std::string::npos) Options.push_back(Line);
    }
  }
  return Options;
}

}  // namespace quorvane::test
