// The embedded registry store's semantics: a registry tree of keys and typed values in tables of
// one SQLite database, with the real registry's names, order, rights and limits.
#include "platform/store/RegistryStore.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryMerged.h"
#include "platform/store/RegistryStoreKnown.h"
#include "platform/store/RegistryStoreMigration.h"
#include "platform/store/RegistryStoreNames.h"
#include "platform/store/RegistryStoreSql.h"
#include "platform/store/RegistryStoreTransactions.h"

namespace quorvane::registry {
namespace {

// The connection, what a transaction knows (RegistryStoreKnown.h), and the tables and
// statements (RegistryStoreSql.h).
using namespace store;

// The generic rights, with the values Windows gives them, which the real registry maps to key
// rights when it opens a key.
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kGenericExecute = 0x20000000u;
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kMaximumAllowed = 0x02000000u;

// The real registry's limits: a key name of at most 255 characters, 512 levels of keys, a
// value name of at most 16,383 characters.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxDepth = 512;
constexpr std::size_t kMaxValueNameLength = 16383;

struct Hive {
  std::uint32_t Root;
  std::int64_t Id;
};
constexpr Hive kHives[] = {
    {HKEY_CLASSES_ROOT, 1}, {HKEY_CURRENT_USER, 2}, {HKEY_LOCAL_MACHINE, 3}, {HKEY_USERS, 4}};

// Marks a database as a registry store ("QRG1", as in the schema), so that another program's
// database is recognised and left alone; the version is the schema's. A store of an earlier
// format is brought up to this one at its first open (RegistryStoreMigration.h), or in a copy
// when it may not be written.
const store::Schema kSchema = {
    {0x51524731, kKeyedTablesFormat, kClassesHiveFormat},
    kCreateSchema,
    kSchemaObjects,
    // The earlier formats' foreign keys would cascade while they are migrated.
    "PRAGMA foreign_keys = OFF",
    UpgradeStore,
    kEarlierSchemaObjects,
};

using store::Bytes;
using store::Folded;
using store::FoldedPath;
using store::FromLittleEndian;
using store::LastPart;
using store::LittleEndian;
using store::ParentEnd;
using store::PartEnd;

// The registry takes names and paths as NUL-terminated strings: they end at their first NUL.
std::u16string_view UpToNul(std::u16string_view Text) { return Text.substr(0, Text.find(u'\0')); }

// The components of a path. Empty ones, from doubled or trailing backslashes, are skipped as
// in Wine's registry; a path that starts with a backslash is refused, as RegCreateKeyExW
// refuses it.
Status SplitPath(std::u16string_view Path, std::vector<std::u16string_view>& Parts) {
  Parts.clear();
  if (!Path.empty() && Path.front() == u'\\') return kBadPathname;
  std::size_t Start = 0;
  while (Start < Path.size()) {
    std::size_t End = Path.find(u'\\', Start);
    if (End == std::u16string_view::npos) End = Path.size();
    if (End > Start) {
      if (End - Start > kMaxKeyNameLength) return kInvalidParameter;
      Parts.push_back(Path.substr(Start, End - Start));
    }
    Start = End + 1;
  }
  // Below Software\Classes the levels count from there, as the merged classes root shows them.
  if (Parts.size() > kMaxDepth &&
      Parts.size() > kMaxDepth + (IsClassesPath(Parts[0], Parts[1]) ? 2 : 0)) {
    return kInvalidParameter;
  }
  return kSuccess;
}

const Hive* FindHive(std::uint32_t Root) {
  for (const Hive& H : kHives) {
    if (H.Root == Root) return &H;
  }
  return nullptr;
}

// The key rights an access mask grants, its generic rights mapped as the real registry maps
// them; the store's owner may have every right.
std::uint32_t KeyRights(std::uint32_t Access) {
  std::uint32_t Rights =
      Access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
  if (Access & (kGenericRead | kGenericExecute)) Rights |= KEY_READ;
  if (Access & kGenericWrite) Rights |= KEY_WRITE;
  if (Access & (kGenericAll | kMaximumAllowed)) Rights |= KEY_ALL_ACCESS;
  return Rights;
}

// An open key: its id, and where its row is (its parent's id and folded name; Parent 0 for a
// hive), by which the store tells whether it still exists; its hive and folded path, by which
// a listing of its subkeys tells the transaction where they are.
class StoreKey final : public KeyHandle {
 public:
  StoreKey(std::int64_t AId, std::int64_t AParent, std::uint32_t ARoot, const Bytes& APath,
           std::uint32_t AAccess)
      : Id(AId), Parent(AParent), Root(ARoot), Path(APath), Access(AAccess) {}
  // Its own folded name, the path's last part.
  [[nodiscard]] std::string_view Folded() const { return LastPart(Path); }
  const std::int64_t Id;
  const std::int64_t Parent;
  const std::uint32_t Root;
  const Bytes Path;
  const std::uint32_t Access;
};

class StoreBackend final : public Backend {
 public:
  explicit StoreBackend(std::filesystem::path APath) : FAccess(std::move(APath), kSchema) {}

  Status OpenKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                 std::unique_ptr<KeyHandle>& Result) override;
  Status CreateKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                   std::unique_ptr<KeyHandle>& Result) override;
  Status QueryInfoKey(KeyHandle& Key, std::uint32_t& SubKeys, std::uint32_t& Values) override;
  Status EnumKeys(KeyHandle& Key, std::vector<WideString>& Names) override;
  Status EnumValues(KeyHandle& Key, std::vector<WideString>& Names) override;
  Status QueryValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t& Type,
                    std::vector<std::uint8_t>& Data) override;
  Status SetValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t Type,
                  const std::uint8_t* Data, std::size_t Size) override;
  Status DeleteValue(KeyHandle& Key, std::u16string_view Name) override;
  Status DeleteKeyTree(std::uint32_t Root, std::u16string_view Path) override;
  void Release() override { FAccess.Release(); }

 private:
  Connection& ForWriting() {
    Connection& C = FAccess.ForWriting();
    Known::Of(C).DropValues();
    return C;
  }
  // The key at the folded path below the hive Root, and its parent's id.
  bool FindKey(std::int64_t Root, const char* Path, std::size_t Size, std::int64_t& Id,
               std::int64_t& Parent);
  bool KeyAlive(const StoreKey& K);
  // The key's values, read in one query and kept for the transaction; null outside one.
  const Known::KeyValues* ValuesOf(Connection& C, const StoreKey& K);
  // A path split into its parts and folded: the merged classes root asks both of its parts for
  // the same path in turn, a create asks again and for the key above, so the four asked for
  // last are kept. Nothing of the registry is in it, only what the path's text gives.
  struct PathForm {
    // When it was asked for last; 0 for never.
    std::uint64_t LastUse = 0;
    // As given, and up to its first NUL.
    WideString Given;
    WideString Path;
    Status Split = kSuccess;
    // Into Path.
    std::vector<std::u16string_view> Parts;
    std::vector<std::size_t> Ends;
    Bytes Key;
  };
  // Path as given, to be cut at its first NUL.
  const PathForm& Form(std::u16string_view Given);
  // The subkeys' names in a transaction, which learns where each is and, room permitting, its
  // values.
  void ListSubKeys(Connection& C, const StoreKey& K, std::vector<WideString>& Names);
  // Inserts P.Parts[Part] below Parent; returns its id.
  std::int64_t InsertKey(const PathForm& P, std::size_t Part, std::int64_t Parent);

  store::Participant FAccess;
  PathForm FForms[4];
  std::uint64_t FFormUses = 0;
  Bytes FName;
  Bytes FFoldedName;
};

bool StoreBackend::FindKey(std::int64_t Root, const char* Path, std::size_t Size, std::int64_t& Id,
                           std::int64_t& Parent) {
  Connection& C = FAccess.ForReading();
  Known* K = C.InTransaction() ? &Known::Of(C) : nullptr;
  std::int64_t Above = FindHive(static_cast<std::uint32_t>(Root))->Id;
  std::size_t Start = 0;
  if (K) {
    // Missing keys are remembered too, and nothing is below one; below a key this transaction
    // created, only what is known exists. The merged classes root asks both of its parts for
    // every key, and one of them mostly lacks the whole subtree: its top is asked first, before
    // the whole path. The walk begins below the deepest key known to exist.
    if (const std::size_t Top = PartEnd(Path, Size, 0); Top < Size) {
      if (const auto* Found = K->Find(Root, Path, Top); Found && Found->Id == kMissingKey) {
        return false;
      }
    }
    if (const auto* Found = K->Find(Root, Path, Size)) {
      Id = Found->Id;
      Parent = Found->Parent;
      return Id != kMissingKey;
    }
    for (std::size_t End = ParentEnd(Path, Size); End > 0; End = ParentEnd(Path, End)) {
      const auto* Found = K->Find(Root, Path, End);
      if (!Found) continue;
      // Not remembered: the walk answers again as fast, and the keys kept stay those that
      // exist (a save asks for every key it makes before it makes it).
      if (Found->Id == kMissingKey || Found->Created) return false;
      Above = Found->Id;
      Start = End + 2;
      break;
    }
  }
  for (;;) {
    const std::size_t End = PartEnd(Path, Size, Start);
    Query Q(C, kSqlFindChild, Action::Read);
    Q.Bind(1, Above).Bind(2, std::string_view(Path + Start, End - Start));
    if (!Q.Step()) {
      // Which spares the keys below it, and its siblings below the same parent, the question.
      if (K) K->Remember(Root, Path, End, {kMissingKey, 0, false});
      return false;
    }
    const std::int64_t Child = Q.Int(0);
    if (K) K->Remember(Root, Path, End, {Child, Above, false});
    if (End == Size) {
      Id = Child;
      Parent = Above;
      return true;
    }
    Above = Child;
    Start = End + 2;
  }
}

const StoreBackend::PathForm& StoreBackend::Form(std::u16string_view Given) {
  PathForm* Oldest = &FForms[0];
  for (PathForm& P : FForms) {
    if (P.LastUse < Oldest->LastUse) Oldest = &P;
    if (P.LastUse != 0 && P.Given.size() == Given.size() &&
        (Given.empty() ||
         std::memcmp(P.Given.data(), Given.data(), Given.size() * sizeof(char16_t)) == 0)) {
      P.LastUse = ++FFormUses;
      return P;
    }
  }
  PathForm& P = *Oldest;
  P.LastUse = ++FFormUses;
  P.Given.assign(Given);
  P.Path.assign(UpToNul(Given));
  P.Split = SplitPath(P.Path, P.Parts);
  if (P.Split == kSuccess) {
    FoldedPath(P.Parts, P.Ends, P.Key);
  } else {
    P.Parts.clear();
    P.Ends.clear();
    P.Key.clear();
  }
  return P;
}

bool StoreBackend::KeyAlive(const StoreKey& K) {
  if (K.Parent == 0) return true;
  Query Q(FAccess.ForReading(), kSqlKeyAlive, Action::Read);
  Q.Bind(1, K.Parent).Bind(2, K.Folded()).Bind(3, K.Id);
  return Q.Step();
}

const Known::KeyValues* StoreBackend::ValuesOf(Connection& C, const StoreKey& K) {
  if (!C.InTransaction()) return nullptr;
  Known& M = Known::Of(C);
  if (const auto* Kept = M.FindValues(K.Id)) return Kept;
  Known::KeyValues& V = M.NewValues(K.Id);
  std::size_t Size = 0;
  {
    Query Q(C, kSqlKeyValues, Action::Read);
    Q.Bind(1, K.Id);
    while (Q.Step()) {
      const std::string_view Name = Q.Bytes(0), Folded = Q.Bytes(1), Stored = Q.Bytes(3);
      Size += Name.size() + Folded.size() + Stored.size();
      if (Size > kKeptValuesLimit) {
        V.TooLarge = true;
        V.Values.clear();
        return &V;
      }
      V.Values.push_back({Bytes(Name), Bytes(Folded), static_cast<std::uint32_t>(Q.Int(2)),
                          std::vector<std::uint8_t>(Stored.begin(), Stored.end())});
    }
  }
  V.Alive = !V.Values.empty() || KeyAlive(K);
  return &V;
}

Status StoreBackend::OpenKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                             std::unique_ptr<KeyHandle>& Result) {
  Access = KeyRights(Access);
  const Hive* H = FindHive(Root);
  if (!H) return kInvalidHandle;
  // As RegOpenKeyExW on NT, which takes one leading backslash below HKEY_CLASSES_ROOT. The path
  // ends at its first NUL (Form).
  if (H->Id == kHives[0].Id && !Path.empty() && Path.front() == u'\\') Path.remove_prefix(1);
  const PathForm& P = Form(Path);
  if (P.Split != kSuccess) return P.Split;
  std::int64_t Id = H->Id;
  std::int64_t Parent = 0;
  if (!P.Parts.empty() && !FindKey(Root, P.Key.data(), P.Key.size(), Id, Parent)) {
    return kFileNotFound;
  }
  Result = std::make_unique<StoreKey>(Id, Parent, Root, P.Key, Access);
  return kSuccess;
}

Status StoreBackend::CreateKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                               std::unique_ptr<KeyHandle>& Result) {
  Access = KeyRights(Access);
  const Hive* H = FindHive(Root);
  if (!H) return kInvalidHandle;
  const PathForm& P = Form(Path);
  if (P.Split != kSuccess) return P.Split;
  std::int64_t Id = H->Id;
  std::int64_t Parent = 0;
  const Bytes& Key = P.Key;
  const std::vector<std::size_t>& Ends = P.Ends;
  const std::size_t N = P.Parts.size();
  if (N > 0) {
    // In a snapshot too: what it found may be gone by now.
    const bool WasWriting = FAccess.Conn().InTransaction();
    if (WasWriting || !FindKey(Root, Key.data(), Key.size(), Id, Parent)) {
      Connection& C = ForWriting();
      Known& K = Known::Of(C);
      // Inside the transaction (another process may have created the key meanwhile), find
      // the deepest key that exists, usually the parent.
      std::size_t Existing = N;
      Id = H->Id;
      Parent = 0;
      while (Existing > 0) {
        // Below a key this transaction created, only what it created since exists.
        if (Existing > 1) {
          const auto* Above = K.Find(Root, Key.data(), Ends[Existing - 2]);
          if (Above && Above->Created && !K.Find(Root, Key.data(), Ends[Existing - 1])) {
            --Existing;
            Id = Above->Id;
            Parent = Above->Parent;
            break;
          }
        }
        if (FindKey(Root, Key.data(), Ends[Existing - 1], Id, Parent)) break;
        --Existing;
      }
      if (Existing == 0) {
        Id = H->Id;
        Parent = 0;
      }
      for (std::size_t I = Existing; I < N; ++I) {
        Parent = Id;
        Id = InsertKey(P, I, Parent);
        K.Remember(Root, Key.data(), Ends[I], {Id, Parent, true});
      }
    }
  }
  Result = std::make_unique<StoreKey>(Id, Parent, Root, Key, Access);
  return kSuccess;
}

std::int64_t StoreBackend::InsertKey(const PathForm& P, std::size_t Part, std::int64_t Parent) {
  LittleEndian(P.Parts[Part], FName);
  // The folded name is the path's last part.
  const std::size_t Start = Part == 0 ? 0 : P.Ends[Part - 1] + 2;
  Connection& C = FAccess.Conn();
  const std::int64_t Id = Known::Of(C).TakeId(C);
  Query Insert(C, kSqlInsertKey, Action::Write);
  Insert.Bind(1, Parent).Bind(2, std::string_view(P.Key.data() + Start, P.Ends[Part] - Start));
  Insert.Bind(3, Id).Bind(4, FName);
  Insert.Step();
  return Id;
}

Status StoreBackend::QueryInfoKey(KeyHandle& Key, std::uint32_t& SubKeys, std::uint32_t& Values) {
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & KEY_QUERY_VALUE)) return kAccessDenied;
  Query Q(FAccess.ForReading(), kSqlKeyInfo, Action::Read);
  Q.Bind(1, K.Id).Bind(2, std::int64_t{K.Parent == 0}).Bind(3, K.Parent).Bind(4, K.Folded());
  if (!Q.Step() || Q.Int(2) == 0) return kKeyDeleted;
  SubKeys = static_cast<std::uint32_t>(Q.Int(0));
  Values = static_cast<std::uint32_t>(Q.Int(1));
  return kSuccess;
}

Status StoreBackend::EnumKeys(KeyHandle& Key, std::vector<WideString>& Names) {
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & KEY_ENUMERATE_SUB_KEYS)) return kAccessDenied;
  Names.clear();
  Connection& C = FAccess.ForReading();
  if (C.InTransaction() && !Known::Of(C).Listed(K.Id)) {
    ListSubKeys(C, K, Names);
  } else {
    Query Q(C, kSqlSubKeyNames, Action::Read);
    Q.Bind(1, K.Id);
    while (Q.Step()) Names.push_back(FromLittleEndian(Q.Bytes(0)));
  }
  if (Names.empty() && !KeyAlive(K)) return kKeyDeleted;
  return kSuccess;
}

void StoreBackend::ListSubKeys(Connection& C, const StoreKey& K, std::vector<WideString>& Names) {
  Known& M = Known::Of(C);
  M.SetListed(K.Id);
  Bytes Path = K.Path;
  if (!Path.empty()) Path.append("\0\\", 2);
  const std::size_t Base = Path.size();
  // The subkeys' paths, in the listing's order, for those of their own subkeys.
  std::vector<std::pair<std::int64_t, Bytes>> Listed;
  const auto Read = [&](const char* Sql, bool Below) {
    Known::KeyValues Values;
    std::size_t Size = 0;
    bool Keep = false;
    bool First = true;
    std::size_t Above = 0;
    const auto Finish = [&] {
      if (Keep) M.KeepListed(std::move(Values), Size);
    };
    Query Q(C, Sql, Action::Read);
    Q.Bind(1, K.Id);
    while (Q.Step()) {
      const std::int64_t Child = Q.Int(2);
      if (First || Child != Values.Key) {
        First = false;
        Finish();
        const std::string_view Folded = Q.Bytes(1);
        if (Below) {
          // Both in the order of the listing's folded names.
          while (Above < Listed.size() && Listed[Above].first != Q.Int(7)) ++Above;
          if (Above == Listed.size()) break;
          Path.assign(Listed[Above].second).append("\0\\", 2).append(Folded);
        } else {
          Names.push_back(FromLittleEndian(Q.Bytes(0)));
          Path.resize(Base);
          Path.append(Folded);
          Listed.emplace_back(Child, Path);
        }
        M.Learn(K.Root, Path.data(), Path.size(), {Child, Below ? Q.Int(7) : K.Id, false});
        Values = Known::KeyValues();
        Values.Key = Child;
        Size = 0;
        Keep = M.RoomForListed(0);
      }
      // No value: the row of a subkey without any.
      if (!Keep || Q.IsNull(4)) continue;
      const std::string_view Name = Q.Bytes(3), Folded = Q.Bytes(4), Stored = Q.Bytes(6);
      Size += Name.size() + Folded.size() + Stored.size();
      if (!M.RoomForListed(Size)) {
        Keep = false;
        continue;
      }
      Values.Values.push_back({Bytes(Name), Bytes(Folded), static_cast<std::uint32_t>(Q.Int(5)),
                               std::vector<std::uint8_t>(Stored.begin(), Stored.end())});
    }
    Finish();
  };
  Read(kSqlSubKeysWithValues, false);
  // A load asks next for each subkey's command key and its value: they come along while there
  // is room to know them, one query in place of two per subkey.
  if (!Listed.empty() && M.RoomToLearn(Listed.size()) && M.RoomForListed(0)) {
    Read(kSqlSubSubKeysWithValues, true);
  }
}

Status StoreBackend::EnumValues(KeyHandle& Key, std::vector<WideString>& Names) {
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & KEY_QUERY_VALUE)) return kAccessDenied;
  Names.clear();
  Connection& C = FAccess.ForReading();
  if (const auto* V = ValuesOf(C, K); V && !V->TooLarge) {
    for (const auto& Value : V->Values) Names.push_back(FromLittleEndian(Value.Name));
    return V->Alive ? kSuccess : kKeyDeleted;
  }
  {
    Query Q(C, kSqlValueNames, Action::Read);
    Q.Bind(1, K.Id);
    while (Q.Step()) Names.push_back(FromLittleEndian(Q.Bytes(0)));
  }
  if (Names.empty() && !KeyAlive(K)) return kKeyDeleted;
  return kSuccess;
}

Status StoreBackend::QueryValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t& Type,
                                std::vector<std::uint8_t>& Data) {
  Name = UpToNul(Name);
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & KEY_QUERY_VALUE)) return kAccessDenied;
  Folded(Name, FFoldedName);
  const Bytes& FoldedName = FFoldedName;
  {
    Connection& C = FAccess.ForReading();
    // A value is usually read twice in a row (once to see it exists, then for its data), and
    // a load reads several values of each key.
    if (const auto* V = ValuesOf(C, K); V && !V->TooLarge) {
      for (const auto& Value : V->Values) {
        if (Value.Folded != FoldedName) continue;
        Type = Value.Type;
        Data = Value.Data;
        return kSuccess;
      }
      return V->Alive ? kFileNotFound : kKeyDeleted;
    }
    Query Q(C, kSqlQueryValue, Action::Read);
    Q.Bind(1, K.Id).Bind(2, FoldedName);
    if (Q.Step()) {
      Type = static_cast<std::uint32_t>(Q.Int(0));
      const std::string_view Stored = Q.Bytes(1);
      Data.assign(Stored.begin(), Stored.end());
      return kSuccess;
    }
  }
  return KeyAlive(K) ? kFileNotFound : kKeyDeleted;
}

Status StoreBackend::SetValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t Type,
                              const std::uint8_t* Data, std::size_t Size) {
  Name = UpToNul(Name);
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & KEY_SET_VALUE)) return kAccessDenied;
  if (Name.size() > kMaxValueNameLength) return kInvalidParameter;
  Connection& C = ForWriting();
  LittleEndian(Name, FName);
  Folded(Name, FFoldedName);
  const bool Alive = K.Parent == 0 || Known::Of(C).Alive(K.Id);
  Query Q(C, Alive ? kSqlPutValue : kSqlSetValue, Action::Write);
  Q.Bind(1, K.Id).Bind(2, FName).Bind(3, FFoldedName).Bind(4, std::int64_t{Type});
  Q.Bind(5, std::string_view(reinterpret_cast<const char*>(Data), Size));
  if (!Alive) Q.Bind(6, std::int64_t{0}).Bind(7, K.Parent).Bind(8, K.Folded());
  Q.Step();
  return C.Changes() > 0 ? kSuccess : kKeyDeleted;
}

Status StoreBackend::DeleteValue(KeyHandle& Key, std::u16string_view Name) {
  Name = UpToNul(Name);
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & KEY_SET_VALUE)) return kAccessDenied;
  Connection& C = ForWriting();
  Folded(Name, FFoldedName);
  {
    Query Q(C, kSqlDeleteValue, Action::Write);
    Q.Bind(1, K.Id).Bind(2, FFoldedName);
    Q.Step();
  }
  if (C.Changes() > 0) return kSuccess;
  return KeyAlive(K) ? kFileNotFound : kKeyDeleted;
}

Status StoreBackend::DeleteKeyTree(std::uint32_t Root, std::u16string_view Path) {
  if (!FindHive(Root)) return kInvalidHandle;
  const PathForm& P = Form(Path);
  if (P.Split != kSuccess) return P.Split;
  // A hive cannot be deleted.
  if (P.Parts.empty()) return kAccessDenied;
  Connection& C = ForWriting();
  std::int64_t Id = 0, Parent = 0;
  if (!FindKey(Root, P.Key.data(), P.Key.size(), Id, Parent)) return kFileNotFound;
  // The keys below go with it, and what was learnt of them.
  Known::Of(C).ForgetKeys();
  Query(C, kSqlTreeBegin, Action::Write).Step();
  try {
    for (const char* Sql : {kSqlDeleteTreeValues, kSqlDeleteTreeKeys}) {
      Query Q(C, Sql, Action::Write);
      Q.Bind(1, Id);
      Q.Step();
    }
    Query Q(C, kSqlDeleteKey, Action::Write);
    Q.Bind(1, Parent).Bind(2, LastPart(P.Key));
    Q.Step();
  } catch (...) {
    // What the transaction wrote before stays; when SQLite rolled it all back already, there
    // is no savepoint left to undo.
    try {
      Query(C, kSqlTreeUndo, Action::Write).Step();
      Query(C, kSqlTreeEnd, Action::Write).Step();
    } catch (...) {
    }
    throw;
  }
  Query(C, kSqlTreeEnd, Action::Write).Step();
  return kSuccess;
}

std::atomic<bool> CreateMissing{true};

// A store that is not there, for a program that only reads: no key below the hives, no value,
// and every write refused.
class MissingStoreBackend final : public Backend {
 public:
  Status OpenKey(std::uint32_t, std::u16string_view Path, std::uint32_t,
                 std::unique_ptr<KeyHandle>& Result) override {
    if (!UpToNul(Path).empty()) return kFileNotFound;
    Result = std::make_unique<KeyHandle>();
    return kSuccess;
  }
  Status CreateKey(std::uint32_t, std::u16string_view, std::uint32_t,
                   std::unique_ptr<KeyHandle>&) override {
    return kAccessDenied;
  }
  Status QueryInfoKey(KeyHandle&, std::uint32_t& SubKeys, std::uint32_t& Values) override {
    SubKeys = Values = 0;
    return kSuccess;
  }
  Status EnumKeys(KeyHandle&, std::vector<WideString>& Names) override {
    Names.clear();
    return kSuccess;
  }
  Status EnumValues(KeyHandle&, std::vector<WideString>& Names) override {
    Names.clear();
    return kSuccess;
  }
  Status QueryValue(KeyHandle&, std::u16string_view, std::uint32_t&,
                    std::vector<std::uint8_t>&) override {
    return kFileNotFound;
  }
  Status SetValue(KeyHandle&, std::u16string_view, std::uint32_t, const std::uint8_t*,
                  std::size_t) override {
    return kAccessDenied;
  }
  Status DeleteValue(KeyHandle&, std::u16string_view) override { return kAccessDenied; }
  Status DeleteKeyTree(std::uint32_t, std::u16string_view) override { return kAccessDenied; }
  void Release() override {}
};

}  // namespace

void SetCreateMissingStore(bool AValue) noexcept { CreateMissing = AValue; }

// The store's classes root is the merged view that Windows gives.
std::unique_ptr<Backend> CreateStoreBackend(const std::filesystem::path& Path) {
  std::error_code Ignored;
  // A link counts as there: the store refuses one that leads nowhere.
  if (!CreateMissing && !Path.empty() &&
      !std::filesystem::exists(std::filesystem::symlink_status(Path, Ignored))) {
    return CreateMergedBackend(std::make_unique<MissingStoreBackend>());
  }
  return CreateMergedBackend(std::make_unique<StoreBackend>(Path));
}

std::unique_ptr<Backend> CreateDefaultBackend() { return CreateStoreBackend(DefaultStorePath()); }

}  // namespace quorvane::registry
