#pragma once
// Checks for verbs that a removed program left behind: does the program that a verb's command
// starts still exist, and does its icon file. The checks work on the texts of a verb; only the
// App Paths lookup reads the registry, and nothing here writes.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text/Text.h"

class TContextMenuItem;
class TContextMenuItems;

// The registry key, below HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, whose subkeys register
// programs by file name ("tool.exe"), their default value the program's path.
inline constexpr char16_t AppPathsKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// The first word of a command line after its variables are expanded: the text inside the
// quotes of a quoted first word (to the end when the closing quote is missing), else the text
// up to the first space or tab. Leading white space is skipped; empty for an empty command.
[[nodiscard]] WideString ProgramOfCommand(const WideString& ACommand);

// The program names the system tries for a command line, in order, after its variables are
// expanded. A quoted first word is the one name. An unquoted line is split at white space the
// way CreateProcess does when the program is not given apart: for
// C:\Program Files\Tool\tool.exe %1 it tries C:\Program, then C:\Program Files\Tool\tool.exe,
// then the whole line; the first that exists is started. Empty for an empty command.
[[nodiscard]] std::vector<WideString> ProgramCandidates(const WideString& ACommand);

// How a program was found.
enum class TProgramStatus : std::uint8_t {
  AbsolutePath,  // a name with a folder in it, that file (or it with ".exe" appended)
  SearchPath,    // a bare name, on the search path (see FindOnSearchPath in platform/files/Programs.h)
  AppPaths,      // a bare name, registered under App Paths with a file that exists
  Missing,       // none of these
  NoProgram,     // the command has no program (empty or white space only)
};

struct TProgramCheck {
  TProgramStatus Status = TProgramStatus::NoProgram;
  // The program's name as the command gives it, variables expanded: the candidate that was
  // found, or when none was, the first candidate whose file name has an extension (else the
  // first word), which is what the command meant to start.
  WideString Program;
  // The file that was found; empty unless found.
  WideString Path;
};

// Looks up one program name, as the system does for a name without arguments: a name with a
// folder (or a drive) as that file, also with ".exe" appended when its file name has no
// extension; a bare name, also with ".exe" appended, on the search path, then in App Paths
// (HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE; the registered path's variables expanded
// and its quotes removed).
[[nodiscard]] TProgramCheck LocateProgram(const WideString& AProgram);

// Finds the program a command line starts: each of its ProgramCandidates through
// LocateProgram, the first found.
[[nodiscard]] TProgramCheck FindProgram(const WideString& ACommand);

enum class TIconStatus : std::uint8_t {
  Found,
  Missing,
  NoIcon,  // the verb has no icon
};

struct TIconCheck {
  TIconStatus Status = TIconStatus::NoIcon;
  // The icon's file, variables expanded, without its quotes and index (IconLocationFile).
  WideString File;
};

// Whether an icon location's file exists: the location with its variables expanded, as a
// whole (a file name may hold a comma) or as its file part; a bare name also on the search
// path (FileExistsOnSearchPath).
[[nodiscard]] TIconCheck CheckIconLocation(const WideString& AIcon);

// What a check found of one verb.
struct TVerbCheck {
  WideString Verb;
  TProgramCheck Program;
  TIconCheck Icon;
};

// A problem of one verb.
struct TVerbProblem {
  enum class TKind : std::uint8_t { ProgramMissing, IconMissing } Kind;
  WideString Verb;
  // The program's name (TProgramCheck::Program) or the icon's file (TIconCheck::File) that
  // was not found.
  WideString Detail;
};

[[nodiscard]] TVerbCheck CheckVerb(const WideString& AVerb, const WideString& ACommand,
                                   const WideString& AIcon);
// The problems of a check: a missing program first, then a missing icon. A verb without a
// program (NoProgram) has no program problem: it may be carried out another way.
[[nodiscard]] std::vector<TVerbProblem> VerbProblems(const TVerbCheck& ACheck);
[[nodiscard]] std::vector<TVerbProblem> VerbProblems(const WideString& AVerb,
                                                     const WideString& ACommand,
                                                     const WideString& AIcon);

// The check of one entry that runs a command line (Kind() Command), on its command exactly as
// stored (WideCommand); nothing for a submenu or a verb a COM object carries out.
[[nodiscard]] std::optional<TVerbCheck> CheckVerb(const TContextMenuItem& AItem);

// Checks every entry that has a command line, in the collection's order; an entry without one
// (a submenu, a verb carried out by a COM object) is left out and never counts as stale.
[[nodiscard]] std::vector<TVerbCheck> CheckVerbs(const TContextMenuItems& AItems);
// The problems of those entries, in the collection's order.
[[nodiscard]] std::vector<TVerbProblem> VerbProblems(const TContextMenuItems& AItems);
// The names of the entries whose program is missing, in the collection's order: the verbs a
// repair removes (after a backup). A missing icon alone makes no verb stale.
[[nodiscard]] std::vector<WideString> StaleVerbs(const TContextMenuItems& AItems);
