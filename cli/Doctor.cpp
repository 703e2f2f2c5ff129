#include "cli/Doctor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Console.h"
#include "cli/VerbText.h"
#include "component/VerbDoctor.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryNames.h"

namespace shellverbs {

namespace {

using TJson = nlohmann::ordered_json;

WideString ShellKey(const TContextMenuPlace& Where) { return Where.VerbsKey + ContextRegPathShell; }

WideString VerbKey(const TContextMenuPlace& Where, const WideString& Name) {
  return ShellKey(Where) + u"\\" + Name;
}

bool IsAsciiAlnum(char16_t C) {
  return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// The places and extensions a classes key holds, as the tool's EXT: each place with a shell
// key, "*", and each ".name" of letters and digits without its dot. Other ".name" keys go to
// NotChecked: the component takes no such extension. Keys without a leading dot are ProgIDs and the
// like, reached through an extension.
std::vector<std::string> ExtensionsOf(TContextMenuScope AScope,
                                      std::vector<std::string>& ANotChecked) {
  TRegistry Reg(KEY_READ);
  const TContextMenuScopeRoot Root = ContextMenuScopeRoot(AScope);
  Reg.SetRootKey(Root.RootKey);
  const WideString Prefix(Root.ClassesPrefix);
  std::vector<std::string> Exts;
  // The places whose shell key is there.
  for (const auto& Place : kPlaceNames) {
    if (Reg.KeyExists(Prefix + ShellObjectKey(Place.Value) + ContextRegPathShell)) {
      Exts.emplace_back(Place.Name);
    }
  }
  // The classes key itself, without its trailing backslash.
  if (!Reg.OpenKeyReadOnly(Prefix.substr(0, Prefix.empty() ? 0 : Prefix.size() - 1))) return Exts;
  TStringList Names;
  Reg.GetKeyNames(Names);
  for (const WideString& Name : Names) {
    if (Name == u"*") {
      Exts.emplace_back("*");
      continue;
    }
    if (Name.empty() || Name.front() != u'.') continue;
    const std::u16string_view Rest = std::u16string_view(Name).substr(1);
    bool Takes = !Rest.empty();
    for (const char16_t C : Rest) Takes = Takes && IsAsciiAlnum(C);
    if (Takes) {
      Exts.push_back(Utf8(Rest));
    } else {
      ANotChecked.push_back(Utf8(Name));
    }
  }
  return Exts;
}

TJson FoundOrNull(bool AHas, bool AFound) { return AHas ? TJson(AFound) : TJson(nullptr); }

const char* PartName(TContextMenuScope Scope) {
  return Scope == TContextMenuScope::Machine ? "the machine's part" : "the current user's part";
}

class TDoctor {
 public:
  TDoctor(const TDoctorRequest& ARequest, const TPlace& APlace)
      : FRequest(ARequest), FPlace(APlace) {}

  // Checks one extension, and with Fix repairs it; raises what the registry raises.
  void Check(const std::string& AExt);
  void Refused(const std::string& AExt, const WideString& AMessage) {
    FErrors.push_back({{"ext", AExt}, {"message", Utf8(AMessage)}});
    Append(FErr, "shellverbs doctor: ", Printable(Utf8ToWide(AExt)), ": ", Printable(AMessage),
           "\n");
  }
  void NotChecked(const std::vector<std::string>& ANames) {
    if (ANames.empty()) return;
    FErr += "Not checked (no extension of letters and digits):";
    for (const std::string& Name : ANames) {
      FNotChecked.push_back(Name);
      Append(FErr, " ", Printable(Utf8ToWide(Name)));
    }
    FErr += "\n";
  }
  [[nodiscard]] TDoctorReport Report() const;
  // The removals made so far, or in a dry run those it would make.
  [[nodiscard]] const TChanges& Changes() const noexcept { return FChanges; }

 private:
  // The stale verbs of the scope's other part, which a fix in this one leaves.
  void CheckOtherPart(const std::string& AExt);

  const TDoctorRequest& FRequest;
  const TPlace& FPlace;
  // The verbs keys checked: extensions that share a ProgID are checked once.
  std::set<std::u16string> FSeen;
  TJson FPlaces = TJson::array(), FProblems = TJson::array(), FRemoved = TJson::array(),
        FBackups = TJson::array(), FNotRemoved = TJson::array(), FErrors = TJson::array(),
        FNotChecked = TJson::array();
  std::string FProblemLines, FBackupLines, FNotRemovedLines, FErr;
  TChanges FChanges;
  int FChecked = 0;
};

void TDoctor::Check(const std::string& AExt) {
  TMenu M(AExt, FPlace);
  TContextMenu& Menu = M.Menu;
  // Every verb, a missing icon read as such: submenus and COM verbs are known for what they are.
  Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  const TContextMenuPlace Where = Menu.Place();
  std::u16string Seen = WideString(RootKeyName(Where.RootKey)) + u"\\" + Where.VerbsKey;
  for (char16_t& C : Seen) {
    if (C >= u'A' && C <= u'Z') C = static_cast<char16_t>(C - u'A' + u'a');
  }
  if (!FSeen.insert(Seen).second) return;
  Menu.LoadFromRegistry();

  TJson Place{{"ext", AExt}, {"key", JsonKey(Where.RootKey, ShellKey(Where))}};
  TJson Verbs = TJson::array();
  std::vector<WideString> Stale;
  for (int I = 0; I < Menu.Items().Count(); ++I) {
    const TContextMenuItem& Item = *Menu.Items()[I];
    const std::optional<TVerbCheck> Checked = CheckVerb(Item);
    if (!Checked) continue;
    const TVerbCheck& Check = *Checked;
    ++FChecked;
    const WideString Key = VerbKey(Where, Item.Name());
    Verbs.push_back({{"name", Utf8(Item.Name())},
                     {"key", JsonKey(Where.RootKey, Key)},
                     {"origin", OriginName(Item.Origin())},
                     {"command", Utf8(Item.WideCommand())},
                     {"program", Utf8(Check.Program.Program)},
                     {"programFound", FoundOrNull(Check.Program.Status != TProgramStatus::NoProgram,
                                                  Check.Program.Status != TProgramStatus::Missing)},
                     {"programPath", Utf8(Check.Program.Path)},
                     {"icon", Utf8(Item.Icon())},
                     {"iconFile", Utf8(Check.Icon.File)},
                     {"iconFound", FoundOrNull(Check.Icon.Status != TIconStatus::NoIcon,
                                               Check.Icon.Status == TIconStatus::Found)}});
    for (const TVerbProblem& Problem : VerbProblems(Check)) {
      const bool Program = Problem.Kind == TVerbProblem::TKind::ProgramMissing;
      FProblems.push_back({{"ext", AExt},
                           {"verb", Utf8(Item.Name())},
                           {"key", JsonKey(Where.RootKey, Key)},
                           {"origin", OriginName(Item.Origin())},
                           {"problem", Program ? "program" : "icon"},
                           {"missing", Utf8(Problem.Detail)}});
      Append(FProblemLines, Printable(Item.Name()), " (", PrintableKey(Where.RootKey, Key),
             Program ? "): program not found: " : "): icon file not found: ",
             Printable(Problem.Detail), "\n");
      if (Program) Stale.push_back(Item.Name());
    }
  }
  Place["verbs"] = std::move(Verbs);
  FPlaces.push_back(std::move(Place));
  if (!FRequest.Fix) return;

  if (!Stale.empty()) {
    // One backup of the extension as it was, before the first removal; the removals then make
    // none of their own.
    if (!FPlace.DryRun) {
      const WideString Backup = WriteRegFileBackup(Menu);
      FBackups.push_back(Utf8(Backup));
      Append(FBackupLines, "backed up to ", Printable(Backup), "\n");
    }
    Menu.SetBackupFolder(u"");
    for (const WideString& Name : Stale) {
      bool Removed = false;
      try {
        Removed = Menu.RemoveVerb(Name);
      } catch (const Exception&) {
        // What it deleted before it failed is still to be told.
        FChanges.insert(FChanges.end(), Menu.Changes().begin(), Menu.Changes().end());
        throw;
      }
      FChanges.insert(FChanges.end(), Menu.Changes().begin(), Menu.Changes().end());
      if (Removed) {
        FRemoved.push_back({{"ext", AExt},
                            {"verb", Utf8(Name)},
                            {"key", JsonKey(Where.RootKey, VerbKey(Where, Name))}});
      }
    }
  }
  CheckOtherPart(AExt);
}

void TDoctor::CheckOtherPart(const std::string& AExt) {
  // Through the classes root a removal reaches both parts, or refuses.
  if (FPlace.Scope == TContextMenuScope::Classes) return;
  TPlace Other = FPlace;
  Other.Scope = FPlace.Scope == TContextMenuScope::User ? TContextMenuScope::Machine
                                                        : TContextMenuScope::User;
  Other.BackupFolder.clear();
  TMenu M(AExt, Other);
  M.Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  M.Menu.LoadFromRegistry();
  const TContextMenuPlace Where = M.Menu.Place();
  for (int I = 0; I < M.Menu.Items().Count(); ++I) {
    const TContextMenuItem& Item = *M.Menu.Items()[I];
    const std::optional<TVerbCheck> Checked = CheckVerb(Item);
    if (!Checked || Checked->Program.Status != TProgramStatus::Missing) continue;
    const TProgramCheck& Program = Checked->Program;
    const WideString Key = VerbKey(Where, Item.Name());
    std::string Reason("it is in ");
    Append(Reason, PartName(Other.Scope), " (--scope ", ScopeName(Other.Scope), " removes it)");
    FNotRemoved.push_back({{"ext", AExt},
                           {"verb", Utf8(Item.Name())},
                           {"key", JsonKey(Where.RootKey, Key)},
                           {"missing", Utf8(Program.Program)},
                           {"reason", Reason}});
    Append(FNotRemovedLines, "not removed: ", Printable(Item.Name()), " (",
           PrintableKey(Where.RootKey, Key), "): program not found: ", Printable(Program.Program),
           "; ", Reason, "\n");
  }
}

TDoctorReport TDoctor::Report() const {
  TDoctorReport Report;
  const bool Left = FRequest.Fix ? !FNotRemoved.empty() : !FProblems.empty();
  Report.Code = Left || !FErrors.empty() ? 1 : 0;
  Report.Err = FErr;
  if (FRequest.Json) {
    TJson Json{{"scope", ScopeName(FPlace.Scope)},
               {"target", TargetName(FPlace.Target)},
               {"fix", FRequest.Fix},
               {"dryRun", FPlace.DryRun},
               {"places", FPlaces},
               {"problems", FProblems}};
    if (FRequest.Fix) {
      TJson Changes = TJson::array();
      const std::string Lines =
          FChanges.empty() ? std::string() : ChangeLines(FChanges, FPlace.DryRun);
      std::string::size_type At = 0;
      while (At < Lines.size()) {
        const auto End = Lines.find('\n', At);
        Changes.push_back(Lines.substr(At, End - At));
        At = End + 1;
      }
      Json["removed"] = FRemoved;
      Json["backups"] = FBackups;
      Json["changes"] = std::move(Changes);
      Json["notRemoved"] = FNotRemoved;
    }
    Json["errors"] = FErrors;
    Json["notChecked"] = FNotChecked;
    Report.Out = Json.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
    return Report;
  }
  Report.Out = FProblemLines;
  if (FProblems.empty()) {
    Append(Report.Out, "No problems in ", std::to_string(FChecked), " command verbs.\n");
  }
  if (FRequest.Fix) {
    if (!FRequest.Quiet) Report.Out += FBackupLines;
    if (FPlace.DryRun || !FRequest.Quiet) Report.Out += ChangeLines(FChanges, FPlace.DryRun);
    Report.Out += FNotRemovedLines;
  }
  return Report;
}

}  // namespace

TDoctorReport RunDoctor(const TDoctorRequest& ARequest, const TPlace& APlace) {
  TDoctor Doctor(ARequest, APlace);
  if (!ARequest.All) {
    try {
      Doctor.Check(ARequest.Ext);
    } catch (const Exception& E) {
      // What the fix removed before the registry refused is still to be told, with the
      // backup: the report as --all gives it, the refusal among its errors.
      if (APlace.DryRun || Doctor.Changes().empty()) throw;
      Doctor.Refused(ARequest.Ext, E.Message());
    }
    return Doctor.Report();
  }
  std::vector<std::string> NotChecked;
  std::vector<std::string> Exts = ExtensionsOf(APlace.Scope, NotChecked);
  if (ARequest.Fix && APlace.Scope != TContextMenuScope::Classes) {
    // Also the extensions of the other part alone, whose stale verbs the fix names.
    for (std::string& Ext :
         ExtensionsOf(APlace.Scope == TContextMenuScope::User ? TContextMenuScope::Machine
                                                              : TContextMenuScope::User,
                      NotChecked)) {
      const bool Known = std::any_of(Exts.begin(), Exts.end(), [&Ext](const std::string& Own) {
        return WideSameName(Utf8ToWide(Own), Utf8ToWide(Ext));
      });
      if (!Known) Exts.push_back(std::move(Ext));
    }
  }
  for (const std::string& Ext : Exts) {
    try {
      Doctor.Check(Ext);
    } catch (const Exception& E) {
      Doctor.Refused(Ext, E.Message());
    }
  }
  std::sort(NotChecked.begin(), NotChecked.end());
  NotChecked.erase(std::unique(NotChecked.begin(), NotChecked.end()), NotChecked.end());
  Doctor.NotChecked(NotChecked);
  return Doctor.Report();
}

}  // namespace shellverbs
