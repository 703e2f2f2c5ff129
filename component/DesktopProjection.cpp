/*
 * Turns registry verbs into plans for the file managers' files, and reports for each verb whether
 * it is in the menus or why not. Plan reads the verbs and fills a plan and a report side by side;
 * PlanThen then hands both to ProjectPlan, which writes, or to States, which only compares. The
 * whole-store sync gathers its plans first and writes them in one call. The calls made after a
 * registry write go through ProjectAfterWrite, which keeps the outcome in a report per thread and
 * turns failures into an exception.
 */
#include "component/DesktopProjection.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "component/DesktopFiles.h"
#include "component/DesktopMime.h"
#include "component/DesktopVerbs.h"

namespace {

std::string Utf8(std::u16string_view Text) { return WideToUtf8(Text); }

// The verb's id in the files: its name when that is lower-case letters and digits, else a
// readable part and a digest of the folded name (so that no two verbs meet).
std::string ActionId(const WideString& Name) {
  // For example "open" stays "open", while "open with" becomes "open-with-" and twelve hex digits.
  // A name without ASCII letters or digits, or an empty one, is the digest alone.
  const std::string Folded = Utf8(WideFoldCase(Name));
  std::string Readable;
  bool Plain = !Folded.empty();
  for (const char C : Folded) {
    const bool Alnum = (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z');
    Plain = Plain && Alnum;
    if (Alnum) {
      Readable += C;
    } else if (!Readable.empty() && Readable.back() != '-') {
      Readable += '-';
    }
  }
  if (Plain) return Readable;
  std::uint64_t Hash = 1469598103934665603ull;
  for (const char C : Folded) {
    // The cast keeps bytes above 0x7F from being sign-extended where char is signed, and the
    // unsigned product wraps at 64 bits, so a name gives the same digest on each platform. A
    // change to either constant changes the ids that carry a digest.
    Hash = (Hash ^ static_cast<unsigned char>(C)) * 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string Digest;
  // Takes the low 48 bits, lowest digit first: a hash ending in 1a2 starts the digest with "2a1".
  for (int I = 0; I < 12; ++I) Digest += kHex[(Hash >> (I * 4)) & 0xF];
  if (!Readable.empty() && Readable.back() != '-') Readable += '-';
  return Readable + Digest;
}

// The extension's MIME type from the shared-mime-info database, by name only; one of our own
// when no package declares the extension. Without GIO the type is unknown: a failure, since our
// own type would hide the extension's real one from the file managers.
void FindMimeType(TDesktopPlan& Plan, TDesktopReport& Report) {
  if (Plan.Ext == "*") return;
  const std::string Own = OwnDesktopMimeType(Plan.Ext);
  const TMimeGuess Guess = GuessMimeType("file." + Plan.Ext);
  if (!Guess.Error.empty()) {
    Report.Failures.push_back(u"the MIME type of ." + Report.Ext +
                              u" files could not be looked up: " + Utf8ToWide(Guess.Error));
    return;
  }
  const std::string& Found = Guess.Type;
  // The generic octet-stream answer counts as no type. Finding our own type means that the
  // database already holds an earlier declaration of it; without that test the next run would take
  // it for a package's type and leave OwnMimeType false.
  if (Found.empty() || Found == "application/octet-stream" || Found == Own) {
    Plan.MimeType = Own;
    Plan.OwnMimeType = true;
  } else {
    Plan.MimeType = Found;
  }
}

// Only Text is folded, and only its ASCII letters, so Suffix must be given in lower case:
// "/a/B.PNG" ends with ".png".
bool EndsWith(std::string_view Text, std::string_view Suffix) {
  if (Text.size() < Suffix.size()) return false;
  for (std::size_t I = 0; I < Suffix.size(); ++I) {
    char C = Text[Text.size() - Suffix.size() + I];
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    if (C != Suffix[I]) return false;
  }
  return true;
}

// A theme icon name or an image file the file managers draw; else empty, with a note.
std::string IconOf(const TContextMenuItem& Verb, TDesktopVerbState& State) {
  if (Verb.Icon().empty()) return {};
  WideString Value = Verb.Icon();
  if (Verb.IconExpands()) Value = ExpandEnvironmentText(Value);
  const std::string Icon = Utf8(Value);
  // A text such as "document-open" passes as a theme name without a check that a theme has it. A
  // value that expanded to nothing also returns here, so front() below never sees an empty string.
  const bool Name = Icon.find_first_of("/\\,.%:") == std::string::npos;
  if (Name) return Icon;
  const bool Image = Icon.front() == '/' && (EndsWith(Icon, ".png") || EndsWith(Icon, ".svg") ||
                                             EndsWith(Icon, ".svgz") || EndsWith(Icon, ".xpm"));
  struct stat Info {};
  // stat follows symbolic links, so a link to a regular file is accepted, while a folder or a
  // dangling link is not.
  if (Image && ::stat(Icon.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)) return Icon;
  if (Icon.find(',') != std::string::npos) {
    State.Notes.push_back(u"the icon \"" + Verb.Icon() +
                          u"\" is a Windows resource (file,index): left out");
  } else {
    State.Notes.push_back(u"the icon \"" + Verb.Icon() +
                          u"\" is neither a theme icon name nor a PNG, SVG or XPM file: left out");
  }
  return {};
}

// The first reason that applies wins: a verb both shadowed and disabled is reported as shadowed.
// An empty result does not yet mean projected, since the translation of the command can still
// refuse the verb.
WideString ReasonOf(const TDesktopVerb& AVerb) {
  const TContextMenuItem& Verb = *AVerb.Verb;
  if (AVerb.Shadowed) return u"Explorer shows the verb of the same name that comes before it";
  if (Verb.Disabled()) return u"disabled (LegacyDisable)";
  if (Verb.ProgrammaticAccessOnly()) return u"shown to programs only (ProgrammaticAccessOnly)";
  if (Verb.Kind() == TContextMenuVerbKind::Handler) {
    return u"a COM object runs it (DelegateExecute or ExplorerCommandHandler)";
  }
  if (Verb.Kind() == TContextMenuVerbKind::Submenu) return u"a submenu";
  if (!Verb.HasCommand()) return u"it has no command";
  return {};
}

// Why the file managers show no verb of a shell object; empty for those they do.
WideString ShellObjectReason(TContextMenuShellObject AShellObject) {
  // The objects that break out here must be the ones DesktopProjectsShellObject accepts, apart
  // from None, which Plan turns away earlier. An object without a case would get an empty reason,
  // and its verbs would be planned as if it had a menu.
  switch (AShellObject) {
    case TContextMenuShellObject::None:
    case TContextMenuShellObject::Directory:
    case TContextMenuShellObject::DirectoryBackground:
      break;
    case TContextMenuShellObject::Drive:
      return u"the Linux file managers have no menu of drives (Drive)";
    case TContextMenuShellObject::Folder:
      return u"the Linux file managers have no menu of the shell's folders (Folder); the "
             u"Directory verbs reach their folders' menus";
    case TContextMenuShellObject::AllFilesystemObjects:
      return u"the Linux file managers have no menu of every file and folder "
             u"(AllFilesystemObjects)";
    case TContextMenuShellObject::DesktopBackground:
      return u"the desktop's background (DesktopBackground) is no file manager's menu";
  }
  return {};
}

// Adds a state to the report for each verb, but an action to the plan only for those without a
// reason. A text in ANotProjected becomes the reason of every verb, and no command is then
// translated.
void PlanVerbs(const TDesktopVerbs& AVerbs, TDesktopPlan& APlan, TDesktopReport& AReport,
               const WideString& ANotProjected) {
  // One look along PATH for each program: the verbs of a menu often start the same one.
  std::unordered_map<std::string, bool> Looked;
  const std::function<bool(const std::string&)> OnPath = [&Looked](const std::string& AProgram) {
    // The false is a placeholder that the next line replaces on the first look. The answers last
    // for this call only, so a program installed later is found by the next projection.
    const auto [At, First] = Looked.try_emplace(AProgram, false);
    if (First) At->second = FindProgramOnPath(AProgram);
    return At->second;
  };
  for (const TDesktopVerb& Found : AVerbs.Verbs()) {
    const TContextMenuItem& Verb = *Found.Verb;
    TDesktopVerbState State;
    State.Key = Found.Key;
    State.Name = Verb.Name();
    State.Reason = ANotProjected.empty() ? ReasonOf(Found) : ANotProjected;
    TDesktopAction Action;
    if (State.Reason.empty()) {
      Action.Command =
          TranslateDesktopCommand(Verb.WideCommand(), Verb.CommandExpands(), OnPath, APlan.Match);
      State.Reason = Action.Command.Reason;
    }
    if (State.Reason.empty()) {
      State.Projected = true;
      Action.Id = ActionId(Verb.Name());
      Action.Caption = Utf8(Verb.ShownCaption());
      // IconOf may add notes to State, so it has to run before State is moved into the report.
      Action.Icon = IconOf(Verb, State);
      Action.More = Verb.Extended();
      Action.Top = Verb.Position() == TContextMenuPosition::Top;
      APlan.Actions.push_back(std::move(Action));
    }
    AReport.Verbs.push_back(std::move(State));
  }
}

void Plan(const WideString& AExt, TDesktopPlan& APlan, TDesktopReport& AReport) {
  AReport.Ext = DesktopExtName(AExt);
  APlan.Ext = Utf8(AReport.Ext);
  // A failure recorded here or below keeps ProjectPlan from writing, so the files already there
  // stay as they are.
  if (AReport.Ext.empty()) {
    AReport.Failures.push_back(u"\"" + AExt + u"\" is not an extension");
    return;
  }
  try {
    // The TDesktopVerbs is a temporary that dies when PlanVerbs returns, and the menu items with
    // it: the plan and the report must not keep pointers to them.
    PlanVerbs(TDesktopVerbs(AReport.Ext), APlan, AReport, {});
  } catch (const EInvalidTarget& Error) {
    // A user's choice that names no key Explorer reads: which verbs it shows is not known.
    AReport.Failures.push_back(Error.Message());
    return;
  }
  // Without actions there is no type to look up, so an extension with nothing to project does not
  // fail where GIO cannot be opened.
  if (!APlan.Actions.empty()) FindMimeType(APlan, AReport);
}

void Plan(TContextMenuShellObject AShellObject, TDesktopPlan& APlan, TDesktopReport& AReport) {
  AReport.Ext = ShellObjectKey(AShellObject);
  AReport.ShellObject = AShellObject;
  if (AShellObject == TContextMenuShellObject::None) {
    AReport.Failures.push_back(u"no shell object was given");
    return;
  }
  // Objects without a menu also get Folders, which has no effect: their reason is set for each
  // verb, so no command is translated with it.
  APlan.Match = AShellObject == TContextMenuShellObject::DirectoryBackground
                    ? TDesktopMatch::Background
                    : TDesktopMatch::Folders;
  PlanVerbs(TDesktopVerbs(AShellObject), APlan, AReport, ShellObjectReason(AShellObject));
}

void AddFailures(const TDesktopWriteResult& Written, TDesktopReport& Report) {
  for (const std::string& Failure : Written.Failures) {
    Report.Failures.push_back(Utf8ToWide(Failure));
  }
}

TDesktopReport ProjectPlan(TDesktopPlan& APlan, TDesktopReport& AReport) {
  if (!AReport.Failures.empty()) return AReport;
  TDesktopWriteResult Written;
  // A plan without actions is passed on as well, so that the files of verbs that are gone get
  // removed. The two flags mean write, and leave other extensions alone.
  WriteDesktopFiles({APlan}, DesktopFolders(), false, false, Written);
  AddFailures(Written, AReport);
  return AReport;
}

// Plans the verbs of an extension or a place, then takes AStep on the plan. A place the file
// managers have no menu for stops at the plan: there are no files to write or compare, and its
// verbs carry their reasons already.
template <class TWhere>
TDesktopReport PlanThen(const TWhere& AWhere,
                        TDesktopReport (*AStep)(TDesktopPlan&, TDesktopReport&)) {
  TDesktopReport Report;
  TDesktopPlan One;
  Plan(AWhere, One, Report);
  // Decided at compile time because an extension has no such test: the call would not compile for
  // a WideString.
  if constexpr (std::is_same_v<TWhere, TContextMenuShellObject>) {
    if (!DesktopProjectsShellObject(AWhere)) return Report;
  }
  return AStep(One, Report);
}

TDesktopReport& LastReport() {
  // Each thread has its own report, and LastDesktopReport returns a reference to it: the next
  // write on that thread changes what the reference shows.
  thread_local TDesktopReport Last;
  return Last;
}

}  // namespace

bool DesktopProjectionEnabled() {
  const char* Value = std::getenv("QUORVANE_DESKTOP");
  if (!Value) return true;
  const std::string_view Text(Value);
  // Setting bit 0x20 folds ASCII capitals: 'O' (0x4F) becomes 'o' (0x6F). Other values, such as
  // "0" or an empty one, leave the projection on.
  return !(Text.size() == 3 && (Text[0] | 0x20) == 'o' && (Text[1] | 0x20) == 'f' &&
           (Text[2] | 0x20) == 'f');
}

TDesktopReport ProjectDesktop(const WideString& AExt) { return PlanThen(AExt, ProjectPlan); }

TDesktopReport ProjectDesktop(TContextMenuShellObject AShellObject) {
  return PlanThen(AShellObject, ProjectPlan);
}

bool DesktopProjectsShellObject(TContextMenuShellObject AShellObject) {
  return AShellObject == TContextMenuShellObject::Directory ||
         AShellObject == TContextMenuShellObject::DirectoryBackground;
}

std::vector<TDesktopReport> ProjectDesktopStore() {
  std::vector<TDesktopReport> Reports;
  std::vector<TDesktopPlan> Plans;
  // Reports and Plans grow together, so an index means the same extension or place in both.
  for (const WideString& Ext : ReadDesktopExtensions()) {
    TDesktopReport Report;
    TDesktopPlan One;
    Plan(Ext, One, Report);
    Reports.push_back(std::move(Report));
    Plans.push_back(std::move(One));
  }
  // Their files are the projection's too: a sync of the store keeps them.
  for (const TContextMenuShellObject Object :
       {TContextMenuShellObject::Directory, TContextMenuShellObject::DirectoryBackground}) {
    TDesktopReport Report;
    TDesktopPlan One;
    Plan(Object, One, Report);
    Reports.push_back(std::move(Report));
    Plans.push_back(std::move(One));
  }
  TDesktopWriteResult Written;
  // One pass over every file: uca.xml is read and written once.
  WriteDesktopFiles(Plans, DesktopFolders(), false, true, Written);
  // A write failure does not say which plan it belongs to, so all of them go to the last report,
  // DirectoryBackground's. A caller has to look there even when it cares about one extension.
  if (!Reports.empty()) AddFailures(Written, Reports.back());
  return Reports;
}

namespace {

TDesktopReport States(TDesktopPlan& One, TDesktopReport& Report) {
  // Touches only verbs that were going to be projected; the others keep their more specific
  // reasons.
  const auto Unprojected = [&Report](const WideString& Why) {
    for (TDesktopVerbState& State : Report.Verbs) {
      if (!State.Projected) continue;
      State.Projected = false;
      State.Reason = Why;
    }
  };
  if (!DesktopProjectionEnabled()) {
    Unprojected(u"the desktop projection is off (QUORVANE_DESKTOP=off)");
    return Report;
  }
  if (!Report.Failures.empty()) return Report;
  TDesktopWriteResult Checked;
  WriteDesktopFiles({One}, DesktopFolders(), true, false, Checked);
  AddFailures(Checked, Report);
  // The result is one flag for the whole plan, not one per verb, so a single differing file marks
  // all the planned verbs as not held.
  if (Checked.Stale || !Checked.Failures.empty()) {
    // A shell object's files are made again by the sync of the whole store.
    const WideString Sync = Report.ShellObject == TContextMenuShellObject::None
                                ? u"shellverbs sync " + Report.Ext
                                : WideString(u"shellverbs sync");
    Unprojected(u"the menus do not hold it yet: run " + Sync);
  }
  return Report;
}

}  // namespace

TDesktopReport DesktopStates(const WideString& AExt) { return PlanThen(AExt, States); }

TDesktopReport DesktopStates(TContextMenuShellObject AShellObject) {
  return PlanThen(AShellObject, States);
}

// Compares whole keys, not verb names, so a shadowed verb and the one that hides it get their own
// answers.
WideString DesktopStatusText(const TDesktopReport& AReport, std::u16string_view AVerbKey) {
  for (const TDesktopVerbState& State : AReport.Verbs) {
    if (!WideSameName(State.Key, AVerbKey)) continue;
    return State.Projected ? WideString(u"projected") : State.Reason;
  }
  return u"not a verb Explorer shows for a file of the extension";
}

const TDesktopReport& LastDesktopReport() { return LastReport(); }

namespace {

template <class TWhat>
void ProjectAfterWrite(const TWhat& AWhat, bool AUnwinding) {
  // Cleared first, so that after a projection that is off or throws, the report of an earlier
  // write is not taken for this one's.
  LastReport() = TDesktopReport();
  if (!DesktopProjectionEnabled()) return;
  try {
    LastReport() = ProjectDesktop(AWhat);
  } catch (const std::exception& Error) {
    // While another exception is unwinding, one thrown out of a destructor would end the program.
    // This failure is dropped and the last report stays empty; failures that a finished report
    // lists can still be read there.
    if (AUnwinding) return;
    throw EDesktopProjection(
        u"The verbs were saved in the registry, but reading them back for "
        u"the desktop's menus failed: " +
        Utf8ToWide(Error.what()));
  }
  const TDesktopReport& Report = LastReport();
  if (Report.Failures.empty() || AUnwinding) return;
  WideString Message =
      u"The verbs were saved in the registry, but could not be projected into the desktop's "
      u"menus: ";
  for (std::size_t I = 0; I < Report.Failures.size(); ++I) {
    if (I > 0) Message += u"; ";
    Message += Report.Failures[I];
  }
  throw EDesktopProjection(Message);
}

}  // namespace

void ProjectDesktopAfterWrite(const WideString& AExt, bool AUnwinding) {
  ProjectAfterWrite(AExt, AUnwinding);
}

void ProjectDesktopAfterWrite(TContextMenuShellObject AShellObject, bool AUnwinding) {
  ProjectAfterWrite(AShellObject, AUnwinding);
}
