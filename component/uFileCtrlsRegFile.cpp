// TContextMenu's .reg export and the backup a save makes: the extension's own keys only, in the
// place (scope and target) the component works in, handed to the export below it (RegExport.h).
#include <string>
#include <vector>

#include "component/RegChanges.h"
#include "component/RegExport.h"
#include "component/uFileCtrls.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/registry/RegistryNames.h"

WideString RegFileBackupStem(const TContextMenu& AMenu) {
  switch (AMenu.ShellObject()) {
    case TContextMenuShellObject::None:
      break;
    case TContextMenuShellObject::Directory:
      return u"directory";
    case TContextMenuShellObject::DirectoryBackground:
      return u"directory-background";
    case TContextMenuShellObject::Drive:
      return u"drive";
    case TContextMenuShellObject::Folder:
      return u"folder";
    case TContextMenuShellObject::AllFilesystemObjects:
      return u"all-filesystem-objects";
    case TContextMenuShellObject::DesktopBackground:
      return u"desktop-background";
  }
  return AMenu.Ext().Bytes() == "*" ? WideString(u"all-files") : AMenu.Ext().ToWide();
}

bool InsideKey(std::u16string_view AKey, std::u16string_view ABase) {
  const WideString K = WideFoldCase(AKey);
  const WideString B = WideFoldCase(ABase);
  return K == B || (K.size() > B.size() && K.compare(0, B.size(), B) == 0 && K[B.size()] == u'\\');
}

std::vector<WideString> RegFileOwnKeys(const TContextMenuPlace& AWhere) {
  const WideString Shell = AWhere.VerbsKey + ContextRegPathShell;
  // A place's key holds more than its verbs (Directory holds Directory\Background's): only its
  // shell key is the component's.
  if (AWhere.ShellObject != TContextMenuShellObject::None) return {Shell};
  std::vector<WideString> Keys{AWhere.ExtKey};
  if (!InsideKey(Shell, AWhere.ExtKey)) Keys.push_back(Shell);
  return Keys;
}

namespace {

TRegExportPlace ExportPlaceOf(TContextMenu& AMenu) {
  const TContextMenuPlace Where = AMenu.Place();
  return {Where.RootKey, WideString(RootKeyName(Where.RootKey)), RegFileOwnKeys(Where)};
}

}  // namespace

std::string TContextMenu::ExportToBytes() { return ExportRegKeys(ExportPlaceOf(*this)); }

void TContextMenu::ExportToFile(const WideString& AFileName) {
  ReplaceRegFile(AFileName, ExportToBytes());
}

WideString WriteRegFileBackup(TContextMenu& AMenu) {
  const std::string Bytes = AMenu.ExportToBytes();
  return WriteRegBackupFile(AMenu.BackupFolder(), RegFileBackupStem(AMenu), Bytes);
}
