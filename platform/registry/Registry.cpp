/*
 * Implements the registry accessor on top of a backend that does the actual opening, reading and
 * writing, and the per-thread groups that tie several accessors together. An accessor resolves a
 * path from its root key, keeps the opened handle with its path, and the value methods then work
 * on that handle. Reads pass through Query and writes through PutData, which turn backend statuses
 * into results or exceptions. Operations and transactions record a group number in thread-local
 * state, and whichever object began the group ends it through EndGroup. Failures found while an
 * object is destroyed are thrown only if no newer exception is unwinding.
 */
#include "platform/registry/Registry.h"

#include <atomic>
#include <exception>

using quorvane::registry::Backend;
using quorvane::registry::KeyHandle;
using quorvane::registry::kSuccess;

namespace {

// The result is a view into Key, so Key must outlive it. Only one backslash goes: "\\A" keeps its
// second one.
std::u16string_view StripLeadingBackslash(const WideString& Key) {
  std::u16string_view Path(Key);
  if (!Path.empty() && Path.front() == u'\\') Path.remove_prefix(1);
  return Path;
}

// The system takes names as NUL-terminated strings and would cut such a name short: a name or
// path with a NUL names nothing here.
bool HasNul(std::u16string_view Text) { return Text.find(u'\0') != std::u16string_view::npos; }

// A path's components, joined by single backslashes: the key the path names, whatever empty
// components it has; empty for the root itself.
WideString PlainPath(std::u16string_view Path) {
  WideString Plain;
  std::size_t Start = 0;
  while (Start < Path.size()) {
    std::size_t End = Path.find(u'\\', Start);
    if (End == std::u16string_view::npos) End = Path.size();
    // Skips empty components, so "A\\B\" becomes "A\B" and a path of backslashes alone becomes
    // empty.
    if (End > Start) {
      if (!Plain.empty()) Plain += u'\\';
      Plain.append(Path.substr(Start, End - Start));
    }
    Start = End + 1;
  }
  return Plain;
}

[[noreturn]] void RaiseRegError(const char16_t* Format, const WideString& Name) {
  throw ERegistryException(FormatRegMessage(Format, Name));
}

// Access with which KeyExists and OpenKeyReadOnly fall back when KEY_READ is refused; a key
// that is missing is not asked again.
constexpr std::uint32_t kReadFallbacks[] = {
    KEY_READ, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, KEY_QUERY_VALUE};

}  // namespace

namespace {

// The groups running on this thread.
thread_local quorvane::registry::Groups GGroups;
// Shared by all threads so that group numbers never coincide between them. The first number handed
// out is 1, which leaves 0 to mean "no group".
std::atomic<std::uint64_t> GLastGroup{0};

}  // namespace

TRegistryOperation::TRegistryOperation() noexcept
    : TRegistryOperation(TRegistryOperationKind::Write) {}

TRegistryOperation::TRegistryOperation(TRegistryOperationKind AKind) noexcept
    : FKind(AKind), FUncaught(std::uncaught_exceptions()) {
  // Inside a write group or a transaction FGroup stays 0, and the destructor then leaves the outer
  // group alone. A write begun inside a read still gets its own group, while a read inside a read
  // does not.
  if (GGroups.Write) return;
  if (FKind == TRegistryOperationKind::Write) {
    FGroup = GGroups.Write = ++GLastGroup;
  } else if (!GGroups.Read) {
    FGroup = GGroups.Read = ++GLastGroup;
  }
}

TRegistryOperation::~TRegistryOperation() noexcept(false) {
  if (!FGroup) return;
  (FKind == TRegistryOperationKind::Write ? GGroups.Write : GGroups.Read) = 0;
  // The thread's group number is already cleared here, so even when EndGroup throws, accessors
  // made later do not join a finished group.
  try {
    quorvane::registry::EndGroup(FGroup, true);
  } catch (...) {
    // As for an accessor (see ~TRegistry).
    if (std::uncaught_exceptions() == FUncaught) throw;
  }
}

TRegistryTransaction::TRegistryTransaction() noexcept {
  if (GGroups.Write) return;
  FGroup = GGroups.Write = ++GLastGroup;
  // A transaction occupies the same slot as a write operation; this flag is what tells the two
  // apart.
  GGroups.Transaction = true;
}

TRegistryTransaction::~TRegistryTransaction() {
  if (!FGroup) return;
  GGroups.Write = 0;
  GGroups.Transaction = false;
  // Reached only without a Commit, since Commit sets FGroup to 0; false ends the group without
  // committing.
  quorvane::registry::EndGroup(FGroup, false);
}

void TRegistryTransaction::Commit() {
  if (!FGroup) return;
  const std::uint64_t Group = FGroup;
  // Everything is reset before the commit is tried. If EndGroup throws, the destructor finds
  // FGroup 0 and does not end the group a second time.
  FGroup = 0;
  GGroups.Write = 0;
  GGroups.Transaction = false;
  quorvane::registry::EndGroup(Group, true);
}

bool TRegistryTransaction::CanRollBack() const noexcept {
  return FGroup != 0 && quorvane::registry::GroupsRollBack();
}

quorvane::registry::Groups quorvane::registry::CurrentGroups() noexcept { return GGroups; }

WideString FormatRegMessage(const char16_t* Format, const WideString& Name) {
  WideString Result(Format);
  // Only the first "%s" is replaced, and the inserted name is not searched again, so a name
  // containing "%s" appears as it is. A format without "%s" comes back unchanged.
  const auto Pos = Result.find(u"%s");
  if (Pos != WideString::npos) Result.replace(Pos, 2, Name);
  return Result;
}

TRegistry::TRegistry() : TRegistry(quorvane::registry::CreateDefaultBackend()) {}

TRegistry::TRegistry(std::uint32_t AAccess) : TRegistry() { FAccess = AAccess; }

TRegistry::TRegistry(std::unique_ptr<Backend> ABackend)
    : FBackend(std::move(ABackend)), FUncaught(std::uncaught_exceptions()) {}

TRegistry::~TRegistry() noexcept(false) {
  // The key handle came from the backend, so it goes before the backend is released.
  CloseKey();
  try {
    FBackend->Release();
  } catch (...) {
    // A failure to commit must reach the caller, but not while another exception is already
    // reporting a failure: throwing then would end the program.
    if (std::uncaught_exceptions() == FUncaught) throw;
  }
}

void TRegistry::SetRootKey(TRootKey Value) {
  // Setting the same root again keeps the open key; a different root closes it, since its path was
  // resolved below the old one.
  if (Value == FRootKey) return;
  CloseKey();
  FRootKey = Value;
}

bool TRegistry::OpenForReading(std::u16string_view Path, std::unique_ptr<KeyHandle>& Handle) {
  if (HasNul(Path)) return false;
  // Goes from KEY_READ to ever narrower rights and stops at the first that is granted. Only a
  // denial leads to the next attempt.
  for (const std::uint32_t Access : kReadFallbacks) {
    const auto Status = FBackend->OpenKey(FRootKey, Path, Access, Handle);
    if (Status == kSuccess) return true;
    if (Status != quorvane::registry::kAccessDenied) return false;
  }
  return false;
}

bool TRegistry::KeyExists(const WideString& Key) {
  std::unique_ptr<KeyHandle> Handle;
  return OpenForReading(StripLeadingBackslash(Key), Handle);
}

bool TRegistry::KeyRefused(const WideString& Key) {
  const auto Path = StripLeadingBackslash(Key);
  if (HasNul(Path)) return false;
  for (const std::uint32_t Access : kReadFallbacks) {
    std::unique_ptr<KeyHandle> Handle;
    // The key counts as refused only when all three attempts are denied. A success, a missing key
    // or any other status ends the search with false.
    if (FBackend->OpenKey(FRootKey, Path, Access, Handle) != quorvane::registry::kAccessDenied) {
      return false;
    }
  }
  return true;
}

bool TRegistry::OpenKey(const WideString& Key, bool CanCreate) {
  const auto Path = StripLeadingBackslash(Key);
  if (HasNul(Path)) return false;
  std::unique_ptr<KeyHandle> Handle;
  // An empty path means the root itself, which is opened even when CanCreate is set.
  const auto Status = CanCreate && !Path.empty()
                          ? FBackend->CreateKey(FRootKey, Path, FAccess, Handle)
                          : FBackend->OpenKey(FRootKey, Path, FAccess, Handle);
  // A failed open returns before UseKey, so the key opened earlier stays open with its path.
  if (Status != kSuccess) return false;
  UseKey(std::move(Handle), Path);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const WideString& Key) {
  const auto Path = StripLeadingBackslash(Key);
  std::unique_ptr<KeyHandle> Handle;
  if (!OpenForReading(Path, Handle)) return false;
  UseKey(std::move(Handle), Path);
  return true;
}

void TRegistry::UseKey(std::unique_ptr<KeyHandle> Handle, std::u16string_view Path) {
  // Handle and path change together here and in CloseKey; the assignment frees the previous
  // handle.
  FCurrentKey = std::move(Handle);
  FCurrentPath.assign(Path);
}

void TRegistry::CloseKey() noexcept {
  FCurrentKey.reset();
  FCurrentPath.clear();
}

bool TRegistry::HasCurrentKey() const noexcept { return FCurrentKey != nullptr; }

// Every read asks the registry: what another accessor, thread or process changed since an
// earlier read is what the next one returns.
quorvane::registry::Status TRegistry::Query(const WideString& Name, std::uint32_t& Type,
                                            std::vector<std::uint8_t>& Data) {
  // Dereferences FCurrentKey without a check, so callers must first make sure a key is open, as
  // QueryData and ReadString do.
  return FBackend->QueryValue(*FCurrentKey, Name, Type, Data);
}

bool TRegistry::QueryData(const WideString& Name, std::uint32_t& Type,
                          std::vector<std::uint8_t>& Data) {
  if (!FCurrentKey || HasNul(Name)) return false;
  // Every failure becomes false, a missing value as well as a refused read. ReadString calls Query
  // itself because it must tell these apart.
  return Query(Name, Type, Data) == kSuccess;
}

bool TRegistry::ValueExists(const WideString& Name) {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  return QueryData(Name, Type, Data);
}

bool TRegistry::HasSubKeys() {
  std::uint32_t SubKeys = 0, Values = 0;
  return FCurrentKey && FBackend->QueryInfoKey(*FCurrentKey, SubKeys, Values) == kSuccess &&
         SubKeys > 0;
}

void TRegistry::GetKeyNames(TStringList& Strings) {
  // Cleared before the check, so with no key open the caller gets an empty list, not stale names.
  Strings.clear();
  if (FCurrentKey) FBackend->EnumKeys(*FCurrentKey, Strings);
}

void TRegistry::GetValueNames(TStringList& Strings) {
  Strings.clear();
  if (FCurrentKey) FBackend->EnumValues(*FCurrentKey, Strings);
}

TRegDataType TRegistry::GetDataType(const WideString& Name) {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  // None therefore stands for a missing value as well as for a type outside the four cases below.
  if (!QueryData(Name, Type, Data)) return TRegDataType::None;
  switch (Type) {
    case kRegSz:
      return TRegDataType::String;
    case kRegExpandSz:
      return TRegDataType::ExpandString;
    case kRegBinary:
      return TRegDataType::Binary;
    case kRegDword:
      return TRegDataType::Integer;
    default:
      return TRegDataType::None;
  }
}

std::optional<WideString> RegDataText(std::uint32_t Type, const std::vector<std::uint8_t>& Data) {
  // Tested before the type, so a value without data reads as empty text even when its type is
  // REG_BINARY.
  if (Data.empty()) return WideString();
  if (Type != kRegSz &&
      Type != kRegExpandSz) {
    return std::nullopt;
  }
  // An odd last byte is dropped: 5 bytes give 2 characters. This also keeps the index 2 * I + 1
  // below within the data.
  WideString Result(Data.size() / 2, u'\0');
  // Stored little-endian, as on Windows.
  for (std::size_t I = 0; I < Result.size(); ++I) {
    Result[I] = static_cast<char16_t>(Data[2 * I] | (Data[2 * I + 1] << 8));
  }
  const auto Nul = Result.find(u'\0');
  // Data stored without a terminating NUL is kept whole.
  if (Nul != WideString::npos) Result.resize(Nul);
  return Result;
}

WideString TRegistry::ReadString(const WideString& Name) {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  if (!FCurrentKey || HasNul(Name)) return {};
  const auto Status = Query(Name, Type, Data);
  // A missing value is an ordinary answer and reads as empty text; any other failure raises.
  if (Status == quorvane::registry::kFileNotFound) return {};
  if (Status != kSuccess) RaiseRegError(SRegGetDataFailed, Name);
  auto Text = RegDataText(Type, Data);
  if (!Text) RaiseRegError(SInvalidRegType, Name);
  return std::move(*Text);
}

bool TRegistry::ReadRawData(const WideString& Name, std::uint32_t& Type,
                            std::vector<std::uint8_t>& Data) {
  std::uint32_t FoundType = 0;
  std::vector<std::uint8_t> Found;
  // Reads into locals first, so that a failed query cannot disturb the caller's Type and Data.
  if (!QueryData(Name, FoundType, Found)) return false;
  Type = FoundType;
  Data = std::move(Found);
  return true;
}

std::int32_t TRegistry::ReadInteger(const WideString& Name) {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  // Unlike ReadString, a missing value raises here, because no integer could stand for "not
  // there".
  if (!QueryData(Name, Type, Data)) RaiseRegError(SRegGetDataFailed, Name);
  // The size is checked as well as the type, since the four bytes are indexed below.
  if (Type != kRegDword || Data.size() != 4)
    RaiseRegError(SInvalidRegType, Name);
  // The top byte is widened to unsigned before the shift, so that it does not shift into the sign
  // bit of an int. The bytes FE FF FF FF give -2.
  return static_cast<std::int32_t>(Data[0] | (Data[1] << 8) | (Data[2] << 16) |
                                   (std::uint32_t(Data[3]) << 24));
}

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const WideString& Name) {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  // The type is not examined: the bytes of a value of any type are returned.
  if (!QueryData(Name, Type, Data)) RaiseRegError(SRegGetDataFailed, Name);
  return Data;
}

void TRegistry::PutData(const WideString& Name, std::uint32_t Type, const void* Buffer,
                        std::size_t Size) {
  // The order matters: the open key is tested before it is dereferenced, and a name with a NUL
  // never reaches the backend.
  if (!FCurrentKey || HasNul(Name) ||
      FBackend->SetValue(*FCurrentKey, Name, Type, static_cast<const std::uint8_t*>(Buffer),
                         Size) != kSuccess) {
    RaiseRegError(SRegSetDataFailed, Name);
  }
}

namespace {

// Little-endian bytes with a terminating NUL that counts towards the size: "Hi" becomes 48 00 69
// 00 00 00. RegDataText reverses this, but stops at the first NUL inside the text.
std::vector<std::uint8_t> StringData(const WideString& Value) {
  std::vector<std::uint8_t> Data;
  Data.reserve((Value.size() + 1) * 2);
  for (const char16_t C : Value) {
    Data.push_back(static_cast<std::uint8_t>(C & 0xFF));
    Data.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  Data.push_back(0);
  Data.push_back(0);
  return Data;
}

}  // namespace

void TRegistry::WriteString(const WideString& Name, const WideString& Value) {
  const auto Data = StringData(Value);
  PutData(Name, kRegSz, Data.data(), Data.size());
}

void TRegistry::WriteExpandString(const WideString& Name, const WideString& Value) {
  const auto Data = StringData(Value);
  PutData(Name, kRegExpandSz, Data.data(), Data.size());
}

void TRegistry::WriteInteger(const WideString& Name, std::int32_t Value) {
  // Converted to unsigned so that the shifts are well defined for negative values; the low byte
  // comes first, as ReadInteger expects.
  const auto U = static_cast<std::uint32_t>(Value);
  const std::uint8_t Data[4] = {static_cast<std::uint8_t>(U), static_cast<std::uint8_t>(U >> 8),
                                static_cast<std::uint8_t>(U >> 16),
                                static_cast<std::uint8_t>(U >> 24)};
  PutData(Name, kRegDword, Data, sizeof Data);
}

void TRegistry::WriteBinaryData(const WideString& Name, const void* Buffer, std::size_t BufSize) {
  PutData(Name, kRegBinary, Buffer, BufSize);
}

void TRegistry::WriteRawData(const WideString& Name, std::uint32_t Type, const void* Buffer,
                             std::size_t BufSize) {
  PutData(Name, Type, Buffer, BufSize);
}

bool TRegistry::DeleteKey(const WideString& Key) {
  // Resolved before anything is deleted: the key the path opens, deleted by its plain path, so
  // that a form the registry opens but would not delete (a second leading backslash below
  // HKEY_CLASSES_ROOT) cannot empty a key and then fail, and never the root itself.
  const auto Path = StripLeadingBackslash(Key);
  const WideString Plain = PlainPath(Path);
  std::unique_ptr<KeyHandle> Handle;
  // Opening the path as given proves that the key exists and can be read before anything is
  // removed.
  if (Plain.empty() || !OpenForReading(Path, Handle)) return false;
  // The handle served only as a check and is closed before the tree is deleted.
  Handle.reset();
  return FBackend->DeleteKeyTree(FRootKey, Plain) == kSuccess;
}

bool TRegistry::DeleteValue(const WideString& Name) {
  // The tests run from left to right, so the key is dereferenced only when one is open.
  return FCurrentKey && !HasNul(Name) && FBackend->DeleteValue(*FCurrentKey, Name) == kSuccess;
}
