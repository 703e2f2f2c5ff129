#include "tests/component/ComponentTestSupport.h"

#include <fstream>
#include <random>

namespace quorvane::test {

TempFiles::TempFiles() {
  std::random_device Random;
  FDir = std::filesystem::temp_directory_path() /
         ("quorvane-files-" + std::to_string(Random()) + "-" + std::to_string(Random()));
  std::filesystem::create_directories(FDir);
  std::ofstream(FDir / "icon.ico") << "icon";
}

TempFiles::~TempFiles() {
  std::error_code Ignored;
  std::filesystem::remove_all(FDir, Ignored);
}

namespace {

TRegistry& Root(TRegistry& Reg) {
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  return Reg;
}

}  // namespace

void PutString(const WideString& Key, const WideString& Name, const WideString& Value) {
  TRegistry Reg;
  if (!Root(Reg).OpenKey(Key, true)) throw ERegistryException(u"cannot create " + Key);
  Reg.WriteString(Name, Value);
}

void PutRaw(const WideString& Key, const WideString& Name, std::uint32_t Type,
            const std::string& Bytes) {
  TRegistry Reg;
  if (!Root(Reg).OpenKey(Key, true)) throw ERegistryException(u"cannot create " + Key);
  Reg.WriteRawData(Name, Type, Bytes.data(), Bytes.size());
}

void PutKey(const WideString& Key) {
  TRegistry Reg;
  if (!Root(Reg).OpenKey(Key, true)) throw ERegistryException(u"cannot create " + Key);
}

std::optional<WideString> GetString(const WideString& Key, const WideString& Name) {
  TRegistry Reg;
  if (!Root(Reg).OpenKeyReadOnly(Key) || !Reg.ValueExists(Name)) return std::nullopt;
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

void Plant(const WideString& ExtKey, const PlantedEntry& Entry) {
  const WideString EntryKey = ExtKey + ContextRegPathShell + u"\\" + Entry.Name;
  PutKey(EntryKey);
  if (Entry.Caption) PutString(EntryKey, u"", *Entry.Caption);
  if (Entry.Icon) PutString(EntryKey, u"icon", *Entry.Icon);
  if (Entry.CommandKey) {
    const WideString CommandKey = EntryKey + ContextRegPathCommand;
    PutKey(CommandKey);
    if (Entry.Command) PutString(CommandKey, u"", *Entry.Command);
  }
}

}  // namespace quorvane::test
