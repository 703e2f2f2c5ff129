#pragma once
// A verb's Windows command line in the forms of the Linux file managers' action files, through
// one table of placeholders:
//
//   Windows            Dolphin (desktop entry)   Nemo            Thunar (/bin/sh)
//   %1, %L  one path   %f                        %F, Selection=s %f
//   %*      all paths  %F                        %F, notnone     %F
//   %V, %W  folder     (sh -c, "${1%/*}")        %P              %d
//
// On a folder (Directory) %V is the folder itself, as %1 is; on a folder's background every
// path is the folder shown (Dolphin %f, Nemo %P with Selection=none, Thunar %f).
//
// Quoted or not, a placeholder stands for the whole path; every other piece of the command is
// quoted for the format that reads it, so that no file name or text can add to what runs.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/text/Text.h"

// What a menu's item is: a file, a folder, or the background of the folder shown.
enum class TDesktopMatch : std::uint8_t { Files, Folders, Background };

// How the file managers run one command; the texts are the Exec (command) values as their
// parsers return them, before a key file's own escaping.
struct TDesktopCommand {
  // Empty when the command is projected; else why not, naming the part.
  WideString Reason;
  std::string Dolphin;
  std::string Nemo;
  std::string Thunar;
  // The command takes every selected path (%*), not one.
  bool AllPaths = false;
};

// Where a program is: true when AProgram (a bare name or a path, UTF-8) names an executable
// file on this system.
using TProgramLookup = std::function<bool(const std::string& AProgram)>;

// An executable file, a bare name looked up on PATH.
[[nodiscard]] bool FindProgramOnPath(const std::string& AProgram);

// ACommand as stored; with AExpands (REG_EXPAND_SZ) its %NAME% variables are expanded first,
// and one that is not set is a reason. %2 ... %9 and every other code without a Linux form,
// a program given as a Windows path or not found through ALookup, are reasons too.
// AMatch: what the placeholders stand for.
[[nodiscard]] TDesktopCommand TranslateDesktopCommand(const WideString& ACommand, bool AExpands,
                                                      const TProgramLookup& ALookup,
                                                      TDesktopMatch AMatch = TDesktopMatch::Files);
