/*
 * Plants context menu entries for .pas files and reads them back, for tests that compare them with
 * what a window shows or stores. Seed and Stored go through the TContextMenu component, each with
 * one of its own, so nothing passes between them but the registry. StoredCaption and
 * PlantUnreadableEntry open the keys under .pas\shell themselves.
 */
#include "tests/app/win32/Entries.h"

#include <gtest/gtest.h>

#include "component/uFileCtrls.h"
#include "platform/Registry.h"

namespace quorvane::test {

void PrintTo(const Entry& E, std::ostream* Out) {
  *Out << "{" << WideToUtf8(E.Name) << " | " << WideToUtf8(E.Caption) << " | "
       << WideToUtf8(E.Command) << " | " << WideToUtf8(E.Icon) << "}";
}

void Seed(const std::vector<Entry>& Entries) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(u"pas"));
  for (const Entry& E : Entries) {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(E.Name);
    Item->SetCaption(ShortString(E.Caption));
    Item->SetCommand(AnsiString(E.Command));
    Item->SetIcon(E.Icon);
  }
  Menu.SaveToRegistry();
}

std::vector<Entry> Stored() {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(u"pas"));
  Menu.LoadFromRegistry();
  std::vector<Entry> Result;
  for (int I = 0; I < Menu.Items().Count(); ++I) {
    const TContextMenuItem& Item = *Menu.Items()[I];
    Result.push_back({Item.Name(), Item.Caption().ToWide(), Item.Command().ToWide(), Item.Icon()});
  }
  return Result;
}

WideString StoredCaption(const WideString& Name) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_READ);
  if (!Reg.OpenKeyReadOnly(u".pas\\shell\\" + Name)) return u"<missing>";
  return Reg.ReadString(u"");
}

void PlantUnreadableEntry(const WideString& Name) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(Reg.OpenKey(u".pas\\shell\\" + Name + u"\\command", true));
  Reg.WriteString(u"", u"cmd");
  // Leaves the command key for the entry key above it, so that the number becomes the entry's
  // caption and not its command.
  ASSERT_TRUE(Reg.OpenKey(u".pas\\shell\\" + Name, false));
  Reg.WriteInteger(u"", 7);
}

}  // namespace quorvane::test
