#include "component/DesktopCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/classes/SysUtils.h"

namespace {

enum class TPieceKind { Literal, Path, AllPaths, Folder };

struct TPiece {
  TPieceKind Kind = TPieceKind::Literal;
  std::string Text;
};

using TArgument = std::vector<TPiece>;

bool IsSpace(char16_t C) { return C == u' ' || C == u'\t'; }

// A name between two % signs that can be a variable's: not a placeholder such as %1%, no
// blank or quote (those are two placeholders with text between).
bool IsVariableName(std::u16string_view Name) {
  if (Name.size() < 2) return false;
  for (const char16_t C : Name) {
    if (C == u' ' || C == u'\t' || C == u'"' || C == u'\r' || C == u'\n') return false;
  }
  return true;
}

// As Windows expands a REG_EXPAND_SZ value, except that a variable that is not set is a
// reason: the command would run with the name in it.
WideString ExpandVariables(const WideString& Text, WideString& Reason) {
  return ExpandEnvironmentText(
      Text,
      [&Reason](std::u16string_view Name) {
        Reason = u"the environment variable %" + WideString(Name) + u"% is not set";
        return false;
      },
      IsVariableName);
}

void AddText(TArgument& Arg, const std::string& Text) {
  if (Arg.empty() || Arg.back().Kind != TPieceKind::Literal) Arg.push_back({});
  Arg.back().Text += Text;
}

void AddText(TArgument& Arg, char16_t C) { AddText(Arg, WideToUtf8(std::u16string_view(&C, 1))); }

// The placeholder at Text[At] (a %), added to Arg; false with a reason for a code that has no
// Linux form. A % before anything but a letter, digit or * is the character itself.
bool AddPlaceholder(std::u16string_view Text, std::size_t& At, TArgument& Arg, WideString& Reason,
                    TDesktopMatch Match) {
  const char16_t C = At + 1 < Text.size() ? Text[At + 1] : u'\0';
  const bool Letter = (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
  const bool Digit = C >= u'0' && C <= u'9';
  if (!Letter && !Digit && C != u'*' && C != u'~') {
    AddText(Arg, u'%');
    ++At;
    return true;
  }
  At += 2;
  // On the background every path is the folder shown, one path.
  const bool Background = Match == TDesktopMatch::Background;
  switch (C) {
    case u'1':
    case u'L':
    case u'l':
      Arg.push_back({TPieceKind::Path, {}});
      return true;
    case u'*':
      Arg.push_back({Background ? TPieceKind::Path : TPieceKind::AllPaths, {}});
      return true;
    case u'V':
    case u'v':
      // A folder's %V is the folder itself.
      Arg.push_back({Match == TDesktopMatch::Files ? TPieceKind::Folder : TPieceKind::Path, {}});
      return true;
    case u'W':
    case u'w':
      Arg.push_back({Background ? TPieceKind::Path : TPieceKind::Folder, {}});
      return true;
    default:
      break;
  }
  const WideString Code = u"%" + WideString(1, C);
  if (C >= u'2' && C <= u'9') {
    Reason = u"the placeholder " + Code + u" (the " + WideString(1, C) +
             u"th argument) has no Linux form";
  } else {
    Reason = u"the placeholder " + Code + u" has no Linux form";
  }
  return false;
}

// The command line split as Windows splits it: the program up to its closing quote or the
// first blank, the arguments by the C runtime's rules (2n backslashes and a quote: n and a
// quote that opens or closes; 2n+1: n and a literal quote).
bool SplitCommand(std::u16string_view Text, std::vector<TArgument>& Out, WideString& Reason,
                  TDesktopMatch Match) {
  std::size_t At = 0;
  while (At < Text.size() && IsSpace(Text[At])) ++At;
  if (At == Text.size()) {
    Reason = u"the command is empty";
    return false;
  }
  {
    TArgument Program;
    const bool Quoted = Text[At] == u'"';
    if (Quoted) ++At;
    while (At < Text.size() && (Quoted ? Text[At] != u'"' : !IsSpace(Text[At]))) {
      if (Text[At] == u'%') {
        if (!AddPlaceholder(Text, At, Program, Reason, Match)) return false;
      } else {
        AddText(Program, Text[At++]);
      }
    }
    if (Quoted && At < Text.size()) ++At;
    Out.push_back(std::move(Program));
  }
  for (;;) {
    while (At < Text.size() && IsSpace(Text[At])) ++At;
    if (At == Text.size()) break;
    TArgument Arg;
    bool InQuotes = false;
    bool Any = false;
    while (At < Text.size()) {
      const char16_t C = Text[At];
      if (C == u'\\') {
        std::size_t Count = 0;
        while (At + Count < Text.size() && Text[At + Count] == u'\\') ++Count;
        if (At + Count < Text.size() && Text[At + Count] == u'"') {
          AddText(Arg, std::string(Count / 2, '\\'));
          At += Count;
          if (Count % 2 == 1) {
            AddText(Arg, u'"');
            ++At;
          }
        } else {
          AddText(Arg, std::string(Count, '\\'));
          At += Count;
        }
      } else if (C == u'"') {
        if (InQuotes && At + 1 < Text.size() && Text[At + 1] == u'"') {
          AddText(Arg, u'"');
          At += 2;
        } else {
          InQuotes = !InQuotes;
          ++At;
        }
      } else if (!InQuotes && IsSpace(C)) {
        break;
      } else if (C == u'%') {
        if (!AddPlaceholder(Text, At, Arg, Reason, Match)) return false;
      } else {
        AddText(Arg, C);
        ++At;
      }
      Any = true;
    }
    if (Any && Arg.empty()) Arg.push_back({});
    Out.push_back(std::move(Arg));
  }
  return true;
}

bool HasKind(const TArgument& Arg, TPieceKind Kind) {
  for (const TPiece& P : Arg) {
    if (P.Kind == Kind) return true;
  }
  return false;
}

std::string DoublePercent(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    Out += C;
    if (C == '%') Out += '%';
  }
  return Out;
}

// Characters that need no quotes in any of the formats (and the shell).
bool IsPlain(const std::string& Text) {
  if (Text.empty()) return false;
  for (const char C : Text) {
    const bool Alnum = (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    if (!Alnum && std::string_view("_-./:=+,@").find(C) == std::string_view::npos) return false;
  }
  return true;
}

// One word for /bin/sh (and for GLib's command-line parser, which reads single quotes alike).
std::string ShellQuote(const std::string& Text) {
  if (IsPlain(Text)) return Text;
  std::string Out = "'";
  for (const char C : Text) {
    if (C == '\'') {
      Out += "'\\''";
    } else {
      Out += C;
    }
  }
  return Out + "'";
}

// One argument of a desktop entry's Exec: in double quotes when it has a reserved character,
// with ", `, $ and \ escaped inside them.
std::string DesktopQuote(const std::string& Text) {
  if (IsPlain(Text)) return Text;
  std::string Out = "\"";
  for (const char C : Text) {
    if (C == '"' || C == '`' || C == '$' || C == '\\') Out += '\\';
    Out += C;
  }
  return Out + "\"";
}

// A command whose pieces each format writes its own way: quoted literals, its codes.
struct TCodes {
  const char* Path;
  const char* AllPaths;
  const char* Folder;
};

std::string Render(const std::vector<TArgument>& Args, const TCodes& Codes, bool APercent) {
  std::string Out;
  for (const TArgument& Arg : Args) {
    if (!Out.empty()) Out += ' ';
    for (const TPiece& P : Arg) {
      switch (P.Kind) {
        case TPieceKind::Literal:
          Out += ShellQuote(APercent ? DoublePercent(P.Text) : P.Text);
          break;
        case TPieceKind::Path:
          Out += Codes.Path;
          break;
        case TPieceKind::AllPaths:
          Out += Codes.AllPaths;
          break;
        case TPieceKind::Folder:
          Out += Codes.Folder;
          break;
      }
    }
  }
  return Out;
}

// Dolphin's field codes may only stand alone, once, and there is none for the folder: such a
// command runs through sh -c, the paths as its arguments.
std::string RenderDolphin(const std::vector<TArgument>& Args, bool AAllPaths) {
  bool Wrap = false;
  int Codes = 0;
  for (const TArgument& Arg : Args) {
    for (const TPiece& P : Arg) {
      if (P.Kind == TPieceKind::Literal) continue;
      ++Codes;
      Wrap = Wrap || P.Kind == TPieceKind::Folder || Arg.size() > 1;
    }
  }
  Wrap = Wrap || Codes > 1;
  if (!Wrap) {
    std::string Out;
    for (const TArgument& Arg : Args) {
      if (!Out.empty()) Out += ' ';
      const TPiece& P = Arg.front();
      if (P.Kind == TPieceKind::Path) {
        Out += "%f";
      } else if (P.Kind == TPieceKind::AllPaths) {
        Out += "%F";
      } else {
        Out += DesktopQuote(DoublePercent(P.Text));
      }
    }
    return Out;
  }
  bool Folder = false;
  for (const TArgument& Arg : Args) Folder = Folder || HasKind(Arg, TPieceKind::Folder);
  std::string Script = Folder ? "d=${1%/*}; [ -n \"$d\" ] || d=/; exec " : "exec ";
  Script += Render(Args, {"\"$1\"", "\"$@\"", "\"$d\""}, false);
  return "sh -c " + DesktopQuote(DoublePercent(Script)) + " sh " + (AAllPaths ? "%F" : "%f");
}

bool IsWindowsPath(const std::string& Program) {
  if (Program.find('\\') != std::string::npos) return true;
  const bool Drive =
      Program.size() >= 2 && Program[1] == ':' &&
      ((Program[0] >= 'A' && Program[0] <= 'Z') || (Program[0] >= 'a' && Program[0] <= 'z'));
  return Drive;
}

bool IsExecutableFile(const std::string& Path) {
  struct stat Info {};
  // The mode's bits too: access() grants root every file.
  return ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && (Info.st_mode & 0111) != 0 &&
         ::access(Path.c_str(), X_OK) == 0;
}

}  // namespace

bool FindProgramOnPath(const std::string& AProgram) {
  if (AProgram.empty()) return false;
  if (AProgram.find('/') != std::string::npos) return IsExecutableFile(AProgram);
  const char* Path = std::getenv("PATH");
  std::string_view Rest = Path ? Path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t Colon = Rest.find(':');
    const std::string_view Dir = Rest.substr(0, Colon);
    if (!Dir.empty() && IsExecutableFile(std::string(Dir) + "/" + AProgram)) return true;
    if (Colon == std::string_view::npos) return false;
    Rest.remove_prefix(Colon + 1);
  }
}

TDesktopCommand TranslateDesktopCommand(const WideString& ACommand, bool AExpands,
                                        const TProgramLookup& ALookup, TDesktopMatch AMatch) {
  TDesktopCommand Result;
  const WideString Text = AExpands ? ExpandVariables(ACommand, Result.Reason) : ACommand;
  if (!Result.Reason.empty()) return Result;
  std::vector<TArgument> Args;
  if (!SplitCommand(Text, Args, Result.Reason, AMatch)) return Result;

  const TArgument& Program = Args.front();
  if (Program.size() != 1 || Program.front().Kind != TPieceKind::Literal) {
    Result.Reason = u"the program's name is a placeholder";
    return Result;
  }
  const std::string& Name = Program.front().Text;
  if (IsWindowsPath(Name)) {
    Result.Reason = u"the program \"" + Utf8ToWide(Name) + u"\" is a Windows path";
    return Result;
  }
  if (!ALookup(Name)) {
    Result.Reason = u"the program \"" + Utf8ToWide(Name) + u"\" is not found on this system";
    return Result;
  }
  for (const TArgument& Arg : Args) {
    if (HasKind(Arg, TPieceKind::AllPaths)) {
      Result.AllPaths = true;
      if (Arg.size() > 1) {
        Result.Reason = u"the placeholder %* is part of a larger argument";
        return Result;
      }
    }
  }
  Result.Dolphin = RenderDolphin(Args, Result.AllPaths);
  // Nemo's background action has no selection: the folder shown is %P.
  Result.Nemo = AMatch == TDesktopMatch::Background ? Render(Args, {"%P", "%P", "%P"}, true)
                                                    : Render(Args, {"%F", "%F", "%P"}, true);
  Result.Thunar = Render(Args, {"%f", "%F", "%d"}, true);
  return Result;
}
