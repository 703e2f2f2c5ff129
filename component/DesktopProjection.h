#pragma once
// The Linux desktop's view of the registry: after every save, import or removal that wrote, the
// verbs Explorer would show for a file of the component's extension are projected into the file
// managers' own action files (Dolphin, Nemo, Thunar; Nautilus has no per-type actions), so that
// they appear in their menus. The registry stays the truth; the files follow it. Not built on
// Windows. On unless the environment has QUORVANE_DESKTOP=off. Of the shell's own places, the
// folders' (Directory) and their backgrounds' (DirectoryBackground) verbs reach the file
// managers' folder and background menus; the others' verbs are reported as not projected.

#include <vector>

#include "component/uFileCtrls.h"
#include "platform/classes/SysUtils.h"
#include "platform/text/Text.h"

// Raised by a save, an import or a removal after its writes were committed, when the verbs
// could not be projected (an unwritable folder, a uca.xml that does not parse). The message
// says that the verbs were saved in the registry, and what could not be projected.
class EDesktopProjection : public Exception {
 public:
  using Exception::Exception;
};

// What became of one verb.
struct TDesktopVerbState {
  // The verb's key below HKEY_CLASSES_ROOT ("txtfile\shell\open").
  WideString Key;
  WideString Name;
  bool Projected = false;
  // Why the verb is not in the menus; empty when it is.
  WideString Reason;
  // What of a projected verb was left out (an icon only Windows can read).
  std::vector<WideString> Notes;
};

struct TDesktopReport {
  // "pas", or "*" for every file; for a shell object its key ("Directory\Background").
  WideString Ext;
  // The shell object reported on; None for an extension.
  TContextMenuShellObject ShellObject = TContextMenuShellObject::None;
  std::vector<TDesktopVerbState> Verbs;
  // What could not be written; empty when every file is as the registry says.
  std::vector<WideString> Failures;
};

// False when QUORVANE_DESKTOP is "off" (any letter case).
[[nodiscard]] bool DesktopProjectionEnabled();

// Projects the verbs of one extension ("pas", ".pas" or "*") again, whatever
// QUORVANE_DESKTOP says; what could not be written is in the report's Failures.
[[nodiscard]] TDesktopReport ProjectDesktop(const WideString& AExt);
// The verbs of a shell object's key (ShellObjectKey): Directory's into the folders' menus
// (Dolphin MimeType=inode/directory, Nemo Extensions=dir, Thunar <directories/> with the
// pattern *), DirectoryBackground's into the folder's background menu (Nemo Selection=none;
// Dolphin and Thunar show a folder's actions there, the folder shown as the path). The other
// objects' verbs are each reported not projected (see DesktopProjectsShellObject), and nothing
// is written for them.
[[nodiscard]] TDesktopReport ProjectDesktop(TContextMenuShellObject AShellObject);
// True for Directory and DirectoryBackground, the places the file managers have menus for.
[[nodiscard]] bool DesktopProjectsShellObject(TContextMenuShellObject AShellObject);
// Every extension key of the classes root, "*", Directory and DirectoryBackground (their
// reports in that order); the projection's files of extensions that are gone are removed.
[[nodiscard]] std::vector<TDesktopReport> ProjectDesktopStore();
// What ProjectDesktop would do, and for each verb whether the files hold it now; writes
// nothing. With the projection off every verb says so.
[[nodiscard]] TDesktopReport DesktopStates(const WideString& AExt);
[[nodiscard]] TDesktopReport DesktopStates(TContextMenuShellObject AShellObject);
// "projected", or why not, for the verb at AVerbKey (below HKEY_CLASSES_ROOT) in AReport.
[[nodiscard]] WideString DesktopStatusText(const TDesktopReport& AReport,
                                           std::u16string_view AVerbKey);

// The report of the last projection a save, import or removal made on this thread (empty Ext
// when none has, or the projection is off).
[[nodiscard]] const TDesktopReport& LastDesktopReport();

// The component's call after a write (TShellNotice): projects AExt when the projection is on.
// Raises EDesktopProjection for failures unless AUnwinding (another exception is on its way).
// The save's own operation has committed by then; inside a host's TRegistryOperation the
// projection reads what that operation holds, before the host's commit.
void ProjectDesktopAfterWrite(const WideString& AExt, bool AUnwinding);
// The same for a shell object's verbs.
void ProjectDesktopAfterWrite(TContextMenuShellObject AShellObject, bool AUnwinding);
