// TContextMenu's .reg import and RemoveVerb: checked whole against the component's place before
// the first write, planned as a list of changes over what the registry holds, then made through
// the component's changes in one transaction.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "component/RegChanges.h"
#include "component/RegFile.h"
#include "component/uFileCtrls.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryNames.h"

namespace {

[[noreturn]] void RaiseKeyError(const char16_t* What, const WideString& Path) {
  throw ERegistryException(WideString(What) + u" \"" + Path + u"\"");
}

bool SameKey(std::u16string_view A, std::u16string_view B) {
  return WideFoldCase(A) == WideFoldCase(B);
}

// A key as the plan sees it: what the registry holds, changed by the steps planned before.
struct TKeyState {
  bool Exists = false;
  bool ValuesRead = false;
  // By folded name: the name as spelled, and the value.
  std::map<WideString, std::pair<WideString, TRegValue>> Values;
};

class TPlannedView {
 public:
  explicit TPlannedView(TRootKey ARoot) : FReader(KEY_READ) { FReader.SetRootKey(ARoot); }

  [[nodiscard]] bool Exists(const WideString& APath) { return State(APath).Exists; }

  std::map<WideString, std::pair<WideString, TRegValue>>& Values(const WideString& APath) {
    TKeyState& Key = State(APath);
    if (!Key.ValuesRead) {
      Key.ValuesRead = true;
      FReader.CloseKey();
      if (Key.Exists && FReader.OpenKeyReadOnly(APath)) {
        TStringList Names;
        FReader.GetValueNames(Names);
        for (const WideString& Name : Names) {
          TRegValue Value;
          if (FReader.ReadRawData(Name, Value.Type, Value.Data)) {
            Key.Values[WideFoldCase(Name)] = {Name, std::move(Value)};
          }
        }
      }
    }
    return Key.Values;
  }

  // The key and every key above it exist from now on.
  void Create(const WideString& APath) {
    for (std::size_t End = APath.find(u'\\'); End != WideString::npos;
         End = APath.find(u'\\', End + 1)) {
      State(APath.substr(0, End)).Exists = true;
    }
    State(APath).Exists = true;
  }

  void Delete(const WideString& APath) {
    const WideString Folded = WideFoldCase(APath);
    for (auto& [Path, Key] : FKeys) {
      if (!Below(Path, Folded)) continue;
      Key.Exists = false;
      Key.ValuesRead = true;
      Key.Values.clear();
    }
    FDeleted.push_back(Folded);
  }

  // The subkeys the registry lists; the plan may have deleted some (see Exists).
  [[nodiscard]] TStringList SubKeys(const WideString& APath) {
    TStringList Names;
    FReader.CloseKey();
    if (FReader.OpenKeyReadOnly(APath)) FReader.GetKeyNames(Names);
    FReader.CloseKey();
    return Names;
  }

 private:
  static bool Below(const WideString& AFolded, const WideString& ABase) {
    return AFolded.size() >= ABase.size() && AFolded.compare(0, ABase.size(), ABase) == 0 &&
           (AFolded.size() == ABase.size() || AFolded[ABase.size()] == u'\\');
  }

  TKeyState& State(const WideString& APath) {
    const WideString Folded = WideFoldCase(APath);
    const auto Found = FKeys.find(Folded);
    if (Found != FKeys.end()) return Found->second;
    TKeyState Key;
    const bool Deleted = std::any_of(FDeleted.begin(), FDeleted.end(),
                                     [&](const WideString& D) { return Below(Folded, D); });
    if (Deleted) {
      Key.ValuesRead = true;
    } else {
      FReader.CloseKey();
      Key.Exists = FReader.KeyExists(APath);
    }
    return FKeys.emplace(Folded, std::move(Key)).first->second;
  }

  TRegistry FReader;
  std::map<WideString, TKeyState> FKeys;
  std::vector<WideString> FDeleted;
};

// One step of an import: a change, or a key created without values, which no change records.
struct TStep {
  enum class TKind : std::uint8_t { CreateKey, SetValue, DeleteValue, DeleteKey };
  TKind Kind = TKind::CreateKey;
  WideString Key;
  WideString Name;
  std::optional<TRegValue> Old, New;
};

// The ProgID a key's default value names, when it can name one: a name with a backslash would
// name a key below another, and an extension's, all files' or these roots' keys are no
// program's.
std::optional<WideString> UsableProgId(const std::optional<WideString>& AName) {
  if (!AName || AName->empty() || AName->find(u'\\') != WideString::npos) return std::nullopt;
  if (AName->front() == u'.' || *AName == u"*") return std::nullopt;
  for (const char16_t* Root : {u"SystemFileAssociations", u"CLSID"}) {
    if (SameKey(*AName, Root)) return std::nullopt;
  }
  return AName;
}

// The keys, below the place's root, that an import into the place may write: the extension
// key, the SystemFileAssociations key of the extension, the ProgID the extension key names (in
// the registry, or in the file's own extension key), and what an export writes.
std::vector<WideString> AllowedKeys(const TContextMenuPlace& AWhere, const WideString& AExtName,
                                    const std::vector<TRegFileKey>& AKeys,
                                    const std::vector<WideString>& APaths) {
  std::vector<WideString> Allowed = RegFileOwnKeys(AWhere);
  // A shell object's verbs are all of it: no ProgID, no SystemFileAssociations.
  if (AWhere.ShellObject != TContextMenuShellObject::None) return Allowed;
  const WideString Prefix = AWhere.ExtKey.substr(0, AWhere.ExtKey.size() - AExtName.size());
  if (AExtName != u"*") Allowed.push_back(Prefix + u"SystemFileAssociations\\" + AExtName);
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(AWhere.RootKey);
  std::optional<WideString> Stored;
  if (Reg.OpenKeyReadOnly(AWhere.ExtKey)) {
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
    if (Reg.ReadRawData(u"", Type, Data)) Stored = RegDataText(Type, Data);
  }
  std::vector<std::optional<WideString>> Named{Stored};
  for (std::size_t I = 0; I < AKeys.size(); ++I) {
    if (AKeys[I].Delete || !SameKey(APaths[I], AWhere.ExtKey)) continue;
    for (const TRegFileValue& Value : AKeys[I].Values) {
      if (!Value.Delete && Value.Name.empty()) Named.push_back(RegDataText(Value.Type, Value.Data));
    }
  }
  for (const auto& Name : Named) {
    if (const auto ProgId = UsableProgId(Name)) Allowed.push_back(Prefix + *ProgId);
  }
  return Allowed;
}

// The steps that give the registry the file's keys, over the view; every check that can be
// made before a write raises here.
class TImportPlan {
 public:
  TImportPlan(TRootKey ARoot, TPlannedView& AView) : FRoot(ARoot), FView(AView) {}

  void Merge(const TRegFileKey& AKey, const WideString& APath) {
    if (AKey.Delete) {
      if (FView.Exists(APath)) DeleteKey(APath);
      return;
    }
    if (!FView.Exists(APath)) {
      FSteps.push_back({TStep::TKind::CreateKey, APath, {}, {}, {}});
      FView.Create(APath);
    }
    auto& Values = FView.Values(APath);
    for (const TRegFileValue& Value : AKey.Values) {
      const WideString Folded = WideFoldCase(Value.Name);
      const auto Found = Values.find(Folded);
      if (Value.Delete) {
        if (Found == Values.end()) continue;
        TRegChanges::CheckDeleteValue(FRoot, APath, Found->second.first);
        FSteps.push_back(
            {TStep::TKind::DeleteValue, APath, Found->second.first, Found->second.second, {}});
        Values.erase(Found);
        continue;
      }
      TRegValue New{Value.Type, Value.Data};
      std::optional<TRegValue> Old;
      if (Found != Values.end()) Old = Found->second.second;
      // What the registry already holds is left as it is.
      if (Old == New) continue;
      FSteps.push_back({TStep::TKind::SetValue, APath, Value.Name, Old, New});
      Values[Folded] = {Value.Name, std::move(New)};
    }
  }

  // Below ARoots, whatever the file lacks goes: keys with no key of the file at or below them,
  // and the values of the others that the file does not hold.
  void Replace(const std::vector<TRegFileKey>& AKeys, const std::vector<WideString>& APaths,
               std::vector<WideString> ARoots) {
    for (std::size_t I = 0; I < AKeys.size(); ++I) {
      if (AKeys[I].Delete) continue;
      FFileKeys.push_back(WideFoldCase(APaths[I]));
      auto& Names = FFileValues[FFileKeys.back()];
      for (const TRegFileValue& Value : AKeys[I].Values) {
        if (!Value.Delete) Names.push_back(WideFoldCase(Value.Name));
      }
      ARoots.push_back(APaths[I]);
    }
    for (std::size_t I = 0; I < ARoots.size(); ++I) {
      bool Nested = false;
      for (std::size_t J = 0; J < ARoots.size() && !Nested; ++J) {
        Nested =
            J != I && InsideKey(ARoots[I], ARoots[J]) && (!SameKey(ARoots[I], ARoots[J]) || J < I);
      }
      if (!Nested) ReplaceKey(ARoots[I]);
    }
  }

  [[nodiscard]] const std::vector<TStep>& Steps() const noexcept { return FSteps; }

 private:
  void DeleteKey(const WideString& APath) {
    TRegChanges::CheckDeleteKey(FRoot, APath);
    FSteps.push_back({TStep::TKind::DeleteKey, APath, {}, {}, {}});
    FView.Delete(APath);
  }

  void ReplaceKey(const WideString& APath) {
    if (!FView.Exists(APath)) return;
    const bool Kept = std::any_of(FFileKeys.begin(), FFileKeys.end(),
                                  [&](const WideString& Key) { return InsideKey(Key, APath); });
    if (!Kept) {
      DeleteKey(APath);
      return;
    }
    const auto Listed = FFileValues.find(WideFoldCase(APath));
    auto& Values = FView.Values(APath);
    for (auto It = Values.begin(); It != Values.end();) {
      const bool InFile = Listed != FFileValues.end() &&
                          std::find(Listed->second.begin(), Listed->second.end(), It->first) !=
                              Listed->second.end();
      if (InFile) {
        ++It;
        continue;
      }
      TRegChanges::CheckDeleteValue(FRoot, APath, It->second.first);
      FSteps.push_back({TStep::TKind::DeleteValue, APath, It->second.first, It->second.second, {}});
      It = Values.erase(It);
    }
    for (const WideString& Sub : FView.SubKeys(APath)) ReplaceKey(APath + u"\\" + Sub);
  }

  TRootKey FRoot;
  TPlannedView& FView;
  std::vector<TStep> FSteps;
  std::vector<WideString> FFileKeys;
  std::map<WideString, std::vector<WideString>> FFileValues;
};

// The keys a failed import had written, for a registry that cannot undo them.
WideString AlreadyWritten(const std::vector<WideString>& AKeys) {
  WideString Text = u"; the import stopped there, after it had written";
  for (std::size_t I = 0; I < AKeys.size(); ++I) Text += (I ? u", \"" : u" \"") + AKeys[I] + u"\"";
  return Text;
}

}  // namespace

void TContextMenu::ImportFromBytes(std::string_view ABytes, TRegImportMode AMode) {
  // A file refused before the first write changed nothing.
  FChanges.clear();
  const std::vector<TRegFileKey> Keys = ParseRegFile(ABytes);
  const TContextMenuPlace Where = Place();
  const WideString RootName = WideString(RootKeyName(Where.RootKey));
  const WideString ExtName = ExtStrToRegKey(FExt.ToWide());

  // Every key is checked before the first write: a file is applied whole or not at all.
  std::vector<WideString> Paths;
  Paths.reserve(Keys.size());
  for (const TRegFileKey& Key : Keys) {
    // The parser took only paths of a root key and at least one key below it.
    const std::size_t Slash = Key.Path.find(u'\\');
    const std::u16string_view Root = std::u16string_view(Key.Path).substr(0, Slash);
    Paths.push_back(Key.Path.substr(Slash + 1));
    if (!SameKey(Root, RootName)) {
      throw EInvalidRegFile(RegFileLineMessage(
          Key.Line, u"the key \"" + Key.Path + u"\" is not in " + RootName + u", where \"" +
                        RootName + u"\\" + Where.ExtKey + u"\" is"));
    }
  }
  const std::vector<WideString> Allowed = AllowedKeys(Where, ExtName, Keys, Paths);
  for (std::size_t I = 0; I < Keys.size(); ++I) {
    const bool Inside = std::any_of(Allowed.begin(), Allowed.end(), [&](const WideString& Base) {
      return InsideKey(Paths[I], Base);
    });
    if (!Inside && Where.ShellObject != TContextMenuShellObject::None) {
      throw EInvalidRegFile(RegFileLineMessage(
          Keys[I].Line, u"the key \"" + Keys[I].Path + u"\" is not in the shell key \"" + RootName +
                            u"\\" + Allowed.front() + u"\" of the shell's place"));
    }
    if (!Inside) {
      throw EInvalidRegFile(RegFileLineMessage(
          Keys[I].Line, u"the key \"" + Keys[I].Path + u"\" is not one of the keys of \"" +
                            RootName + u"\\" + Where.ExtKey +
                            u"\" (the extension key, its ProgID's or its SystemFileAssociations "
                            u"key)"));
    }
  }

  // Counted apart, and told to the shell after the transaction ended: a transaction rolled
  // back wrote nothing.
  std::size_t Written = 0;
  const TShellNotice Notice(Written, FExt, FShellObject);
  TRegistryTransaction Transaction;
  TRegChanges Changes(FDryRun, FChanges);
  TPlannedView View(Where.RootKey);
  TImportPlan Plan(Where.RootKey, View);
  for (std::size_t I = 0; I < Keys.size(); ++I) Plan.Merge(Keys[I], Paths[I]);
  if (AMode == TRegImportMode::Replace) Plan.Replace(Keys, Paths, RegFileOwnKeys(Where));

  std::vector<WideString> WrittenKeys;
  const auto NoteKey = [&](const WideString& AKey) {
    const WideString Full = RootName + u"\\" + AKey;
    if (WrittenKeys.empty() || WrittenKeys.back() != Full) WrittenKeys.push_back(Full);
  };
  // The step in progress, and the writes before it: a delete that fails its check has written.
  const TStep* Current = nullptr;
  std::size_t Before = 0;
  try {
    TRegistry Writer(KEY_READ | KEY_WRITE);
    Writer.SetRootKey(Where.RootKey);
    for (const TStep& Step : Plan.Steps()) {
      if (Writer.HasCurrentKey() && !SameKey(Writer.CurrentPath(), Step.Key)) Writer.CloseKey();
      Current = &Step;
      Before = Written;
      switch (Step.Kind) {
        case TStep::TKind::CreateKey:
          if (FDryRun) break;
          if (!Writer.OpenKey(Step.Key, true)) {
            RaiseKeyError(u"Cannot create the key", RootName + u"\\" + Step.Key);
          }
          ++Written;
          break;
        case TStep::TKind::SetValue:
          Changes.SetValue(Writer, Step.Key, Step.Name, *Step.New, Step.Old, Written);
          break;
        case TStep::TKind::DeleteValue:
          Changes.DeleteValue(Writer, Step.Key, Step.Name, Step.Old, Written);
          break;
        case TStep::TKind::DeleteKey:
          Changes.DeleteKey(Writer, Step.Key, Written);
          break;
      }
      if (Written != Before) NoteKey(Step.Key);
    }
  } catch (const EMachineCopyRemains& E) {
    // Rolled back: nothing of it was made.
    if (Transaction.CanRollBack()) {
      Written = 0;
      FChanges.clear();
    }
    if (Current && Written != Before) NoteKey(Current->Key);
    if (Transaction.CanRollBack() || WrittenKeys.empty()) throw;
    throw EMachineCopyRemains(E.Message() + AlreadyWritten(WrittenKeys));
  } catch (const Exception& E) {
    if (Transaction.CanRollBack()) {
      Written = 0;
      FChanges.clear();
    }
    if (Current && Written != Before) NoteKey(Current->Key);
    if (Transaction.CanRollBack() || WrittenKeys.empty()) throw;
    throw ERegistryException(E.Message() + AlreadyWritten(WrittenKeys));
  }
  Transaction.Commit();
  FWrites += Written;
}

void TContextMenu::ImportFromFile(const WideString& AFileName, TRegImportMode AMode) {
  std::string Bytes;
  if (!ReadWholeFile(AFileName, Bytes)) {
    throw ERegFileError(u"Cannot read the file \"" + AFileName + u"\"");
  }
  ImportFromBytes(Bytes, AMode);
}

bool TContextMenu::RemoveVerb(const WideString& AName) {
  if (AName.empty() || AName.find(u'\\') != WideString::npos) {
    throw EInvalidItemName(u"Invalid context menu item name");
  }
  // The backup and the delete commit together, when it returns.
  const TRegistryOperation Operation;
  const TContextMenuPlace Where = Place();
  const WideString Key = Where.VerbsKey + ContextRegPathShell + u"\\" + AName;
  {
    TRegistry Reader(KEY_READ);
    Reader.SetRootKey(Where.RootKey);
    // A key that refuses to be read is there: its delete, which the registry may refuse too,
    // decides.
    if (!Reader.KeyExists(Key) && !Reader.KeyRefused(Key)) {
      FChanges.clear();
      return false;
    }
  }
  if (!FBackupFolder.empty() && !FDryRun) static_cast<void>(WriteRegFileBackup(*this));
  const TShellNotice Notice(FWrites, FExt, FShellObject);
  TRegChanges Changes(FDryRun, FChanges);
  TRegistry Writer(KEY_ALL_ACCESS);
  Writer.SetRootKey(Where.RootKey);
  Changes.DeleteKey(Writer, Key, FWrites);
  return true;
}
