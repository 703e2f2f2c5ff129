// The .reg export and the backup file, apart from the component (see RegExport.h).
#include "component/RegExport.h"

#include <ctime>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/registry/Registry.h"

namespace {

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
  // With the right to list both, never a weaker one: a key that could be read but not listed
  // would make a backup that silently lacks its subkeys.
  if (!Reg.OpenKey(Key, false)) RaiseKeyError(u"Cannot read the key", Section.Path);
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
  // A listing that failed reads as empty: the key's own count tells.
  if (Names.empty() && Reg.HasSubKeys()) RaiseKeyError(u"Cannot list the subkeys of", Section.Path);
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

std::string ExportRegKeys(const TRegExportPlace& APlace) {
  std::vector<TRegFileKey> Keys;
  {
    TRegistry Reg(KEY_READ);
    Reg.SetRootKey(APlace.RootKey);
    // A key that does not exist is left out: there is nothing of it to restore. One that
    // refuses to be read is no missing key: the export ends, as below it.
    for (const WideString& Key : APlace.Keys) {
      if (Reg.KeyExists(Key)) {
        ExportKey(Reg, APlace.RootName, Key, Keys);
      } else if (Reg.KeyRefused(Key)) {
        RaiseKeyError(u"Cannot read the key", APlace.RootName + u"\\" + Key);
      }
    }
  }
  return FormatRegFile(Keys);
}

void ReplaceRegFile(const WideString& AFileName, const std::string& ABytes) {
  // The old file stays as it was until the new one is complete.
  TStagedFile File(AFileName, ABytes, false);
  if (!File.Written() || !File.Replace(AFileName)) {
    throw ERegFileError(u"Cannot write the file \"" + AFileName + u"\"");
  }
}

WideString WriteRegBackupFile(const WideString& AFolder, const WideString& AStem,
                              const std::string& ABytes) {
  const WideString Base = JoinPath(AFolder, AStem + u"-" + LocalTimeStamp());
  // Written once under a temporary name, then given the first free name: never over another
  // file, and never seen half written. A backup of the same second gets the next counter.
  TStagedFile Staged(Base + u".reg", ABytes, true);
  if (!Staged.Written()) throw ERegFileError(u"Cannot write the backup file \"" + Base + u".reg\"");
  constexpr long kMaxCounter = 1000;
  for (long Counter = 1;; ++Counter) {
    WideString File = Base;
    if (Counter > 1) File += u'-' + DecimalText(Counter);
    File += u".reg";
    const TFileWriteResult Result = Staged.PlaceNew(File);
    if (Result == TFileWriteResult::Written) return File;
    if (Result == TFileWriteResult::Failed || Counter == kMaxCounter) {
      throw ERegFileError(u"Cannot write the backup file \"" + File + u"\"");
    }
  }
}
