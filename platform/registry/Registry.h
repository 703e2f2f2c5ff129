#pragma once
// The platform's registry accessor. On Windows it works on the real registry; elsewhere on the
// embedded registry store (one SQLite file, see RegistryStore.h for its location).
//
// Do not include this header together with <windows.h>: it defines the platform's names of
// the root keys (RegistryNames.h) and access masks itself.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/registry/RegistryError.h"
#include "platform/registry/RegistryNames.h"
#include "platform/text/Text.h"

// Access rights, with the values Windows gives them.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t STANDARD_RIGHTS_READ = 0x00020000;
inline constexpr std::uint32_t STANDARD_RIGHTS_WRITE = 0x00020000;
inline constexpr std::uint32_t KEY_READ = 0x00020019;
inline constexpr std::uint32_t KEY_WRITE = 0x00020006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x000F003F;

// Value types, with the values Windows gives them. The accessor reads and writes the first
// four (GetDataType gives None for every other); the rest a value may hold, written by other
// programs, pass through raw data and .reg files.
enum class TRegDataType : std::uint32_t {
  None = 0,
  String = 1,        // REG_SZ
  ExpandString = 2,  // REG_EXPAND_SZ
  Binary = 3,        // REG_BINARY
  Integer = 4,       // REG_DWORD
  MultiString = 7,   // REG_MULTI_SZ
  QWord = 11,        // REG_QWORD
};

// The same as numbers, for raw data, the store's column and the .reg format's hex(n).
[[nodiscard]] constexpr std::uint32_t RegTypeCode(TRegDataType AType) noexcept {
  return static_cast<std::uint32_t>(AType);
}
inline constexpr std::uint32_t kRegNone = RegTypeCode(TRegDataType::None);
inline constexpr std::uint32_t kRegSz = RegTypeCode(TRegDataType::String);
inline constexpr std::uint32_t kRegExpandSz = RegTypeCode(TRegDataType::ExpandString);
inline constexpr std::uint32_t kRegBinary = RegTypeCode(TRegDataType::Binary);
inline constexpr std::uint32_t kRegDword = RegTypeCode(TRegDataType::Integer);
inline constexpr std::uint32_t kRegMultiSz = RegTypeCode(TRegDataType::MultiString);
inline constexpr std::uint32_t kRegQword = RegTypeCode(TRegDataType::QWord);

using TStringList = std::vector<WideString>;

// A value's data as ReadString reads it: the text of REG_SZ or REG_EXPAND_SZ data up to its
// first NUL, the empty text for no data; nothing for data of another type.
[[nodiscard]] std::optional<WideString> RegDataText(std::uint32_t Type,
                                                    const std::vector<std::uint8_t>& Data);

#include "platform/registry/RegistryBackend.h"

// What a component operation (TRegistryOperation) does with the registry.
enum class TRegistryOperationKind {
  Read,   // a load: it reads and does not write
  Write,  // a save, a removal: it writes
};

// One operation of a component on the registry, such as a load or a save, for as long as this
// object lives on the calling thread. On Windows every write reaches the registry at once, and
// an operation changes nothing. On the embedded store:
//
// A write operation groups the accessors made on the thread while it runs, those of its event
// handlers included: their writes share one transaction, committed when the operation ends
// (when the object is destroyed, also by an exception: what was written before a failure
// stays), whatever accessors made inside it still live, so that the operation commits whole.
// Its reads run under the store's write lock when it can take that at once, as fresh as any
// read and at a fraction of the cost; the lock ends with the operation. An accessor made inside
// it and kept after it is on its own from then on, as one made outside any operation.
//
// A read operation takes no write lock: the reads of the accessors made inside it see one
// snapshot of the store, taken at its first read and ended when it ends. An accessor made
// inside it that writes (an event handler's) writes on its own, as outside any operation: its
// writes are committed at the latest when it is released, and end the snapshot, so that the
// operation's later reads see them and what others committed meanwhile.
//
// An accessor made before the operation neither joins it nor holds it back: a write operation
// commits its pending writes when it begins to read or write, a read operation reads in their
// transaction while it is open; should it write while a write operation's transaction is open,
// its writes are committed with the operation's (a failure then is raised by its release too,
// if it is still alive). An operation begun inside a write operation or a transaction belongs
// to the outer one; a write operation or a transaction begun inside a read operation is one of
// its own.
//
// The destructor of a write operation raises ERegistryException when its commit fails, unless
// it runs while another exception unwinds the stack: keep an operation as a local object.
class TRegistryOperation {
 public:
  // A write operation.
  TRegistryOperation() noexcept;
  explicit TRegistryOperation(TRegistryOperationKind AKind) noexcept;
  TRegistryOperation(const TRegistryOperation&) = delete;
  TRegistryOperation& operator=(const TRegistryOperation&) = delete;
  ~TRegistryOperation() noexcept(false);

  [[nodiscard]] TRegistryOperationKind Kind() const noexcept { return FKind; }

 private:
  TRegistryOperationKind FKind;
  // The group this object began; 0 when it belongs to an outer one.
  std::uint64_t FGroup = 0;
  int FUncaught;
};

// An all-or-nothing change of the registry, such as an import, for as long as this object lives
// on the calling thread. On the embedded store every write of the accessors made on the thread
// meanwhile goes into one transaction: Commit() commits it and ends the grouping; destroyed
// without Commit(), also by an exception, it rolls everything back. It groups reads and the
// accessors made in it as a write operation does (TRegistryOperation). An accessor from before
// it keeps its pending writes (they are committed when the transaction begins to read or
// write), but may not write while the transaction is open: that write raises
// ERegistryException, since a rollback would take back what it had reported written.
//
// Begun inside a write operation or another transaction, it belongs to the outer one, which
// alone commits or rolls back: Commit() leaves that to the outer one, destroying it without
// Commit() undoes nothing, and CanRollBack() is false. On Windows every write reaches the
// registry at once and cannot be taken back: the object only groups, as an operation does, and
// CanRollBack() is false.
class TRegistryTransaction {
 public:
  TRegistryTransaction() noexcept;
  TRegistryTransaction(const TRegistryTransaction&) = delete;
  TRegistryTransaction& operator=(const TRegistryTransaction&) = delete;
  ~TRegistryTransaction();

  // Commits every write made in the transaction; raises ERegistryException when that fails,
  // with nothing of it committed. Later calls do nothing.
  void Commit();
  // Whether destroying it without Commit() takes back what was written in it.
  [[nodiscard]] bool CanRollBack() const noexcept;

 private:
  // The group this object began, until it ends; 0 when it belongs to an outer one.
  std::uint64_t FGroup = 0;
};

// Every key path is resolved from the root key, whether or not a key is open; one leading
// backslash is ignored. A key path or value name that contains a NUL names no key or value:
// opening fails and a write raises ERegistryException. A new accessor has no key open, root key
// HKEY_CURRENT_USER and access KEY_ALL_ACCESS.
//
// Every read asks the registry: it returns what the registry holds when it is made, whatever
// an earlier read found (in a read operation: its snapshot). Writes become visible to others,
// and durable against a crash of this process, at the latest when the accessor is destroyed,
// whatever other accessors are alive; those of a write operation or a transaction when it ends
// (TRegistryOperation, TRegistryTransaction). When making them so fails, also when another
// accessor's write committed them on its behalf, the destructor throws ERegistryException,
// unless it runs while another exception unwinds the stack: keep an accessor as a local object
// or inside an owner whose destructor may throw, never inside a noexcept owner.
class TRegistry {
 public:
  TRegistry();
  explicit TRegistry(std::uint32_t AAccess);
  // For tests: an accessor over a given backend.
  explicit TRegistry(std::unique_ptr<quorvane::registry::Backend> ABackend);
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  ~TRegistry() noexcept(false);

  [[nodiscard]] TRootKey RootKey() const noexcept { return FRootKey; }
  void SetRootKey(TRootKey Value);
  [[nodiscard]] std::uint32_t Access() const noexcept { return FAccess; }
  void SetAccess(std::uint32_t Value) noexcept { FAccess = Value; }

  // True when the key exists and can be opened for reading.
  [[nodiscard]] bool KeyExists(const WideString& Key);
  // True when the registry refuses to open the key for reading (access denied), which a key
  // that is missing never is: KeyExists is false for both.
  [[nodiscard]] bool KeyRefused(const WideString& Key);
  // Opens the key with Access, creating it and any missing keys above it when CanCreate. On
  // success it becomes the open key.
  bool OpenKey(const WideString& Key, bool CanCreate);
  bool OpenKeyReadOnly(const WideString& Key);
  void CloseKey() noexcept;
  [[nodiscard]] bool HasCurrentKey() const noexcept;
  // The path of the open key below the root, without leading backslash.
  [[nodiscard]] const WideString& CurrentPath() const noexcept { return FCurrentPath; }

  // False when no key is open.
  [[nodiscard]] bool ValueExists(const WideString& Name);
  [[nodiscard]] bool HasSubKeys();
  // Replaces the list's content with the open key's subkey names, in enumeration order.
  void GetKeyNames(TStringList& Strings);
  void GetValueNames(TStringList& Strings);
  [[nodiscard]] TRegDataType GetDataType(const WideString& Name);

  // The text of a REG_SZ or REG_EXPAND_SZ value as stored, up to its first NUL; empty for a
  // missing value or one without data.
  [[nodiscard]] WideString ReadString(const WideString& Name);
  [[nodiscard]] std::int32_t ReadInteger(const WideString& Name);
  // Type and raw bytes of a value of any type, in one round trip; false, leaving both
  // untouched, when no key is open or it has no such value.
  bool ReadRawData(const WideString& Name, std::uint32_t& Type, std::vector<std::uint8_t>& Data);
  [[nodiscard]] std::vector<std::uint8_t> ReadBinaryData(const WideString& Name);

  void WriteString(const WideString& Name, const WideString& Value);
  void WriteExpandString(const WideString& Name, const WideString& Value);
  void WriteInteger(const WideString& Name, std::int32_t Value);
  void WriteBinaryData(const WideString& Name, const void* Buffer, std::size_t BufSize);
  // Stores raw bytes under any type; for tests that plant what other programs may leave.
  void WriteRawData(const WideString& Name, std::uint32_t Type, const void* Buffer,
                    std::size_t BufSize);

  // Deletes the key with all its subkeys; false, with nothing deleted, when the path names no
  // key or the root itself, or the key could not be deleted.
  bool DeleteKey(const WideString& Key);
  bool DeleteValue(const WideString& Name);

 private:
  void PutData(const WideString& Name, std::uint32_t Type, const void* Buffer, std::size_t Size);
  bool QueryData(const WideString& Name, std::uint32_t& Type, std::vector<std::uint8_t>& Data);
  quorvane::registry::Status Query(const WideString& Name, std::uint32_t& Type,
                                   std::vector<std::uint8_t>& Data);
  bool OpenForReading(std::u16string_view Path,
                      std::unique_ptr<quorvane::registry::KeyHandle>& Handle);
  // Makes the opened key the open key.
  void UseKey(std::unique_ptr<quorvane::registry::KeyHandle> Handle, std::u16string_view Path);

  std::unique_ptr<quorvane::registry::Backend> FBackend;
  std::unique_ptr<quorvane::registry::KeyHandle> FCurrentKey;
  WideString FCurrentPath;
  TRootKey FRootKey = HKEY_CURRENT_USER;
  std::uint32_t FAccess = KEY_ALL_ACCESS;
  int FUncaught;
};
