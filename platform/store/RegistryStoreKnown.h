#pragma once
// What the accessors of a store connection learn within one transaction: the keys they found
// or made, the values of the keys they read last, and the key ids they took.

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/store/file/RegistryStoreConnection.h"

namespace quorvane::registry::store {

// Keys remembered within one transaction; beyond this they are all forgotten.
inline constexpr std::size_t kKnownKeysLimit = 4096;
// The most data of one key's values kept for later reads in the same transaction, and of the
// values that came with listings of subkeys.
inline constexpr std::size_t kKeptValuesLimit = 16384;
inline constexpr std::size_t kListedValuesLimit = 1 << 20;
// The id of a key found missing; no key has it.
inline constexpr std::int64_t kMissingKey = 0;
// What a store whose counter of key ids is gone fails with.
inline constexpr int kMissingIdCounter = 11;  // SQLITE_CORRUPT

inline constexpr char kSqlNextId[] = "SELECT next FROM registry_ids";
inline constexpr char kSqlSetNextId[] = "UPDATE registry_ids SET next = ?1";

// What the accessors of a connection learnt in its current transaction. Only a transaction may
// keep it across calls: a write one holds the write lock, so that nobody else changes the store
// meanwhile, and a read one sees one snapshot, which ends before anything is written on the
// connection. A read outside one asks the store each time.
class Known final : public TransactionMemo {
 public:
  // A key seen in the current transaction (Id kMissingKey: seen missing), with its parent's id;
  // Created when this transaction inserted it, and so every key below it that exists was
  // inserted since and is known too.
  struct Key {
    std::int64_t Id;
    std::int64_t Parent;
    bool Created;
  };
  // A key's values, all of them, read in one query in the current transaction and dropped by
  // any write: a load lists an entry's values and reads each, and the merged classes root
  // asks its two parts in turn, so the last two keys are kept. Key 0: none; TooLarge: more
  // data than is kept, read value by value.
  struct Value {
    std::string Name;
    std::string Folded;
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
  };
  struct KeyValues {
    std::int64_t Key = 0;
    bool Alive = true;
    bool TooLarge = false;
    std::vector<Value> Values;
  };
  [[nodiscard]] KeyValues* FindValues(std::int64_t Of) {
    for (KeyValues& V : FValues) {
      if (V.Key == Of) return &V;
    }
    const auto It = FListedValues.find(Of);
    return It == FListedValues.end() ? nullptr : &It->second;
  }
  KeyValues& NewValues(std::int64_t Of) {
    KeyValues& V = FValues[FNextSlot];
    FNextSlot = 1 - FNextSlot;
    V.Key = Of;
    V.Alive = true;
    V.TooLarge = false;
    V.Values.clear();
    return V;
  }
  void DropValues() noexcept {
    for (KeyValues& V : FValues) V.Key = 0;
    FListedValues.clear();
    FListedSize = 0;
    FListed.clear();
  }

  // A listing of a key's subkeys brings each one's values along (a load reads them next), as
  // long as they fit in what is kept; once per key and transaction.
  [[nodiscard]] bool Listed(std::int64_t Parent) const { return FListed.count(Parent) > 0; }
  void SetListed(std::int64_t Parent) { FListed.insert(Parent); }
  // Room for Size more bytes of listed values.
  [[nodiscard]] bool RoomForListed(std::size_t Size) const {
    return Size <= kKeptValuesLimit && FListedSize + Size <= kListedValuesLimit;
  }
  void KeepListed(KeyValues&& V, std::size_t Size) {
    FListedSize += Size;
    const std::int64_t Of = V.Key;
    FListedValues.insert_or_assign(Of, std::move(V));
  }

  static Known& Of(Connection& C) {
    if (!C.Memo()) C.SetMemo(std::make_unique<Known>());
    return static_cast<Known&>(*C.Memo());
  }

  void Forget() noexcept override {
    ForgetKeys();
    FNextId = 0;
    FIdsTaken = false;
  }
  // What a deletion may have made untrue; the ids taken stay taken.
  void ForgetKeys() noexcept {
    FKeys.clear();
    FAlive.clear();
    DropValues();
  }
  // The counter of key ids is written once, before the transaction commits.
  void BeforeCommit(Connection& C) override {
    if (!FIdsTaken) return;
    Query Q(C, kSqlSetNextId, Action::Write);
    Q.Bind(1, FNextId);
    Q.Step();
    FIdsTaken = false;
  }
  // A new key's id.
  std::int64_t TakeId(Connection& C) {
    if (FNextId == 0) {
      Query Q(C, kSqlNextId, Action::Write);
      if (!Q.Step()) C.Fail(Action::Write, kMissingIdCounter);
      FNextId = Q.Int(0);
    }
    FIdsTaken = true;
    return FNextId++;
  }
  // The key was seen alive in this transaction, since its last deletion.
  [[nodiscard]] bool Alive(std::int64_t Id) const { return FAlive.count(Id) > 0; }
  [[nodiscard]] const Key* Find(std::int64_t Root, const char* Path, std::size_t Size) {
    const auto It = FKeys.find(Probe{std::string_view(Path, Size), HiveByte(Root)});
    return It == FKeys.end() ? nullptr : &It->second;
  }
  void Remember(std::int64_t Root, const char* Path, std::size_t Size, Key K) {
    const Probe P{std::string_view(Path, Size), HiveByte(Root)};
    if (const auto It = FKeys.find(P); It != FKeys.end()) {
      It->second = K;
      if (K.Id != kMissingKey) FAlive.insert(K.Id);
      return;
    }
    // Forgetting all, not some, keeps every key below a created one known while it is.
    if (FKeys.size() >= kKnownKeysLimit) {
      FKeys.clear();
      FAlive.clear();
    }
    if (K.Id != kMissingKey) FAlive.insert(K.Id);
    Insert(P, K);
  }
  // A key seen in a listing, remembered unless it is known already or half the room is taken:
  // a listing never makes the others forgotten, and leaves room for what the reads of its keys
  // remember next, so that those do not make it forgotten either.
  [[nodiscard]] bool RoomToLearn(std::size_t Count) const {
    return FKeys.size() + Count <= kKnownKeysLimit / 2;
  }
  void Learn(std::int64_t Root, const char* Path, std::size_t Size, Key K) {
    if (FKeys.size() >= kKnownKeysLimit / 2) return;
    const Probe P{std::string_view(Path, Size), HiveByte(Root)};
    if (FKeys.find(P) != FKeys.end()) return;
    FAlive.insert(K.Id);
    Insert(P, K);
  }

 private:
  // A path and its hive as the map keys them, looked up without building the key: the calls
  // of a save and a load mostly find what they ask for.
  struct Probe {
    std::string_view Path;
    char Hive;
  };
  void Insert(const Probe& P, Key K) {
    std::string Name;
    Name.reserve(P.Path.size() + 1);
    Name.append(P.Path);
    Name += P.Hive;
    FKeys.emplace(std::move(Name), K);
  }
  static char HiveByte(std::int64_t Root) { return static_cast<char>(Root & 0xFF); }
  static Probe Split(const std::string& Name) {
    return {std::string_view(Name.data(), Name.size() - 1), Name.back()};
  }
  struct ProbeHash {
    using is_transparent = void;
    // Eight bytes at a time: the paths are long, alike at their start, and hashed at every
    // question of a save or a load.
    std::size_t operator()(const Probe& P) const noexcept {
      constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
      std::uint64_t H = (P.Path.size() << 8) ^ static_cast<unsigned char>(P.Hive);
      const char* Data = P.Path.data();
      std::size_t Left = P.Path.size();
      for (; Left >= 8; Data += 8, Left -= 8) {
        std::uint64_t Word;
        std::memcpy(&Word, Data, 8);
        H = std::rotl((H ^ Word) * kMix, 31);
      }
      std::uint64_t Tail = 0;
      if (Left > 0) std::memcpy(&Tail, Data, Left);
      H = (H ^ Tail) * kMix;
      return static_cast<std::size_t>(H ^ (H >> 29));
    }
    std::size_t operator()(const std::string& Name) const noexcept { return (*this)(Split(Name)); }
  };
  struct ProbeEqual {
    using is_transparent = void;
    static bool Same(const Probe& A, const Probe& B) noexcept {
      return A.Hive == B.Hive && A.Path == B.Path;
    }
    bool operator()(const std::string& A, const std::string& B) const noexcept { return A == B; }
    bool operator()(const Probe& A, const std::string& B) const noexcept {
      return Same(A, Split(B));
    }
    bool operator()(const std::string& A, const Probe& B) const noexcept {
      return Same(Split(A), B);
    }
  };

  // Keyed by the folded path followed by one byte for the hive.
  std::unordered_map<std::string, Key, ProbeHash, ProbeEqual> FKeys;
  std::unordered_set<std::int64_t> FAlive;
  KeyValues FValues[2];
  int FNextSlot = 0;
  // Values that came with a listing of their key's parent, by key; the parents listed so.
  std::unordered_map<std::int64_t, KeyValues> FListedValues;
  std::size_t FListedSize = 0;
  std::unordered_set<std::int64_t> FListed;
  // The next key id, once read in this transaction; whether one was taken since it was written.
  std::int64_t FNextId = 0;
  bool FIdsTaken = false;
};

}  // namespace quorvane::registry::store
