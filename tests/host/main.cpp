// A host of the component: fills one, saves it, reloads into a second one and compares.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "component/uFileCtrls.h"
// Through the flat path hosts have always used; it forwards to platform/registry/Registry.h.
#include "platform/Registry.h"

namespace {

struct Entry {
  const char16_t* Name;
  const char16_t* Caption;
  const char16_t* Command;
};

constexpr Entry kEntries[] = {
    {u"open", u"Open in editor", u"editor.exe \"%1\""},
    {u"print", u"Print listing", u"printer.exe /p \"%1\""},
};

// Removes the extension key again, also when the run fails.
class KeyCleanup {
 public:
  explicit KeyCleanup(WideString AKey) : FKey(std::move(AKey)) {}
  KeyCleanup(const KeyCleanup&) = delete;
  KeyCleanup& operator=(const KeyCleanup&) = delete;
  ~KeyCleanup() {
    try {
      TRegistry Reg;
      Reg.SetRootKey(HKEY_CLASSES_ROOT);
      Reg.DeleteKey(FKey);
    } catch (const std::exception&) {
      // The key name is unique to this run; a leftover harms nobody.
    }
  }

 private:
  WideString FKey;
};

bool Check(bool Condition, const char* What) {
  if (!Condition) std::fprintf(stderr, "host: %s\n", What);
  return Condition;
}

int Run() {
  const std::string Unique = "qvhost" + std::to_string(std::random_device{}() % 1000000u);
  const WideString Ext(Unique.begin(), Unique.end());
  KeyCleanup Cleanup(ExtStrToRegKey(Ext));

  TComponent Owner(nullptr);
  auto* Writer = new TContextMenu(&Owner);
  Writer->SetExt(ShortString(Ext));
  Writer->SetAlias(ShortString(u"HostFile"));
  int Written = 0;
  Writer->SetOnCreateEntry([&Written](TObject*) { ++Written; });
  for (const Entry& E : kEntries) {
    TContextMenuItem* Item = Writer->Items().Add();
    Item->SetName(E.Name);
    Item->SetCaption(ShortString(E.Caption));
    Item->SetCommand(AnsiString(E.Command));
  }
  Writer->SaveToRegistry();

  auto* Reader = new TContextMenu(&Owner);
  Reader->SetExt(ShortString(Ext));
  Reader->SetAutoLoad(true);  // loads

  bool Ok = Check(Written == 2, "OnCreateEntry did not fire once per entry");
  Ok &= Check(Reader->Alias() == Writer->Alias(), "alias differs after reload");
  Ok &= Check(Reader->Items().Count() == Writer->Items().Count(), "entry count differs");
  for (int I = 0; Ok && I < Reader->Items().Count(); ++I) {
    const TContextMenuItem& Got = *Reader->Items()[I];
    const TContextMenuItem& Want = *Writer->Items()[I];
    Ok &= Check(Got.Name() == Want.Name(), "name differs");
    Ok &= Check(Got.Caption() == Want.Caption(), "caption differs");
    Ok &= Check(Got.Command() == Want.Command(), "command differs");
    Ok &= Check(Got.Icon() == Want.Icon(), "icon differs");
  }
#ifndef _WIN32
  // Off Windows the save also put the verbs into the desktop's menus (in the XDG folders the
  // test gives): Dolphin's service menu runs a command found on this system.
  {
    auto* Viewer = new TContextMenu(&Owner);
    Viewer->SetExt(ShortString(Ext));
    TContextMenuItem* View = Viewer->Items().Add();
    View->SetName(u"view");
    View->SetCaption(ShortString(u"View"));
    View->SetCommand(AnsiString(u"cat \"%1\""));
    Viewer->SaveToRegistry();
    const char* Data = std::getenv("XDG_DATA_HOME");
    Ok &= Check(Data != nullptr, "XDG_DATA_HOME is not set");
    if (Data) {
      const std::string Menu =
          std::string(Data) + "/kio/servicemenus/quorvane-" + Unique + ".desktop";
      std::ifstream In(Menu);
      const std::string Text((std::istreambuf_iterator<char>(In)),
                             std::istreambuf_iterator<char>());
      Ok &= Check(Text.find("\nExec=cat %f\n") != std::string::npos,
                  "the save did not project the verb into Dolphin's service menu");
      // Disabled: the projection takes it out of every menu again.
      View->SetDisabled(true);
      Viewer->SaveToRegistry();
      Ok &= Check(!std::ifstream(Menu).good(), "the disabled verb stayed in Dolphin's menu");
    }
  }
#endif
  // Owner frees both components.
  if (Ok) std::printf("host: %d entries saved and reloaded\n", Reader->Items().Count());
  return Ok ? 0 : 1;
}

}  // namespace

int main() {
  try {
    return Run();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "host: %s\n", E.what());
    return 1;
  }
}
