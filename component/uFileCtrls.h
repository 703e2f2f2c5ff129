#pragma once
// TContextMenu: the Explorer context-menu entries (shell verbs) of one file extension, checked
// when set, read from and written to the registry under HKEY_CLASSES_ROOT.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/RegChange.h"
#include "component/RegFile.h"
#include "component/uBase.h"
#include "platform/classes/Classes.h"
#include "platform/classes/SysUtils.h"
#include "platform/text/Text.h"

class TRegistry;

class EInvalidItemName : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidExt : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidAlias : public Exception {
 public:
  using Exception::Exception;
};

// A Scope or Target that cannot be used for the current Ext; raised before anything is read or
// written.
class EInvalidTarget : public Exception {
 public:
  using Exception::Exception;
};

class TContextMenu;

using TContextCreateItemEvent = std::function<void(TObject* Sender)>;
using TContextCreateEntryEvent = std::function<void(TObject* Sender)>;

inline constexpr char16_t ContextMenuComponent_Name[] = u"ContextMenu";
inline constexpr float ContextMenuComponent_Version = 1.0f;
inline constexpr char16_t ContextMenuComponent_Copyright[] = u"Copyright (c) 2026 Quorvane";
inline constexpr char16_t ContextMenuComponent_Author[] = u"Quorvane ContextMenu developers";

// Subkey paths below the extension key and the entry key, with their leading backslash.
inline constexpr char16_t ContextRegPathShell[] = u"\\shell";
inline constexpr char16_t ContextRegPathCommand[] = u"\\command";
// The values of an entry key that hold its options.
inline constexpr char16_t ContextRegValueExtended[] = u"Extended";
inline constexpr char16_t ContextRegValueLegacyDisable[] = u"LegacyDisable";
inline constexpr char16_t ContextRegValuePosition[] = u"Position";

// The key under HKEY_CLASSES_ROOT of an extension: "*" stays "*", "pas" becomes ".pas".
[[nodiscard]] WideString ExtStrToRegKey(const WideString& ExtStr);

// The file that an icon location names, for a dialog whose preset must be a file name: a
// location may be "C:\x\y.ico",3 or %SystemRoot%\System32\shell32.dll,-3. The value itself
// when it names an existing file, since a file name may hold a comma; else the value without a
// trailing "," and index (an optional minus and decimal digits), and without the double quotes
// around what is left. Variables stay unexpanded.
[[nodiscard]] WideString IconLocationFile(const WideString& ALocation);

// Which registry the component reads and writes: the classes root as Windows merges it (the
// user's classes over the machine's), or one of its two parts alone. The layout below each is
// the same.
enum class TContextMenuScope : std::uint8_t {
  Classes,  // HKEY_CLASSES_ROOT
  User,     // HKEY_CURRENT_USER\Software\Classes: needs no administrator rights
  Machine,  // HKEY_LOCAL_MACHINE\Software\Classes
};

// The root key of a scope, and the path of the classes below it, with its trailing backslash;
// empty for the classes root.
struct TContextMenuScopeRoot {
  TContextMenuScope Scope;
  std::uint32_t RootKey;
  std::u16string_view ClassesPrefix;
};
[[nodiscard]] TContextMenuScopeRoot ContextMenuScopeRoot(TContextMenuScope AScope) noexcept;
// The scope whose root key that is; nothing for another root.
[[nodiscard]] std::optional<TContextMenuScope> ContextMenuScopeOfRoot(
    std::uint32_t ARootKey) noexcept;

// Whose shell key holds the verbs that load and save work on.
enum class TContextMenuTarget : std::uint8_t {
  Extension,  // the extension key itself
  Explorer,   // the key Explorer reads the verbs from (see TContextMenu::ExplorerKey)
  System,     // SystemFileAssociations\.<ext>: kept when the default program changes
};

// Where a loaded entry lives: in the user's classes, the machine's, or both. Found through
// their explicit paths, whatever the Scope: under Wine, whose classes root is the machine's
// alone, an entry of the classes root is the machine's.
enum class TContextMenuOrigin : std::uint8_t { None, User, Machine, Both };

// The verb's place in the menu (its value "Position").
enum class TContextMenuPosition : std::uint8_t { None, Top, Bottom };
// The place a Position value's text gives, as Explorer reads it: "Top" or "Bottom" in any
// letter case; None for any other text.
[[nodiscard]] TContextMenuPosition ContextMenuPositionOf(std::u16string_view AText);
// The text a save writes for Top or Bottom.
[[nodiscard]] const char16_t* ContextMenuPositionText(TContextMenuPosition APosition);

// One of the shell's own places, whose verbs live in a key of their own rather than in a file
// type's.
enum class TContextMenuShellObject : std::uint8_t {
  None,                  // the extension (Ext)
  Directory,             // a folder of the file system: Directory
  DirectoryBackground,   // a folder window's background: Directory\Background (%V the folder)
  Drive,                 // a drive's root: Drive
  Folder,                // every folder of the shell, virtual ones too: Folder
  AllFilesystemObjects,  // every file and folder: AllFilesystemObjects
  DesktopBackground,     // the desktop's background: DesktopBackground
};

// The shell object's key below the classes root ("Directory\Background"); empty for None.
[[nodiscard]] WideString ShellObjectKey(TContextMenuShellObject AShellObject);

// Why Explorer reads the verbs of a key.
enum class TExplorerKeyReason : std::uint8_t {
  UserChoice,  // the ProgID the user chose for the extension, registered
  ProgId,      // the ProgID the extension key names, registered
  // No registered ProgID: the extension key itself ("*" for all files), or a shell object's
  // own key.
  Extension,
};

// The key Explorer reads an extension's verbs from, below HKEY_CLASSES_ROOT.
struct TExplorerKey {
  WideString Key;
  TExplorerKeyReason Reason = TExplorerKeyReason::Extension;
  // What was found on the way, registered or not; empty when absent.
  WideString UserChoice;
  WideString ProgId;
};

// A key in one hive: where load and save find the extension and its verbs.
struct TContextMenuPlace {
  std::uint32_t RootKey = 0;
  // Below RootKey, without a leading backslash. For a shell object its own key, as VerbsKey.
  WideString ExtKey;
  // The key whose shell subkey holds the verbs.
  WideString VerbsKey;
  // The shell object the keys belong to; None for an extension.
  TContextMenuShellObject ShellObject = TContextMenuShellObject::None;
};

// Which verbs a load reads.
enum class TContextMenuLoadMode : std::uint8_t {
  Described,  // the verbs with a command key; a missing icon file ends the load
  AllVerbs,   // every verb as Explorer shows it; a save then writes only what a host changed
};

// What a verb does when chosen, as an AllVerbs load reads it.
enum class TContextMenuVerbKind : std::uint8_t {
  Command,  // runs its command line
  Submenu,  // opens its sub-verbs (SubCommands, ExtendedSubCommandsKey)
  Handler,  // a COM object (command\DelegateExecute, ExplorerCommandHandler)
};

// A verb as an AllVerbs load found it, read only: also each sub-verb of a submenu.
class TContextMenuVerb {
 public:
  [[nodiscard]] const WideString& Name() const noexcept { return FName; }
  [[nodiscard]] TContextMenuVerbKind Kind() const noexcept { return FKind; }
  // What Explorer shows: MUIVerb (an indirect one resolved on Windows), else the default
  // value, else the name.
  [[nodiscard]] const WideString& ShownCaption() const noexcept { return FShownCaption; }
  // The default value, converted as a loaded Caption is, and exactly as stored.
  [[nodiscard]] const ShortString& Caption() const noexcept { return FCaption; }
  [[nodiscard]] const WideString& WideCaption() const noexcept { return FWideCaption; }
  [[nodiscard]] const AnsiString& Command() const noexcept { return FCommand; }
  [[nodiscard]] const WideString& WideCommand() const noexcept { return FWideCommand; }
  // The command key has a default value that reads as text (it may be empty).
  [[nodiscard]] bool HasCommand() const noexcept { return FHasCommand; }
  // The command, or the icon, is stored as REG_EXPAND_SZ: Explorer expands its %NAME%s first.
  [[nodiscard]] bool CommandExpands() const noexcept { return FCommandExpands; }
  [[nodiscard]] bool IconExpands() const noexcept { return FIconExpands; }
  // As stored, not checked.
  [[nodiscard]] const WideString& Icon() const noexcept { return FIcon; }
  // Whether the icon's file exists, found as TContextMenuItem::SetIcon finds it; true for the
  // empty icon.
  [[nodiscard]] bool IconFound() const noexcept { return FIconFound; }

  // The verb's conditions. The texts when they read as text; the flags by their presence,
  // whatever their type; CommandFlags when it is a REG_DWORD.
  [[nodiscard]] const std::optional<WideString>& AppliesTo() const noexcept { return FAppliesTo; }
  [[nodiscard]] const std::optional<WideString>& MultiSelectModel() const noexcept {
    return FMultiSelectModel;
  }
  [[nodiscard]] bool HasLUAShield() const noexcept { return FHasLUAShield; }
  [[nodiscard]] bool NeverDefault() const noexcept { return FNeverDefault; }
  // Also from CommandFlags' ECF_SEPARATORBEFORE (0x20) and ECF_SEPARATORAFTER (0x40).
  [[nodiscard]] bool SeparatorBefore() const noexcept { return FSeparatorBefore; }
  [[nodiscard]] bool SeparatorAfter() const noexcept { return FSeparatorAfter; }
  [[nodiscard]] bool ProgrammaticAccessOnly() const noexcept { return FProgrammaticAccessOnly; }
  [[nodiscard]] const std::optional<std::uint32_t>& CommandFlags() const noexcept {
    return FCommandFlags;
  }
  // The value SubCommands as stored (verbs of the system's command store, not resolved).
  [[nodiscard]] const std::optional<WideString>& SubCommands() const noexcept {
    return FSubCommands;
  }

 private:
  friend class TContextMenu;
  friend class TContextMenuItem;
  friend struct TContextMenuVerbReader;

  WideString FName;
  TContextMenuVerbKind FKind = TContextMenuVerbKind::Command;
  WideString FShownCaption;
  ShortString FCaption;
  WideString FWideCaption;
  AnsiString FCommand;
  WideString FWideCommand;
  bool FHasCommand = false;
  bool FCommandExpands = false;
  WideString FIcon;
  bool FIconExpands = false;
  bool FIconFound = true;
  std::optional<WideString> FAppliesTo;
  std::optional<WideString> FMultiSelectModel;
  bool FHasLUAShield = false;
  bool FNeverDefault = false;
  bool FSeparatorBefore = false;
  bool FSeparatorAfter = false;
  bool FProgrammaticAccessOnly = false;
  std::optional<std::uint32_t> FCommandFlags;
  std::optional<WideString> FSubCommands;
};

// One entry: the key name under the shell key, the caption Explorer shows, the command it
// runs and the icon path.
class TContextMenuItem : public TCollectionItem {
 public:
  // Joins the collection and takes the default name "TContextMenuItem" + ID.
  explicit TContextMenuItem(TCollection* Collection);
  ~TContextMenuItem() override;

  [[nodiscard]] WideString ClassName() const override { return u"TContextMenuItem"; }

  [[nodiscard]] const WideString& Name() const noexcept { return FName; }
  // Raises EInvalidItemName for the empty name or one with a backslash.
  void SetName(const WideString& Value);
  // The caption in the narrow code page, cut after 255 bytes. Setting it sets WideCaption to
  // its text; a save writes what was set.
  [[nodiscard]] const ShortString& Caption() const noexcept { return FCaption; }
  void SetCaption(const ShortString& Value);
  [[nodiscard]] const AnsiString& Command() const noexcept { return FCommand; }
  void SetCommand(const AnsiString& Value);
  // The caption and the command as wide text: a load fills them exactly as stored, and a save
  // writes them exactly when the host set them here. Setting one sets Caption or Command to
  // its narrow conversion.
  [[nodiscard]] const WideString& WideCaption() const noexcept { return FWideCaption; }
  void SetWideCaption(const WideString& Value);
  [[nodiscard]] const WideString& WideCommand() const noexcept { return FWideCommand; }
  void SetWideCommand(const WideString& Value);
  [[nodiscard]] const WideString& Icon() const noexcept { return FIcon; }
  // Accepts an existing file, also in the registry's form "file",index (quotes and index
  // optional), or the empty text; raises EFileNotFoundException otherwise. Kept as written.
  void SetIcon(const WideString& Value);

  // Shown only with Shift (the value "Extended", whatever its type).
  [[nodiscard]] bool Extended() const noexcept { return FExtended; }
  void SetExtended(bool Value) noexcept;
  // Never shown (the value "LegacyDisable", whatever its type).
  [[nodiscard]] bool Disabled() const noexcept { return FDisabled; }
  void SetDisabled(bool Value) noexcept;
  // "Top" or "Bottom" without regard to case; any other stored text reads as None.
  [[nodiscard]] TContextMenuPosition Position() const noexcept { return FPosition; }
  void SetPosition(TContextMenuPosition Value) noexcept;
  // A save writes an option (Extended, Disabled, Position) only when a host set it on this
  // entry: an entry made anew with a loaded one's name leaves the stored options alone.

  // Where the load found the entry; None for an entry not loaded.
  [[nodiscard]] TContextMenuOrigin Origin() const noexcept { return FOrigin; }

  // What an AllVerbs load read of the verb (see TContextMenuVerb). Other entries are commands
  // with no conditions and an empty ShownCaption; IconFound is true for an icon SetIcon took.
  [[nodiscard]] TContextMenuVerbKind Kind() const noexcept { return Read().Kind(); }
  [[nodiscard]] const WideString& ShownCaption() const noexcept { return Read().ShownCaption(); }
  [[nodiscard]] bool IconFound() const noexcept { return Read().IconFound(); }
  [[nodiscard]] bool HasCommand() const noexcept { return Read().HasCommand(); }
  [[nodiscard]] bool CommandExpands() const noexcept { return Read().CommandExpands(); }
  [[nodiscard]] bool IconExpands() const noexcept { return Read().IconExpands(); }
  [[nodiscard]] const std::optional<WideString>& AppliesTo() const noexcept {
    return Read().AppliesTo();
  }
  [[nodiscard]] const std::optional<WideString>& MultiSelectModel() const noexcept {
    return Read().MultiSelectModel();
  }
  [[nodiscard]] bool HasLUAShield() const noexcept { return Read().HasLUAShield(); }
  [[nodiscard]] bool NeverDefault() const noexcept { return Read().NeverDefault(); }
  [[nodiscard]] bool SeparatorBefore() const noexcept { return Read().SeparatorBefore(); }
  [[nodiscard]] bool SeparatorAfter() const noexcept { return Read().SeparatorAfter(); }
  [[nodiscard]] bool ProgrammaticAccessOnly() const noexcept {
    return Read().ProgrammaticAccessOnly();
  }
  [[nodiscard]] const std::optional<std::uint32_t>& CommandFlags() const noexcept {
    return Read().CommandFlags();
  }
  [[nodiscard]] const std::optional<WideString>& SubCommands() const noexcept {
    return Read().SubCommands();
  }
  // A submenu's verbs, one level: from its ExtendedSubCommandsKey subkey's shell key, or from
  // the key its ExtendedSubCommandsKey value names. Empty for other verbs.
  [[nodiscard]] const std::vector<TContextMenuVerb>& SubVerbs() const noexcept { return FSubVerbs; }

 private:
  friend class TContextMenu;

  // The fields a host assigned since the entry was made or loaded.
  enum TField : std::uint8_t {
    fCaption = 1,
    fCommand = 2,
    fIcon = 4,
    fExtended = 8,
    fDisabled = 16,
    fPosition = 32,
    fWideCaption = 64,
    fWideCommand = 128,
  };
  [[nodiscard]] bool Assigned(TField Field) const noexcept { return (FAssigned & Field) != 0; }
  // What an AllVerbs load read, or a plain command's for any other entry.
  [[nodiscard]] const TContextMenuVerb& Read() const noexcept;

  WideString FName;
  ShortString FCaption;
  AnsiString FCommand;
  WideString FIcon;
  bool FExtended = false;
  bool FDisabled = false;
  TContextMenuPosition FPosition = TContextMenuPosition::None;
  TContextMenuOrigin FOrigin = TContextMenuOrigin::None;
  WideString FWideCaption;
  WideString FWideCommand;
  std::uint8_t FAssigned = 0;
  // Made by an AllVerbs load, under the name it still has: a save writes only what the host
  // assigned since.
  bool FLoadedVerb = false;
  // Only an AllVerbs load's entry has one: most entries need none of its fields.
  std::unique_ptr<TContextMenuVerb> FRead;
  std::vector<TContextMenuVerb> FSubVerbs;
};

class TContextMenuItems : public TTypedCollection<TContextMenuItem> {
 public:
  [[nodiscard]] WideString ClassName() const override { return u"TContextMenuItems"; }
};

class TContextMenu : public TComponent {
 public:
  // Ext "*", no alias, AutoLoad off, no entries, no events.
  explicit TContextMenu(TComponent* AOwner);
  ~TContextMenu() override;

  [[nodiscard]] WideString ClassName() const override { return u"TContextMenu"; }

  [[nodiscard]] const TComponentAbout& About() const noexcept { return *FAbout; }
  // The component owns exactly one collection for its whole life; it cannot be replaced.
  [[nodiscard]] TContextMenuItems& Items() noexcept { return *FItems; }
  [[nodiscard]] const TContextMenuItems& Items() const noexcept { return *FItems; }
  [[nodiscard]] const ShortString& Ext() const noexcept { return FExt; }
  // Raises EInvalidExt for anything but letters and digits, or "*"; empty means "*". Reloads
  // when AutoLoad is on and the value changed.
  void SetExt(const ShortString& Value);
  [[nodiscard]] bool AutoLoad() const noexcept { return FAutoLoad; }
  // Turning it on reloads, also when it was on already.
  void SetAutoLoad(bool Value);
  [[nodiscard]] const ShortString& Alias() const noexcept { return FAlias; }
  // Raises EInvalidAlias for anything but letters and digits; the empty alias is accepted.
  void SetAlias(const ShortString& Value);

  [[nodiscard]] const TContextCreateItemEvent& OnCreateItem() const noexcept {
    return FCreateItemEvent;
  }
  void SetOnCreateItem(TContextCreateItemEvent Value) { FCreateItemEvent = std::move(Value); }
  [[nodiscard]] const TContextCreateEntryEvent& OnCreateEntry() const noexcept {
    return FCreateEntryEvent;
  }
  void SetOnCreateEntry(TContextCreateEntryEvent Value) { FCreateEntryEvent = std::move(Value); }

  // Where load and save work (default: the classes root, as Windows merges it).
  [[nodiscard]] TContextMenuScope Scope() const noexcept { return FScope; }
  void SetScope(TContextMenuScope Value) noexcept { FScope = Value; }
  // Whose shell key holds the verbs (default: the extension key). The alias stays the
  // extension key's default value whatever the target.
  [[nodiscard]] TContextMenuTarget Target() const noexcept { return FTarget; }
  void SetTarget(TContextMenuTarget Value) noexcept { FTarget = Value; }
  // The first name of VerbOrder: the verb Explorer runs on a double click. Setting it makes the
  // order that one name when the order holds at most one (the empty name: no order); in a
  // longer order it moves the verb first (or puts it first), the others keeping their order.
  // Raises EInvalidItemName for a name with a comma or a space, which the list cannot hold.
  [[nodiscard]] const WideString& DefaultVerb() const noexcept { return FDefaultVerb; }
  void SetDefaultVerb(const WideString& Value);
  // The shell key's default value as the list of verb names Explorer orders the key's verbs by
  // (separated by commas or spaces), as stored and in order; the first is the default verb. A
  // save writes it only when it differs from what the load read, joined with commas, or with
  // spaces when the value read used spaces alone. Raises EInvalidItemName for an empty name or
  // one with a comma or a space.
  [[nodiscard]] const std::vector<WideString>& VerbOrder() const noexcept { return FVerbOrder; }
  void SetVerbOrder(const std::vector<WideString>& Value);
  // The indexes in Items() in the order Explorer shows the verbs: those VerbOrder names first
  // (compared without regard to case, each entry once), then the others in their order in
  // Items() (a load's is the registry's enumeration order); then Position moves every Top
  // entry to the top and every Bottom one to the bottom, one after the other, so that of
  // several the last wins its end. Every entry, also those Explorer hides (Disabled...).
  [[nodiscard]] std::vector<int> ShownOrder() const;
  // One of the shell's own places in place of the extension (default None: the extension).
  // Its verbs live below its own key in the current Scope (for the User scope and the
  // background "HKEY_CURRENT_USER\Software\Classes\Directory\Background\shell"), which is
  // also the key Explorer reads; the System target raises EInvalidTarget. A place has no
  // alias: its key's default value is neither read into Alias nor written. Export, import and
  // backups cover its shell key. Reloads when AutoLoad is on and the value changed.
  [[nodiscard]] TContextMenuShellObject ShellObject() const noexcept { return FShellObject; }
  void SetShellObject(TContextMenuShellObject Value);
  // When not empty, every save first exports the extension into a new .reg file there; a save
  // whose backup cannot be written raises ERegFileError and writes nothing.
  [[nodiscard]] const WideString& BackupFolder() const noexcept { return FBackupFolder; }
  void SetBackupFolder(const WideString& Value) { FBackupFolder = Value; }
  // Which verbs LoadFromRegistry reads (default: Described, the verbs with a command key).
  [[nodiscard]] TContextMenuLoadMode LoadMode() const noexcept { return FLoadMode; }
  void SetLoadMode(TContextMenuLoadMode Value) noexcept { FLoadMode = Value; }

  // The key Explorer reads the verbs of Ext from, and why; read from the classes root as
  // Windows merges it. Never writes. For all files ("*") that is "*" itself, whose default
  // value names no ProgID; for a ShellObject its own key, reason Extension. A user's choice
  // may name "Applications\<program>", the key Windows records for a program picked with
  // "Open with".
  [[nodiscard]] TExplorerKey ExplorerKey();
  // Where load and save work for the current Ext, Scope and Target. Raises EInvalidTarget when
  // they cannot be used: the Explorer target with a ProgID name that has a backslash (but for
  // one program below "Applications"), the system target for all files ("*"), which has no key
  // there, the user's scope when HKEY_CURRENT_USER cannot be opened, the system target for a
  // ShellObject. Without a registered ProgID the Explorer target is the extension key, as
  // Explorer reads it.
  [[nodiscard]] TContextMenuPlace Place();

  // Replaces the entries, and the alias when the extension key has one, by the registry's. A
  // place that cannot be used (see Place) raises before the entries are cleared. In the
  // AllVerbs mode every subkey of the shell key is an entry, its icon kept unchecked, and the
  // next save writes only the fields (and the alias) a host assigned since, and the entries it
  // added.
  void LoadFromRegistry();
  // Writes the alias and every entry; never deletes a key, and deletes a value only when the
  // user turned its option off. A value the registry already holds in a form that reads as
  // the entry's is left as it is, and so is one that another program changed while the entry
  // still holds what this component last knew of it. "Reads as the entry" compares through
  // the narrow code page, so a stored text that the code page cannot hold is kept unless the
  // user changes it. A save that wrote or deleted anything tells the shell once at its end
  // (NotifyAssociationsChanged, platform/shell/Shell.h), also when it fails after a write. Off
  // Windows it then projects the extension's verbs into the desktop's menus
  // (component/DesktopProjection.h), after its writes are committed: a projection that fails
  // raises EDesktopProjection, with the save kept.
  void SaveToRegistry();

  // The extension's keys (in the current Scope and Target) with their whole subtrees, as a
  // .reg file of the system's registry editor: "Windows Registry Editor Version 5.00",
  // UTF-16LE with a byte-order mark, CRLF. That is Place().ExtKey's subtree, and when the
  // verbs live in another key (a ProgID, SystemFileAssociations) that key's shell subtree too;
  // a key that does not exist is left out. For a ShellObject its shell key's subtree alone.
  [[nodiscard]] std::string ExportToBytes();
  // Replaces the file; raises ERegFileError naming it when it cannot be written.
  void ExportToFile(const WideString& AFileName);
  // Reads such a file (or REGEDIT4, UTF-8) back into the registry, into the current Ext, Scope
  // and Target. The whole file is checked before the first write: a key that is not the
  // extension's (its key, its SystemFileAssociations key, the ProgID its key names in the
  // registry or in the file, what an export writes; for a ShellObject its shell key and what
  // lies below it), one the registry cannot hold, an unknown header or a malformed line raises
  // EInvalidRegFile naming its line, and a delete that would leave the machine's copy showing
  // through the classes root raises EMachineCopyRemains; nothing is written. Replace also removes what the file lacks below its keys and the
  // export's. On the store one transaction; on Windows a failure part way names the keys
  // written. Tells the shell once when it wrote.
  void ImportFromBytes(std::string_view ABytes, TRegImportMode AMode = TRegImportMode::Merge);
  void ImportFromFile(const WideString& AFileName,
                      TRegImportMode AMode = TRegImportMode::Merge);

  // Deletes the verb's key (below the verbs key's shell key, in the current Scope and Target)
  // with its whole subtree, after a backup when BackupFolder is set, and tells the shell once;
  // nothing else, the entries included. False, with nothing written and no backup, when there
  // is no such key. A name that is empty or has a backslash raises EInvalidItemName.
  bool RemoveVerb(const WideString& AName);
  // A dry run (default off): a save, a RemoveVerb, an import and CreateRegistryEntry called
  // outside a save check and read as always, then write nothing at all (no key, no backup, no
  // shell notice) and only record what they would change.
  [[nodiscard]] bool DryRun() const noexcept { return FDryRun; }
  void SetDryRun(bool Value) noexcept { FDryRun = Value; }
  // The changes of the last save, RemoveVerb, import or CreateRegistryEntry called outside a
  // save, in their order: made, or in a dry run those it would make. Also what a failed one
  // made before it failed.
  [[nodiscard]] const std::vector<TRegChange>& Changes() const noexcept { return FChanges; }

 protected:
  void CreateMenuItem(const WideString& AName, const ShortString& ACaption,
                      const AnsiString& ACommand, const WideString& AIcon);
  void CreateRegistryEntry(TRegistry& ARegistry, const WideString& AName,
                           const ShortString& ACaption, const AnsiString& ACommand,
                           const WideString& AIcon);

 private:
  struct TLoadedOptions;
  // CreateMenuItem, with the options and origin of a loaded entry set before the event; the
  // entry takes over AOptions' texts.
  void AddMenuItem(const WideString& AName, ShortString ACaption, AnsiString ACommand,
                   const WideString& AIcon, TLoadedOptions* AOptions);
  // An AllVerbs load's entry: every field as read, the icon unchecked.
  void AddLoadedVerb(TContextMenuVerb AVerb, std::vector<TContextMenuVerb> ASubVerbs,
                     const TLoadedOptions& AOptions);

  TComponentAbout* FAbout;
  TContextMenuItems* FItems;
  ShortString FExt;
  bool FAutoLoad;
  ShortString FAlias;
  TContextCreateItemEvent FCreateItemEvent;
  TContextCreateEntryEvent FCreateEntryEvent;
  TContextMenuScope FScope = TContextMenuScope::Classes;
  TContextMenuTarget FTarget = TContextMenuTarget::Extension;
  // The first of FVerbOrder, or empty.
  WideString FDefaultVerb;
  std::vector<WideString> FVerbOrder;
  // The order as a load read it used spaces alone: a changed one is joined so again.
  bool FOrderSpaces = false;
  TContextMenuShellObject FShellObject = TContextMenuShellObject::None;
  WideString FBackupFolder;
  TContextMenuLoadMode FLoadMode = TContextMenuLoadMode::Described;
  // A host set the alias since the last load.
  bool FAliasAssigned = false;

  // What the registry held of the extension's values as this component last saw them: read by
  // the last load, or written or found by a save since.
  struct TKnownValues;
  std::unique_ptr<TKnownValues> FKnown;
  // The read-only accessor of the save in progress: the save's own KEY_WRITE cannot read.
  TRegistry* FStoredReader = nullptr;
  // The place of the save in progress, fixed at its start.
  const TContextMenuPlace* FSavePlace = nullptr;
  // Values written or deleted by this component, for telling the shell after a save.
  std::size_t FWrites = 0;
  // The save in progress began with no shell key: an entry key it has not written is missing.
  bool FShellMissing = false;
  // The entry whose options the next CreateRegistryEntry of a save writes.
  const TContextMenuItem* FSavedOptions = nullptr;

  bool FDryRun = false;
  std::vector<TRegChange> FChanges;
};
