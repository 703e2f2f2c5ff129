// HKEY_CLASSES_ROOT as a merged view of the user's and the machine's classes.
#include "platform/registry/RegistryMerged.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace quorvane::registry {
namespace {

constexpr std::uint32_t kClassesRoot = HKEY_CLASSES_ROOT;
constexpr std::uint32_t kCurrentUser = HKEY_CURRENT_USER;
constexpr std::uint32_t kLocalMachine = HKEY_LOCAL_MACHINE;
// What a look at whether a key exists asks for; the store checks rights per call, not on open.
constexpr std::uint32_t kKeyRead = 0x00020019;

// A key of the view: the user's copy and the machine's, either of which may be missing (both
// only for the classes root itself, which always exists).
class MergedKey final : public KeyHandle {
 public:
  std::unique_ptr<KeyHandle> User;
  std::unique_ptr<KeyHandle> Machine;
  std::uint32_t Access = 0;
};

// A key of the view, or null for one of a part's own keys. MergedKey is final: its type alone
// tells, without the search of a dynamic_cast, which every call on a key would pay.
MergedKey* AsMerged(KeyHandle& Key) {
  return typeid(Key) == typeid(MergedKey) ? static_cast<MergedKey*>(&Key) : nullptr;
}

std::u16string_view UpToNul(std::u16string_view Text) { return Text.substr(0, Text.find(u'\0')); }

// The path below each part's root: the classes key, then Path; into a buffer the caller keeps.
const WideString& InClasses(std::u16string_view Path, WideString& Full) {
  Full.assign(kClassesPath);
  if (!Path.empty()) {
    Full += u'\\';
    Full.append(Path);
  }
  return Full;
}

bool OnlySeparators(std::u16string_view Path) {
  return Path.find_first_not_of(u'\\') == std::u16string_view::npos;
}

// The union of two name lists, once each by folded name, the first list's spelling winning, in
// the store's order.
void Union(std::vector<WideString>& First, std::vector<WideString>&& Second,
           std::vector<WideString>& Out) {
  std::vector<std::pair<WideString, WideString>> All;
  All.reserve(First.size() + Second.size());
  for (auto& Name : First) All.emplace_back(WideFoldCase(Name), std::move(Name));
  for (auto& Name : Second) All.emplace_back(WideFoldCase(Name), std::move(Name));
  // Stable: of two equal names the first list's comes first and stays.
  std::stable_sort(All.begin(), All.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  All.erase(std::unique(All.begin(), All.end(),
                        [](const auto& A, const auto& B) { return A.first == B.first; }),
            All.end());
  Out.clear();
  Out.reserve(All.size());
  for (auto& Entry : All) Out.push_back(std::move(Entry.second));
}

class MergedBackend final : public Backend {
 public:
  explicit MergedBackend(std::unique_ptr<Backend> AInner) : FInner(std::move(AInner)) {}

  Status OpenKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                 std::unique_ptr<KeyHandle>& Result) override {
    if (Root != kClassesRoot) return FInner->OpenKey(Root, Path, Access, Result);
    Path = UpToNul(Path);
    // As RegOpenKeyExW on NT, which takes one leading backslash below HKEY_CLASSES_ROOT.
    if (!Path.empty() && Path.front() == u'\\') Path.remove_prefix(1);
    if (!Path.empty() && Path.front() == u'\\') return kBadPathname;
    return OpenBoth(InClasses(Path, FFull), Access, OnlySeparators(Path), Result);
  }

  Status CreateKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                   std::unique_ptr<KeyHandle>& Result) override {
    if (Root != kClassesRoot) return FInner->CreateKey(Root, Path, Access, Result);
    Path = UpToNul(Path);
    if (!Path.empty() && Path.front() == u'\\') return kBadPathname;
    const WideString& Full = InClasses(Path, FFull);
    const Status Opened = OpenBoth(Full, Access, OnlySeparators(Path), Result);
    if (Opened != kFileNotFound) return Opened;
    const bool InUser = DeepestAboveIsUsers(Path);
    auto Key = std::make_unique<MergedKey>();
    Key->Access = Access;
    auto& Part = InUser ? Key->User : Key->Machine;
    const Status S = FInner->CreateKey(InUser ? kCurrentUser : kLocalMachine, Full, Access, Part);
    if (S != kSuccess) return S;
    Result = std::move(Key);
    return kSuccess;
  }

  Status QueryInfoKey(KeyHandle& Key, std::uint32_t& SubKeys, std::uint32_t& Values) override {
    auto* M = AsMerged(Key);
    if (!M) return FInner->QueryInfoKey(Key, SubKeys, Values);
    std::uint32_t Counts[2][2] = {};
    bool Alive[2] = {};
    const Status S = EachPart(*M, Alive, [&](KeyHandle& Part, int I) {
      return FInner->QueryInfoKey(Part, Counts[I][0], Counts[I][1]);
    });
    if (S != kSuccess) return S;
    if (!(Alive[0] && Alive[1])) {
      const int I = Alive[0] ? 0 : 1;
      SubKeys = Counts[I][0];
      Values = Counts[I][1];
      return kSuccess;
    }
    // In both parts: what both have counts once.
    std::vector<WideString> Names;
    if (Counts[0][0] > 0 && Counts[1][0] > 0) {
      if (const Status E = EnumKeys(Key, Names); E != kSuccess) return E;
      SubKeys = static_cast<std::uint32_t>(Names.size());
    } else {
      SubKeys = Counts[0][0] + Counts[1][0];
    }
    if (Counts[0][1] > 0 && Counts[1][1] > 0) {
      if (const Status E = EnumValues(Key, Names); E != kSuccess) return E;
      Values = static_cast<std::uint32_t>(Names.size());
    } else {
      Values = Counts[0][1] + Counts[1][1];
    }
    return kSuccess;
  }

  Status EnumKeys(KeyHandle& Key, std::vector<WideString>& Names) override {
    auto* M = AsMerged(Key);
    if (!M) return FInner->EnumKeys(Key, Names);
    return EnumBoth(*M, Names, [this](KeyHandle& Part, std::vector<WideString>& Out) {
      return FInner->EnumKeys(Part, Out);
    });
  }

  Status EnumValues(KeyHandle& Key, std::vector<WideString>& Names) override {
    auto* M = AsMerged(Key);
    if (!M) return FInner->EnumValues(Key, Names);
    return EnumBoth(*M, Names, [this](KeyHandle& Part, std::vector<WideString>& Out) {
      return FInner->EnumValues(Part, Out);
    });
  }

  Status QueryValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t& Type,
                    std::vector<std::uint8_t>& Data) override {
    auto* M = AsMerged(Key);
    if (!M) return FInner->QueryValue(Key, Name, Type, Data);
    // The user's value wins: the machine's is asked only when the user's copy has none.
    return FirstHaving(*M,
                       [&](KeyHandle& Part) { return FInner->QueryValue(Part, Name, Type, Data); });
  }

  Status SetValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t Type,
                  const std::uint8_t* Data, std::size_t Size) override {
    auto* M = AsMerged(Key);
    if (!M) return FInner->SetValue(Key, Name, Type, Data, Size);
    if (M->User) return FInner->SetValue(*M->User, Name, Type, Data, Size);
    if (!M->Machine) {
      // The classes root of a store that has no classes yet.
      const Status S = FInner->CreateKey(kLocalMachine, kClassesPath, M->Access, M->Machine);
      if (S != kSuccess) return S;
    }
    return FInner->SetValue(*M->Machine, Name, Type, Data, Size);
  }

  Status DeleteValue(KeyHandle& Key, std::u16string_view Name) override {
    auto* M = AsMerged(Key);
    if (!M) return FInner->DeleteValue(Key, Name);
    return FirstHaving(*M, [&](KeyHandle& Part) { return FInner->DeleteValue(Part, Name); });
  }

  Status DeleteKeyTree(std::uint32_t Root, std::u16string_view Path) override {
    if (Root != kClassesRoot) return FInner->DeleteKeyTree(Root, Path);
    Path = UpToNul(Path);
    if (!Path.empty() && Path.front() == u'\\') return kBadPathname;
    // The classes root is a hive of the view: it cannot be deleted.
    if (OnlySeparators(Path)) return kAccessDenied;
    const WideString& Full = InClasses(Path, FFull);
    const Status User = FInner->DeleteKeyTree(kCurrentUser, Full);
    if (User != kFileNotFound) return User;
    return FInner->DeleteKeyTree(kLocalMachine, Full);
  }

  void Release() override { FInner->Release(); }

 private:
  // Opens Full in both parts; kFileNotFound when neither has it (never for the root).
  Status OpenBoth(const WideString& Full, std::uint32_t Access, bool IsRoot,
                  std::unique_ptr<KeyHandle>& Result) {
    auto Key = std::make_unique<MergedKey>();
    Key->Access = Access;
    const Status User = FInner->OpenKey(kCurrentUser, Full, Access, Key->User);
    if (User != kSuccess && User != kFileNotFound) return User;
    const Status Machine = FInner->OpenKey(kLocalMachine, Full, Access, Key->Machine);
    if (Machine != kSuccess && Machine != kFileNotFound) return Machine;
    if (!Key->User && !Key->Machine && !IsRoot) return kFileNotFound;
    Result = std::move(Key);
    return kSuccess;
  }

  bool Exists(std::uint32_t Root, const WideString& Full) {
    std::unique_ptr<KeyHandle> Ignored;
    return FInner->OpenKey(Root, Full, kKeyRead, Ignored) == kSuccess;
  }

  // Whether the deepest existing key above a missing one is the user's alone.
  bool DeepestAboveIsUsers(std::u16string_view Path) {
    std::vector<std::u16string_view>& Parts = FParts;
    Parts.clear();
    for (std::size_t Start = 0; Start < Path.size();) {
      std::size_t End = Path.find(u'\\', Start);
      if (End == std::u16string_view::npos) End = Path.size();
      if (End > Start) Parts.push_back(Path.substr(Start, End - Start));
      Start = End + 1;
    }
    // The keys above, deepest first: each is the one before less its last name.
    WideString& Above = FAbove;
    Above.assign(kClassesPath);
    for (std::size_t I = 0; I + 1 < Parts.size(); ++I) {
      Above += u'\\';
      Above.append(Parts[I]);
    }
    for (std::size_t Count = Parts.size(); Count-- > 1;) {
      if (Exists(kLocalMachine, Above)) return false;
      if (Exists(kCurrentUser, Above)) return true;
      Above.resize(Above.rfind(u'\\'));
    }
    return false;
  }

  // Runs Call on each part the key has, user first; a part whose key was deleted meanwhile
  // counts as missing. kKeyDeleted when every part was.
  template <class F>
  Status EachPart(MergedKey& M, bool (&Alive)[2], F&& Call) {
    KeyHandle* Parts[2] = {M.User.get(), M.Machine.get()};
    bool Any = false;
    for (int I = 0; I < 2; ++I) {
      if (!Parts[I]) continue;
      const Status S = Call(*Parts[I], I);
      if (S == kKeyDeleted) continue;
      if (S != kSuccess) return S;
      Alive[I] = true;
      Any = true;
    }
    if (!Any && (Parts[0] || Parts[1])) return kKeyDeleted;
    return kSuccess;
  }

  template <class F>
  Status EnumBoth(MergedKey& M, std::vector<WideString>& Names, F&& Enum) {
    std::vector<WideString> Lists[2];
    bool Alive[2] = {};
    const Status S =
        EachPart(M, Alive, [&](KeyHandle& Part, int I) { return Enum(Part, Lists[I]); });
    if (S != kSuccess) return S;
    if (Lists[1].empty()) {
      Names = std::move(Lists[0]);
    } else if (Lists[0].empty()) {
      Names = std::move(Lists[1]);
    } else {
      Union(Lists[0], std::move(Lists[1]), Names);
    }
    return kSuccess;
  }

  // Runs Call on the user's copy, then on the machine's while the answer is that the value is
  // missing there.
  template <class F>
  Status FirstHaving(MergedKey& M, F&& Call) {
    bool Missing = false;
    for (KeyHandle* Part : {M.User.get(), M.Machine.get()}) {
      if (!Part) continue;
      const Status S = Call(*Part);
      if (S == kFileNotFound) {
        Missing = true;
        continue;
      }
      if (S != kKeyDeleted) return S;
    }
    if (Missing || (!M.User && !M.Machine)) return kFileNotFound;
    return kKeyDeleted;
  }

  std::unique_ptr<Backend> FInner;
  // Buffers a call fills, kept so that a call allocates nothing once warm; the inner backend
  // never calls back into this one.
  WideString FFull;
  WideString FAbove;
  std::vector<std::u16string_view> FParts;
};

}  // namespace

std::unique_ptr<Backend> CreateMergedBackend(std::unique_ptr<Backend> Inner) {
  return std::make_unique<MergedBackend>(std::move(Inner));
}

}  // namespace quorvane::registry
