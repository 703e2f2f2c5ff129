#pragma once
// TContextMenu: the Explorer context-menu entries (shell verbs) of one file extension, checked
// when set, read from and written to the registry under HKEY_CLASSES_ROOT.

#include <functional>
#include <memory>

#include "component/uBase.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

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

// The key under HKEY_CLASSES_ROOT of an extension: "*" stays "*", "pas" becomes ".pas".
[[nodiscard]] WideString ExtStrToRegKey(const WideString& ExtStr);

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
  [[nodiscard]] const ShortString& Caption() const noexcept { return FCaption; }
  void SetCaption(const ShortString& Value) { FCaption = Value; }
  [[nodiscard]] const AnsiString& Command() const noexcept { return FCommand; }
  void SetCommand(const AnsiString& Value) { FCommand = Value; }
  [[nodiscard]] const WideString& Icon() const noexcept { return FIcon; }
  // Accepts an existing file, also in the registry's form "file",index (quotes and index
  // optional), or the empty text; raises EFileNotFoundException otherwise. Kept as written.
  void SetIcon(const WideString& Value);

 private:
  WideString FName;
  ShortString FCaption;
  AnsiString FCommand;
  WideString FIcon;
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

  // Replaces the entries, and the alias when the extension key has one, by the registry's.
  void LoadFromRegistry();
  // Writes the alias and every entry; never deletes a key or value. A value the registry
  // already holds in a form that reads as the entry's is left as it is, and so is one that
  // another program changed while the entry still holds what this component last knew of it.
  void SaveToRegistry();

 protected:
  void CreateMenuItem(const WideString& AName, const ShortString& ACaption,
                      const AnsiString& ACommand, const WideString& AIcon);
  void CreateRegistryEntry(TRegistry& ARegistry, const WideString& AName,
                           const ShortString& ACaption, const AnsiString& ACommand,
                           const WideString& AIcon);

 private:
  TComponentAbout* FAbout;
  TContextMenuItems* FItems;
  ShortString FExt;
  bool FAutoLoad;
  ShortString FAlias;
  TContextCreateItemEvent FCreateItemEvent;
  TContextCreateEntryEvent FCreateEntryEvent;

  // What the registry held of the extension's values as this component last saw them: read by
  // the last load, or written or found by a save since.
  struct TKnownValues;
  std::unique_ptr<TKnownValues> FKnown;
  // The read-only accessor of the save in progress: the save's own KEY_WRITE cannot read.
  TRegistry* FStoredReader = nullptr;
};
