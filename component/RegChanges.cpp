/*
 * Makes or merely records registry changes, and tells the shell once an operation that wrote is
 * over. A change goes through the caller's TRegistry, is counted, then recorded by Add; a delete
 * through HKEY_CLASSES_ROOT is afterwards looked up again with a fresh reader. The operations of a
 * thread form a stack linked by GCurrent and FOuter, so they must end in the reverse order of
 * their start. TShellNotice watches the same write counter that the change methods raise, which is
 * how a dry run stays silent.
 */
#include "component/RegChanges.h"

#include <exception>
#include <string_view>
#include <utility>

#ifndef _WIN32
#include "component/DesktopProjection.h"
#endif

#include "platform/registry/RegistryNames.h"
#include "platform/shell/Shell.h"

namespace {

// The innermost registered operation of this thread, or null. A thread started inside an operation
// has its own null pointer, so its changes do not reach that operation's record.
thread_local TRegChanges* GCurrent = nullptr;

// Reads through a TRegistry of its own, so the caller's writer keeps its open key. A key that
// cannot be opened counts as one without the value.
bool ValueIn(TRootKey ARoot, const WideString& AKey, const WideString& AName) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(ARoot);
  return Reg.OpenKeyReadOnly(AKey) && Reg.ValueExists(AName);
}

bool KeyIn(TRootKey ARoot, const WideString& AKey) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(ARoot);
  return Reg.KeyExists(AKey);
}

WideString ValueTitle(const WideString& AName) {
  return AName.empty() ? WideString(u"The default value") : u"The value \"" + AName + u"\"";
}

[[noreturn]] void RaiseRemains(const WideString& AWhat, const WideString& AKey, bool ABefore) {
  WideString Message = AWhat;
  Message.append(u" of \"").append(RootKeyName(HKEY_CLASSES_ROOT)).append(u"\\").append(AKey);
  Message.append(ABefore ? u"\" would still show after its delete"
                         : u"\" still shows after its delete");
  Message.append(u": the machine's copy (\"").append(RootKeyName(HKEY_LOCAL_MACHINE));
  Message.append(u"\\").append(kClassesPrefix).append(AKey);
  Message.append(u"\") remains; the machine scope can remove it");
  throw EMachineCopyRemains(Message);
}

}  // namespace

// FOuter takes the old GCurrent before the body replaces it. ARecord is held by pointer and must
// outlive the operation.
TRegChanges::TRegChanges(bool ADryRun, std::vector<TRegChange>& ARecord) noexcept
    : FDryRun(ADryRun), FRecord(&ARecord), FOuter(GCurrent), FRegistered(true) {
  ARecord.clear();
  GCurrent = this;
}

TRegChanges::TRegChanges(std::vector<TRegChange>& ARecord) noexcept
    : FDryRun(false), FRecord(&ARecord), FOuter(nullptr), FRegistered(false) {}

TRegChanges::~TRegChanges() {
  // The unregistered object in Current() never set GCurrent, so its end must leave the pointer
  // alone.
  if (FRegistered) GCurrent = FOuter;
}

TRegChanges& TRegChanges::Current() noexcept {
  if (GCurrent) return *GCurrent;
  // Writes of code that runs outside an operation, such as CreateRegistryEntry called by a
  // host: made, and recorded in a list nobody reads, emptied on each use.
  thread_local std::vector<TRegChange> Unread;
  // Direct points at Unread, so it is declared second: thread-local objects are destroyed in
  // reverse order.
  thread_local TRegChanges Direct(Unread);
  Unread.clear();
  return Direct;
}

void TRegChanges::Add(TRegChange::TKind AKind, const TRegistry& AWriter, const WideString& AKey,
                      const WideString& AName, std::optional<TRegValue> AOld,
                      std::optional<TRegValue> ANew) {
  TRegChange Change;
  Change.Kind = AKind;
  const std::u16string_view Root = RootKeyName(AWriter.RootKey());
  Change.Key.reserve(Root.size() + 1 + AKey.size());
  Change.Key.append(Root).append(1, u'\\').append(AKey);
  Change.ValueName = AName;
  Change.Old = std::move(AOld);
  Change.New = std::move(ANew);
  FRecord->push_back(std::move(Change));
}

bool TRegChanges::SetValue(TRegistry& AWriter, const WideString& AKey, const WideString& AName,
                           TRegValue ANew, std::optional<TRegValue> AOld, std::size_t& AWrites) {
  // Recorded once made: a write the registry refused is no change.
  if (!FDryRun) {
    // A key that cannot be created is not checked here: the write that follows then fails.
    if (!AWriter.HasCurrentKey()) static_cast<void>(AWriter.OpenKey(AKey, true));
    AWriter.WriteRawData(AName, ANew.Type, ANew.Data.data(), ANew.Data.size());
    ++AWrites;
  }
  // ANew may be moved from only now, after the write has used its bytes.
  Add(TRegChange::TKind::SetValue, AWriter, AKey, AName, std::move(AOld), std::move(ANew));
  return !FDryRun;
}

bool TRegChanges::DeleteValue(TRegistry& AWriter, const WideString& AKey, const WideString& AName,
                              std::optional<TRegValue> AOld, std::size_t& AWrites) {
  if (FDryRun) {
    Add(TRegChange::TKind::DeleteValue, AWriter, AKey, AName, std::move(AOld), std::nullopt);
    return false;
  }
  if (!AWriter.HasCurrentKey()) static_cast<void>(AWriter.OpenKey(AKey, false));
  // A failure leaves both the count and the record as they were. A dry run returned earlier, so it
  // does not notice a delete that would fail.
  if (!AWriter.DeleteValue(AName)) {
    throw ERegistryException(FormatRegMessage(SRegSetDataFailed, AName));
  }
  ++AWrites;
  // Recorded before the check below can throw, because the user's copy is already gone by then.
  Add(TRegChange::TKind::DeleteValue, AWriter, AKey, AName, std::move(AOld), std::nullopt);
  // The merged view removes the user's copy; the machine's may show through.
  if (AWriter.RootKey() == HKEY_CLASSES_ROOT && ValueIn(HKEY_CLASSES_ROOT, AKey, AName)) {
    RaiseRemains(ValueTitle(AName), AKey, false);
  }
  return true;
}

bool TRegChanges::DeleteKey(TRegistry& AWriter, const WideString& AKey, std::size_t& AWrites) {
  if (FDryRun) {
    Add(TRegChange::TKind::DeleteKey, AWriter, AKey, WideString(), std::nullopt, std::nullopt);
    return false;
  }
  // Releases the key that is about to be deleted, should AWriter still have it open.
  AWriter.CloseKey();
  if (!AWriter.DeleteKey(AKey)) {
    throw ERegistryException(u"Cannot delete the key \"" +
                             WideString(RootKeyName(AWriter.RootKey())) + u"\\" + AKey + u"\"");
  }
  ++AWrites;
  Add(TRegChange::TKind::DeleteKey, AWriter, AKey, WideString(), std::nullopt, std::nullopt);
  if (AWriter.RootKey() == HKEY_CLASSES_ROOT && KeyIn(HKEY_CLASSES_ROOT, AKey)) {
    RaiseRemains(u"The key", AKey, false);
  }
  return true;
}

// Looks into the two hives separately, since the merged view cannot tell whose copy it shows. For
// the key .pas both are asked for Software\Classes\.pas; a value held by just one of them passes.
void TRegChanges::CheckDeleteValue(TRootKey ARoot, const WideString& AKey,
                                   const WideString& AName) {
  if (ARoot != HKEY_CLASSES_ROOT) return;
  const WideString Part = kClassesPrefix + AKey;
  if (ValueIn(HKEY_CURRENT_USER, Part, AName) && ValueIn(HKEY_LOCAL_MACHINE, Part, AName)) {
    RaiseRemains(ValueTitle(AName), AKey, true);
  }
}

void TRegChanges::CheckDeleteKey(TRootKey ARoot, const WideString& AKey) {
  if (ARoot != HKEY_CLASSES_ROOT) return;
  const WideString Part = kClassesPrefix + AKey;
  if (KeyIn(HKEY_CURRENT_USER, Part) && KeyIn(HKEY_LOCAL_MACHINE, Part)) {
    RaiseRemains(u"The key", AKey, true);
  }
}

// FWrites refers to the caller's live counter while FBefore copies its value at the start; the
// counter must therefore outlive the notice.
TShellNotice::TShellNotice(const std::size_t& AWrites, const ShortString& AExt,
                           TContextMenuShellObject AShellObject)
    : FWrites(AWrites),
      FBefore(AWrites),
      FExt(AExt),
      FShellObject(AShellObject),
      FUncaught(std::uncaught_exceptions()) {}

TShellNotice::~TShellNotice() noexcept(false) {
  if (FWrites == FBefore) return;
  NotifyAssociationsChanged();
#ifndef _WIN32
  // Compared with the count at construction, not with zero, so that a notice created while another
  // exception unwinds still sees its own operation succeed: 1 before and 1 now means success, 2
  // now means failure.
  const bool Unwinding = std::uncaught_exceptions() > FUncaught;
  // A shell object takes precedence; the extension counts only when there is none.
  if (FShellObject != TContextMenuShellObject::None) {
    ProjectDesktopAfterWrite(FShellObject, Unwinding);
  } else {
    ProjectDesktopAfterWrite(FExt.ToWide(), Unwinding);
  }
#endif
}
