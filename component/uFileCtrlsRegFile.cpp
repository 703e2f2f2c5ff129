// TContextMenu's .reg export and import, and the backup a save makes: the extension's own keys
// only, in the place (scope and target) the component works in.
#include <ctime>
#include <string>
#include <vector>

#include "component/RegFile.h"
#include "component/uFileCtrls.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/Files.h"
#include "platform/Registry.h"

namespace {

// Key is Base or lies below it, compared as the registry compares names.
bool Inside(std::u16string_view Key, std::u16string_view Base) {
  const WideString K = WideFoldCase(Key);
  const WideString B = WideFoldCase(Base);
  return K == B || (K.size() > B.size() && K.compare(0, B.size(), B) == 0 && K[B.size()] == u'\\');
}

WideString RootKeyName(TRootKey Root) {
  switch (Root) {
    case HKEY_CLASSES_ROOT:
      return u"HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
      return u"HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
      return u"HKEY_LOCAL_MACHINE";
    default:
      return u"HKEY_USERS";
  }
}

// The keys an export writes, below the root: the extension key, and the verbs' shell key when
// the verbs live in another key (a ProgID, SystemFileAssociations). An import may write
// nowhere else.
std::vector<WideString> OwnKeys(const TContextMenuPlace& Where) {
  std::vector<WideString> Keys{Where.ExtKey};
  const WideString Shell = Where.VerbsKey + ContextRegPathShell;
  if (!Inside(Shell, Where.ExtKey)) Keys.push_back(Shell);
  return Keys;
}

[[noreturn]] void RaiseKeyError(const char16_t* What, const WideString& Path) {
  throw ERegistryException(WideString(What) + u" \"" + Path + u"\"");
}

// A name with a line break would end its line early: the file could not be read back.
void CheckWritableName(const WideString& Path, const WideString& Name) {
  if (Name.find_first_of(u"\r\n") == WideString::npos) return;
  throw ERegFileError(u"A .reg file cannot hold the name \"" + Name + u"\" in \"" + Path +
                      u"\": it has a line break");
}

// The key and its subtree, in the registry's enumeration order, keys before their subkeys. A
// backup must be whole: a key or value that cannot be read or written to the file ends the
// export.
void ExportKey(TRegistry& Reg, const WideString& RootName, const WideString& Key,
               std::vector<TRegFileKey>& Out) {
  TRegFileKey Section;
  Section.Path = RootName + u"\\" + Key;
  CheckWritableName(Section.Path, Key);
  if (!Reg.OpenKeyReadOnly(Key)) RaiseKeyError(u"Cannot read the key", Section.Path);
  TStringList Names;
  Reg.GetValueNames(Names);
  for (const WideString& Name : Names) {
    CheckWritableName(Section.Path, Name);
    TRegFileValue Value;
    Value.Name = Name;
    if (!Reg.ReadRawData(Name, Value.Type, Value.Data)) {
      throw ERegistryException(FormatRegMessage(SRegGetDataFailed, Name));
    }
    Section.Values.push_back(std::move(Value));
  }
  Reg.GetKeyNames(Names);
  Reg.CloseKey();
  Out.push_back(std::move(Section));
  for (const WideString& Sub : Names) ExportKey(Reg, RootName, Key + u"\\" + Sub, Out);
}

WideString DecimalText(long Value) {
  const std::string Digits = std::to_string(Value);
  return WideString(Digits.begin(), Digits.end());
}

WideString LocalTimeStamp() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
#ifdef _WIN32
  localtime_s(&Local, &Now);
#else
  localtime_r(&Now, &Local);
#endif
  char Stamp[32];
  const std::size_t Length = std::strftime(Stamp, sizeof Stamp, "%Y%m%d-%H%M%S", &Local);
  return WideString(Stamp, Stamp + Length);
}

WideString JoinPath(const WideString& Folder, const WideString& Name) {
  if (!Folder.empty() && (Folder.back() == u'/' || Folder.back() == u'\\')) return Folder + Name;
#ifdef _WIN32
  return Folder + u"\\" + Name;
#else
  return Folder + u"/" + Name;
#endif
}

}  // namespace

std::string TContextMenu::ExportToBytes() {
  const TContextMenuPlace Where = Place();
  const WideString RootName = RootKeyName(Where.RootKey);
  std::vector<TRegFileKey> Keys;
  {
    TRegistry Reg(KEY_READ);
    Reg.SetRootKey(Where.RootKey);
    // A key that does not exist is left out: there is nothing of it to restore.
    for (const WideString& Key : OwnKeys(Where)) {
      if (Reg.KeyExists(Key)) ExportKey(Reg, RootName, Key, Keys);
    }
  }
  return FormatRegFile(Keys);
}

void TContextMenu::ExportToFile(const WideString& AFileName) {
  const std::string Bytes = ExportToBytes();
  if (WriteWholeFile(AFileName, Bytes, false) != TFileWriteResult::Written) {
    throw ERegFileError(u"Cannot write the file \"" + AFileName + u"\"");
  }
}

void TContextMenu::ImportFromBytes(std::string_view ABytes) {
  const std::vector<TRegFileKey> Keys = ParseRegFile(ABytes);
  const TContextMenuPlace Where = Place();
  const WideString RootName = RootKeyName(Where.RootKey);
  const std::vector<WideString> Own = OwnKeys(Where);

  // Every key is checked before the first write: a file is applied whole or not at all.
  std::vector<WideString> Paths;
  Paths.reserve(Keys.size());
  for (const TRegFileKey& Key : Keys) {
    // The parser took only paths of a root key and at least one key below it.
    const std::size_t Slash = Key.Path.find(u'\\');
    const std::u16string_view Root = std::u16string_view(Key.Path).substr(0, Slash);
    WideString Path = Key.Path.substr(Slash + 1);
    bool Allowed = WideFoldCase(Root) == WideFoldCase(RootName);
    if (Allowed) {
      Allowed = false;
      for (const WideString& Base : Own) Allowed = Allowed || Inside(Path, Base);
    }
    if (!Allowed) {
      throw EInvalidRegFile(RegFileLineMessage(
          Key.Line, u"the key \"" + Key.Path + u"\" is not one of the keys of \"" + RootName +
                        u"\\" + Where.ExtKey + u"\""));
    }
    Paths.push_back(std::move(Path));
  }

  // Reads too: whether a value or key to delete is there at all.
  TRegistry Reg(KEY_READ | KEY_WRITE);
  Reg.SetRootKey(Where.RootKey);
  for (std::size_t I = 0; I < Keys.size(); ++I) {
    const TRegFileKey& Key = Keys[I];
    Reg.CloseKey();
    if (Key.Delete) {
      if (Reg.KeyExists(Paths[I]) && !Reg.DeleteKey(Paths[I])) {
        RaiseKeyError(u"Cannot delete the key", Key.Path);
      }
      continue;
    }
    if (!Reg.OpenKey(Paths[I], true)) RaiseKeyError(u"Cannot create the key", Key.Path);
    for (const TRegFileValue& Value : Key.Values) {
      if (!Value.Delete) {
        Reg.WriteRawData(Value.Name, Value.Type, Value.Data.data(), Value.Data.size());
      } else if (Reg.ValueExists(Value.Name) && !Reg.DeleteValue(Value.Name)) {
        throw ERegistryException(FormatRegMessage(SRegSetDataFailed, Value.Name));
      }
    }
  }
  Reg.CloseKey();
}

void TContextMenu::ImportFromFile(const WideString& AFileName) {
  std::string Bytes;
  if (!ReadWholeFile(AFileName, Bytes)) {
    throw ERegFileError(u"Cannot read the file \"" + AFileName + u"\"");
  }
  ImportFromBytes(Bytes);
}

WideString WriteRegFileBackup(TContextMenu& AMenu) {
  const std::string Bytes = AMenu.ExportToBytes();
  const WideString Stem =
      AMenu.Ext().Bytes() == "*" ? WideString(u"all-files") : AMenu.Ext().ToWide();
  const WideString Base = JoinPath(AMenu.BackupFolder(), Stem + u"-" + LocalTimeStamp());
  // Never over another file: a backup of the same second gets the next free counter.
  constexpr long kMaxCounter = 1000;
  for (long Counter = 1;; ++Counter) {
    WideString File = Base;
    if (Counter > 1) File += u'-' + DecimalText(Counter);
    File += u".reg";
    const TFileWriteResult Result = WriteWholeFile(File, Bytes, true);
    if (Result == TFileWriteResult::Written) return File;
    if (Result == TFileWriteResult::Failed || Counter == kMaxCounter) {
      throw ERegFileError(u"Cannot write the backup file \"" + File + u"\"");
    }
  }
}
