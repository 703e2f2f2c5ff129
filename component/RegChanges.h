#pragma once
// The one way the component changes the registry: every value it sets or deletes and every key
// it deletes goes through TRegChanges, which records it, makes it unless the operation is a dry
// run, and checks that a delete through the merged classes root took effect.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "component/RegChange.h"
#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

// The changes of one component operation (a save, a remove, an import) on this thread, from
// construction to destruction; operations nest, and an inner one records on its own. Outside any
// operation the component's writes are made and recorded nowhere.
class TRegChanges {
 public:
  // Clears ARecord, which receives every change from now on.
  TRegChanges(bool ADryRun, std::vector<TRegChange>& ARecord) noexcept;
  TRegChanges(const TRegChanges&) = delete;
  TRegChanges& operator=(const TRegChanges&) = delete;
  ~TRegChanges();

  // The operation running on this thread; one that writes and records nothing outside any.
  [[nodiscard]] static TRegChanges& Current() noexcept;

  [[nodiscard]] bool DryRun() const noexcept { return FDryRun; }
  [[nodiscard]] const std::vector<TRegChange>& Record() const noexcept { return *FRecord; }

  // Each one makes the change through AWriter, below its root key, unless a dry run; AKey is
  // the key's path there. AWriter's open key must be AKey or none: it opens (and creates) it for
  // a value. Each write made counts in AWrites, for the shell notice, before anything can fail
  // after it, and is recorded then (a dry run records without writing). True when it wrote. A
  // failed write raises ERegistryException and is not recorded; a delete whose value or key
  // still shows through the merged classes root is recorded and raises EMachineCopyRemains.
  bool SetValue(TRegistry& AWriter, const WideString& AKey, const WideString& AName, TRegValue ANew,
                std::optional<TRegValue> AOld, std::size_t& AWrites);
  bool DeleteValue(TRegistry& AWriter, const WideString& AKey, const WideString& AName,
                   std::optional<TRegValue> AOld, std::size_t& AWrites);
  bool DeleteKey(TRegistry& AWriter, const WideString& AKey, std::size_t& AWrites);

  // Raises EMachineCopyRemains before a delete through the merged classes root that would leave
  // the machine's copy showing: where both parts hold the value (or the key). Reads only.
  static void CheckDeleteValue(TRootKey ARoot, const WideString& AKey, const WideString& AName);
  static void CheckDeleteKey(TRootKey ARoot, const WideString& AKey);

 private:
  // Belongs to no operation: the one outside them all.
  explicit TRegChanges(std::vector<TRegChange>& ARecord) noexcept;
  void Add(TRegChange::TKind AKind, const TRegistry& AWriter, const WideString& AKey,
           const WideString& AName, std::optional<TRegValue> AOld, std::optional<TRegValue> ANew);

  bool FDryRun;
  std::vector<TRegChange>* FRecord;
  TRegChanges* FOuter;
  bool FRegistered;
};

// Tells the shell at the end of an operation that wrote anything, after its accessors are
// released and its operation committed (declare it before them), also when the operation fails
// after a write. Off Windows the desktop's menus follow (DesktopProjection.h); a projection that
// fails raises EDesktopProjection then, unless the operation is failing already. A dry run
// counts no writes, and so tells nothing.
class TShellNotice {
 public:
  // AExt and AShellObject: where the component worked as the operation began.
  TShellNotice(const std::size_t& AWrites, const ShortString& AExt,
               TContextMenuShellObject AShellObject = TContextMenuShellObject::None);
  TShellNotice(const TShellNotice&) = delete;
  TShellNotice& operator=(const TShellNotice&) = delete;
  ~TShellNotice() noexcept(false);

 private:
  const std::size_t& FWrites;
  std::size_t FBefore;
  const ShortString FExt;
  const TContextMenuShellObject FShellObject;
  int FUncaught;
};

// Keeps a copy of AValue and puts it back at the end of a dry run, so that what an operation
// learns as it goes (what a save takes the registry to hold after its writes) is left as it was
// when nothing was written.
template <class T>
class TDryRunKeep {
 public:
  TDryRunKeep(T& AValue, bool ADryRun) : FValue(AValue) {
    if (ADryRun) FCopy = std::make_unique<T>(AValue);
  }
  TDryRunKeep(const TDryRunKeep&) = delete;
  TDryRunKeep& operator=(const TDryRunKeep&) = delete;
  ~TDryRunKeep() {
    if (FCopy) FValue = std::move(*FCopy);
  }

 private:
  T& FValue;
  std::unique_ptr<T> FCopy;
};
