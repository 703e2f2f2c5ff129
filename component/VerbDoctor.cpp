/*
 * Decides whether the program a verb's command starts, and the icon file it names, can be found,
 * and turns failures into problem lists and names of stale verbs. A command line is expanded and
 * split into candidate names; these are looked up in turn as files or, for bare names, on the
 * search path and then in App Paths, until one is found. That result and the icon's form one check
 * record, from which the problem and stale lists are derived. Nothing is cached here between
 * calls, so a later check looks everything up again.
 */
#include "component/VerbDoctor.h"

#include <string_view>

#include "component/uFileCtrls.h"
#include "platform/files/Programs.h"
#include "platform/registry/Registry.h"
#include "platform/classes/SysUtils.h"

namespace {

bool IsWhite(char16_t C) { return C == u' ' || C == u'\t'; }

// Returns Text.size() when only white space is left; callers compare against that to recognise an
// empty command.
std::size_t SkipWhite(std::u16string_view Text, std::size_t At) {
  while (At < Text.size() && IsWhite(Text[At])) ++At;
  return At;
}

std::u16string_view FileNamePart(std::u16string_view Name) {
  const std::size_t Slash = Name.find_last_of(u"\\/");
  return Slash == std::u16string_view::npos ? Name : Name.substr(Slash + 1);
}

// Only the part after the last slash or backslash counts, so C:\v1.2\tool has no extension and is
// also tried with ".exe". A dot anywhere in that part is enough: "tool." gets no second form.
bool HasExtension(std::u16string_view Name) {
  return FileNamePart(Name).find(u'.') != std::u16string_view::npos;
}

// A name with a folder or a drive in it is looked up as that file, never on the search path.
bool HasFolder(std::u16string_view Name) {
  return Name.find_first_of(u"\\/") != std::u16string_view::npos ||
         (Name.size() >= 2 && Name[1] == u':');
}

// The name, and without an extension also the name with ".exe", as the system tries them.
std::vector<WideString> ExeForms(const WideString& AName) {
  std::vector<WideString> Forms{AName};
  if (!HasExtension(AName)) Forms.push_back(AName + u".exe");
  return Forms;
}

// Trims spaces and tabs, then removes one pair of enclosing quotes. The size test keeps a lone
// quote, which is both front and back, from being taken for a pair. White space inside the quotes
// stays.
WideString Unquoted(const WideString& Text) {
  const std::size_t Begin = SkipWhite(Text, 0);
  std::size_t End = Text.size();
  while (End > Begin && IsWhite(Text[End - 1])) --End;
  std::u16string_view Inner(Text.data() + Begin, End - Begin);
  if (Inner.size() >= 2 && Inner.front() == u'"' && Inner.back() == u'"') {
    Inner = Inner.substr(1, Inner.size() - 2);
  }
  return WideString(Inner);
}

// The file App Paths registers for the name in one hive; empty when none is registered or its
// file does not exist.
WideString AppPathsFile(TRootKey ARoot, const WideString& AName) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(ARoot);
  if (!Reg.OpenKeyReadOnly(WideString(AppPathsKey) + u"\\" + AName)) return {};
  // Another type than text registers nothing.
  if (const TRegDataType Type = Reg.GetDataType(u"");
      Type != TRegDataType::String && Type != TRegDataType::ExpandString) {
    return {};
  }
  // The type test above has to come before ReadString, which raises for a value of another type
  // and would end the whole check. Variables are expanded first, so enclosing quotes that come
  // from a variable are removed too.
  const WideString Path = Unquoted(ExpandEnvironmentText(Reg.ReadString(u"")));
  return !Path.empty() && FileExists(Path) ? Path : WideString();
}

TProgramCheck Found(TProgramStatus AStatus, const WideString& AProgram, const WideString& APath) {
  return TProgramCheck{AStatus, AProgram, APath};
}

}  // namespace

WideString ProgramOfCommand(const WideString& ACommand) {
  const WideString Line = ExpandEnvironmentText(ACommand);
  const std::u16string_view Text(Line);
  const std::size_t Begin = SkipWhite(Text, 0);
  if (Begin == Text.size()) return {};
  if (Text[Begin] == u'"') {
    // For "a b" %1 with its quotes, Begin is 0 and Close is 4, so 3 characters are taken: a b. A
    // lone quote at the end of the text gives an empty name, since substr accepts a start equal to
    // the size.
    const std::size_t Close = Text.find(u'"', Begin + 1);
    return WideString(Text.substr(Begin + 1, Close == std::u16string_view::npos
                                                 ? std::u16string_view::npos
                                                 : Close - Begin - 1));
  }
  std::size_t End = Begin;
  while (End < Text.size() && !IsWhite(Text[End])) ++End;
  return WideString(Text.substr(Begin, End - Begin));
}

std::vector<WideString> ProgramCandidates(const WideString& ACommand) {
  const WideString Line = ExpandEnvironmentText(ACommand);
  const std::u16string_view Text(Line);
  const std::size_t Begin = SkipWhite(Text, 0);
  if (Begin == Text.size()) return {};
  if (Text[Begin] == u'"') {
    // Takes the command as given, not Line: ProgramOfCommand expands variables itself, and Line
    // would be expanded twice.
    WideString Quoted = ProgramOfCommand(ACommand);
    if (Quoted.empty()) return {};
    return {std::move(Quoted)};
  }
  // Each stretch up to a run of white space, and at last the whole line without the white
  // space at its end.
  std::vector<WideString> Candidates;
  std::size_t At = Begin;
  // At stands on a non-white character at the start of each pass, so the loop advances and no
  // candidate is empty. For "a b  c " the candidates are "a", "a b" and "a b  c"; inner runs of
  // white space are kept as written.
  while (At < Text.size()) {
    while (At < Text.size() && !IsWhite(Text[At])) ++At;
    Candidates.emplace_back(Text.substr(Begin, At - Begin));
    At = SkipWhite(Text, At);
  }
  return Candidates;
}

TProgramCheck LocateProgram(const WideString& AProgram) {
  if (AProgram.empty()) return {};
  const std::vector<WideString> Forms = ExeForms(AProgram);
  if (HasFolder(AProgram)) {
    for (const WideString& Form : Forms) {
      if (FileExists(Form)) return Found(TProgramStatus::AbsolutePath, AProgram, Form);
    }
    return Found(TProgramStatus::Missing, AProgram, {});
  }
  for (const WideString& Form : Forms) {
    const WideString Path = FindOnSearchPath(Form);
    if (!Path.empty()) return Found(TProgramStatus::SearchPath, AProgram, Path);
  }
  // Both forms of the name are tried in the user's hive before the machine's, so a user's
  // registration of tool.exe wins over a machine-wide one of plain tool.
  for (const TRootKey Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    for (const WideString& Form : Forms) {
      const WideString Path = AppPathsFile(Root, Form);
      if (!Path.empty()) return Found(TProgramStatus::AppPaths, AProgram, Path);
    }
  }
  return Found(TProgramStatus::Missing, AProgram, {});
}

TProgramCheck FindProgram(const WideString& ACommand) {
  const std::vector<WideString> Candidates = ProgramCandidates(ACommand);
  if (Candidates.empty()) return {};
  for (const WideString& Candidate : Candidates) {
    TProgramCheck Check = LocateProgram(Candidate);
    // Candidates are not empty, so LocateProgram cannot answer NoProgram here; anything but
    // Missing is a hit.
    if (Check.Status != TProgramStatus::Missing) return Check;
  }
  // None exists: name the program the command meant, not the first stretch of a path with
  // spaces ("C:\Program" of C:\Program Files\...).
  for (const WideString& Candidate : Candidates) {
    // When C:\Program Files\Tool\tool.exe %1 is not found, C:\Program has no dot and is passed
    // over, and the second candidate is reported.
    if (HasExtension(Candidate)) return Found(TProgramStatus::Missing, Candidate, {});
  }
  return Found(TProgramStatus::Missing, Candidates.front(), {});
}

TIconCheck CheckIconLocation(const WideString& AIcon) {
  if (AIcon.empty()) return {};
  const WideString Location = ExpandEnvironmentText(AIcon);
  const WideString File = IconLocationFile(Location);
  // The whole location is tried first for names that hold a comma themselves. The result carries
  // the file part even when it was the whole location that matched.
  const bool Exists = FileExistsOnSearchPath(Location) || FileExistsOnSearchPath(File);
  return TIconCheck{Exists ? TIconStatus::Found : TIconStatus::Missing, File};
}

TVerbCheck CheckVerb(const WideString& AVerb, const WideString& ACommand, const WideString& AIcon) {
  return TVerbCheck{AVerb, FindProgram(ACommand), CheckIconLocation(AIcon)};
}

std::vector<TVerbProblem> VerbProblems(const TVerbCheck& ACheck) {
  std::vector<TVerbProblem> Problems;
  if (ACheck.Program.Status == TProgramStatus::Missing) {
    Problems.push_back({TVerbProblem::TKind::ProgramMissing, ACheck.Verb, ACheck.Program.Program});
  }
  if (ACheck.Icon.Status == TIconStatus::Missing) {
    Problems.push_back({TVerbProblem::TKind::IconMissing, ACheck.Verb, ACheck.Icon.File});
  }
  return Problems;
}

std::vector<TVerbProblem> VerbProblems(const WideString& AVerb, const WideString& ACommand,
                                       const WideString& AIcon) {
  return VerbProblems(CheckVerb(AVerb, ACommand, AIcon));
}

std::optional<TVerbCheck> CheckVerb(const TContextMenuItem& AItem) {
  if (AItem.Kind() != TContextMenuVerbKind::Command) return std::nullopt;
  // The narrow Command() would turn letters beyond the code page into '?' and so name a
  // program that does not exist.
  return CheckVerb(AItem.Name(), AItem.WideCommand(), AItem.Icon());
}

std::vector<TVerbCheck> CheckVerbs(const TContextMenuItems& AItems) {
  std::vector<TVerbCheck> Checks;
  for (int I = 0; I < AItems.Count(); ++I) {
    std::optional<TVerbCheck> Check = CheckVerb(*AItems[I]);
    // The empty optional has to be tested before Check is dereferenced. An entry whose command
    // names no program is dropped with its icon result, so a missing icon of such an entry appears
    // in neither list built from these checks.
    if (!Check || Check->Program.Status == TProgramStatus::NoProgram) continue;
    Checks.push_back(std::move(*Check));
  }
  return Checks;
}

std::vector<TVerbProblem> VerbProblems(const TContextMenuItems& AItems) {
  std::vector<TVerbProblem> Problems;
  for (const TVerbCheck& Check : CheckVerbs(AItems)) {
    for (TVerbProblem& Problem : VerbProblems(Check)) Problems.push_back(std::move(Problem));
  }
  return Problems;
}

std::vector<WideString> StaleVerbs(const TContextMenuItems& AItems) {
  std::vector<WideString> Names;
  for (const TVerbCheck& Check : CheckVerbs(AItems)) {
    // Tests the program's status directly instead of using VerbProblems, whose list also holds
    // missing icons and would make those verbs stale.
    if (Check.Program.Status == TProgramStatus::Missing) Names.push_back(Check.Verb);
  }
  return Names;
}
