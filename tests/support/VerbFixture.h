#pragma once
// A realistic set of verbs for all files, as Windows and other programs leave them in the
// user's classes (HKEY_CURRENT_USER\Software\Classes\*), for the tests of a load that reads
// every verb and of a save that must leave them as they are.

#include "platform/text/Text.h"

namespace quorvane::test {

// Below HKEY_CURRENT_USER: the key the fixture fills.
inline constexpr char16_t kAllFilesUserKey[] = u"Software\\Classes\\*";
// Below the classes root: the shared submenu QvTools names.
inline constexpr char16_t kSharedMenuKey[] = u"*\\ContextMenus\\MyMenu";

// The verbs below kAllFilesUserKey\shell the fixture and its tests write, and so own.
inline constexpr const char16_t* kFixtureVerbs[] = {u"QvArchive", u"QvEdit",  u"QvOpenHere",
                                                    u"QvPreview", u"QvShare", u"QvTools",
                                                    u"QvStore",   u"QvNew",   u"QvTyped"};

// On Windows the all-files key is every program's: the fixture removes exactly what it owns,
// in the user's and the machine's classes, before it plants (what a run that broke off left)
// and when it ends. That is kFixtureVerbs below *\shell and kSharedMenuKey; the ContextMenus
// key above that only when the fixture made it and it is empty again; never * or its shell.
class TAllFilesVerbs {
 public:
  TAllFilesVerbs() = default;
  TAllFilesVerbs(const TAllFilesVerbs&) = delete;
  TAllFilesVerbs& operator=(const TAllFilesVerbs&) = delete;
  ~TAllFilesVerbs();

  // Six verbs below kAllFilesUserKey\shell, in this order when enumerated:
  //   QvArchive  a submenu by its ExtendedSubCommandsKey subkey, MUIVerb "Archive", no default
  //              value; sub-verbs pack ("Pack here") and unpack (MUIVerb "Unpack"), commands
  //   QvEdit     a command: default "edit", MUIVerb "Edit as text", icon AIcon; LegacyDisable,
  //              HasLUAShield and SeparatorBefore (empty texts), ProgrammaticAccessOnly (a
  //              DWORD)
  //   QvOpenHere a command: "Open here", AppliesTo, MultiSelectModel "Single", CommandFlags 0x40
  //   QvPreview  a command whose icon AMissingIcon names no file; Extended, Position "Bottom"
  //   QvShare    a COM verb: default "Share", command\DelegateExecute, NeverDefault, no command
  //              line
  //   QvTools    a submenu by its ExtendedSubCommandsKey value kSharedMenuKey, default "Tools",
  //              an indirect MUIVerb; that key's verbs: hash ("Hash", a command) and sign (a COM
  //              verb), in the user's classes too
  void Plant(const WideString& AIcon, const WideString& AMissingIcon);

 private:
  void Remove() noexcept;

  // Per part, the user's then the machine's: whether ContextMenus was missing before planting.
  bool FMadeContextMenus[2] = {false, false};
};

inline constexpr char16_t kIndirectMuiVerb[] = u"@%SystemRoot%\\system32\\shell32.dll,-8506";
inline constexpr char16_t kAppliesTo[] = u"System.ItemName:\"readme.txt\"";
inline constexpr char16_t kShareClsid[] = u"{4ED3A719-CEA8-4BD9-910D-E252F997AFC2}";

}  // namespace quorvane::test
