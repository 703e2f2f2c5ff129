/*
 * Plants, reads and deletes registry content for tests, and makes the temporary folder that file
 * checks run against. PutString, GetString and Plant hand over to their counterparts with a root
 * parameter, passing HKEY_CLASSES_ROOT. A function that uses TRegistry itself builds a new one and
 * sets the root before touching a path, so no open key carries over between calls. Writers throw
 * ERegistryException when a key cannot be created, while GetStringIn, GetType and SubKeys answer a
 * missing key with nullopt, None or an empty list.
 */
#include "tests/component/ComponentTestSupport.h"

#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/RegistrySnapshot.h"

namespace quorvane::test {

std::string Utf16(const WideString& Text, bool Terminate) {
  std::string Out;
  for (const char16_t C : Text) {
    // Low byte first: U+0416 becomes the bytes 16 04.
    Out += static_cast<char>(C & 0xFF);
    Out += static_cast<char>(C >> 8);
  }
  // The terminator is one 16-bit zero, so an empty text gives two bytes, or none when Terminate is
  // false.
  if (Terminate) Out.append(2, '\0');
  return Out;
}

TempFiles::TempFiles() {
  std::random_device Random;
  FDir = std::filesystem::temp_directory_path() /
         ("quorvane-files-" + std::to_string(Random()) + "-" + std::to_string(Random()));
  std::filesystem::create_directories(FDir);
  // The stream is a temporary, so the file is written and closed by the end of this statement.
  std::ofstream(FDir / "icon.ico") << "icon";
}

TempFiles::~TempFiles() {
  // With an error code remove_all does not throw on a failed deletion; an exception leaving this
  // destructor would end the process.
  std::error_code Ignored;
  std::filesystem::remove_all(FDir, Ignored);
}

namespace {

TRegistry& Root(TRegistry& Reg, TRootKey Key = HKEY_CLASSES_ROOT) {
  Reg.SetRootKey(Key);
  return Reg;
}

}  // namespace

void PutString(const WideString& Key, const WideString& Name, const WideString& Value) {
  PutStringIn(HKEY_CLASSES_ROOT, Key, Name, Value);
}

void PutStringIn(TRootKey RootKey, const WideString& Key, const WideString& Name,
                 const WideString& Value) {
  TRegistry Reg;
  if (!Root(Reg, RootKey).OpenKey(Key, true)) throw ERegistryException(u"cannot create " + Key);
  Reg.WriteString(Name, Value);
}

void PutRaw(const WideString& Key, const WideString& Name, std::uint32_t Type,
            const std::string& Bytes) {
  TRegistry Reg;
  if (!Root(Reg).OpenKey(Key, true)) throw ERegistryException(u"cannot create " + Key);
  // The bytes go in as given, so a terminator is up to the caller.
  Reg.WriteRawData(Name, Type, Bytes.data(), Bytes.size());
}

void PutKey(const WideString& Key) {
  TRegistry Reg;
  if (!Root(Reg).OpenKey(Key, true)) throw ERegistryException(u"cannot create " + Key);
}

std::optional<WideString> GetString(const WideString& Key, const WideString& Name) {
  return GetStringIn(HKEY_CLASSES_ROOT, Key, Name);
}

std::optional<WideString> GetStringIn(TRootKey RootKey, const WideString& Key,
                                      const WideString& Name) {
  TRegistry Reg;
  if (!Root(Reg, RootKey).OpenKeyReadOnly(Key) || !Reg.ValueExists(Name)) return std::nullopt;
  return Reg.ReadString(Name);
}

TRegDataType GetType(const WideString& Key, const WideString& Name) {
  TRegistry Reg;
  if (!Root(Reg).OpenKeyReadOnly(Key)) return TRegDataType::None;
  return Reg.GetDataType(Name);
}

bool HasKey(const WideString& Key) {
  TRegistry Reg;
  return Root(Reg).KeyExists(Key);
}

TStringList SubKeys(const WideString& Key) {
  TRegistry Reg;
  TStringList Names;
  if (Root(Reg).OpenKeyReadOnly(Key)) Reg.GetKeyNames(Names);
  return Names;
}

std::vector<std::string> Snapshot(const WideString& Key) { return RegistrySnapshot(Key); }

std::vector<std::string> SnapshotIn(TRootKey Root, const WideString& Key) {
  return RegistrySnapshot(Key, Root);
}

std::vector<std::string> TreeIn(TRootKey Root, const WideString& Key) {
  return RegistrySnapshot(Key, Root, true);
}

void DeleteKeyIn(TRootKey Root, const WideString& Key) {
  TRegistry Reg;
  Reg.SetRootKey(Root);
  static_cast<void>(Reg.DeleteKey(Key));
}

std::string ReadFileBytes(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void Plant(const WideString& ExtKey, const PlantedEntry& Entry) {
  PlantIn(HKEY_CLASSES_ROOT, ExtKey, Entry);
}

void PlantIn(TRootKey RootKey, const WideString& ExtKey, const PlantedEntry& Entry) {
  TRegistry Reg;
  Root(Reg, RootKey);
  // Name and Value are either both null, which just creates the key, or both set.
  const auto Put = [&Reg](const WideString& Key, const WideString* Name, const WideString* Value) {
    if (!Reg.OpenKey(Key, true)) throw ERegistryException(u"cannot create " + Key);
    if (Name) Reg.WriteString(*Name, *Value);
  };
  // For the key .pas and the name open this is .pas\shell\open, and the command key below is
  // .pas\shell\open\command.
  const WideString EntryKey = ExtKey + ContextRegPathShell + u"\\" + Entry.Name;
  const WideString Default, Icon(u"icon");
  Put(EntryKey, nullptr, nullptr);
  if (Entry.Caption) Put(EntryKey, &Default, &*Entry.Caption);
  if (Entry.Icon) Put(EntryKey, &Icon, &*Entry.Icon);
  // Without CommandKey a given Command is ignored; with it but no Command, the key is created and
  // gets no default value.
  if (Entry.CommandKey) {
    const WideString CommandKey = EntryKey + ContextRegPathCommand;
    Put(CommandKey, nullptr, nullptr);
    if (Entry.Command) Put(CommandKey, &Default, &*Entry.Command);
  }
}

}  // namespace quorvane::test
