#pragma once
// The tool's commands, over the component's public interface only. Each one raises the
// component's or the accessor's exception when the registry or a check refuses.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "component/uFileCtrls.h"

namespace shellverbs {

// Where a command reads or writes, as the component's properties.
struct TPlace {
  TContextMenuScope Scope = TContextMenuScope::Classes;
  TContextMenuTarget Target = TContextMenuTarget::Explorer;
  // A command that writes first exports the extension into a new .reg file there; empty: no
  // backup.
  std::string BackupFolder;
  // A command that writes checks and reads as always, then writes nothing (no backup either)
  // and only returns what it would change.
  bool DryRun = false;
};

// A command line that asks for what cannot be, found only once the registry is read: a usage
// error all the same. Its message says what is wrong.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

// Where the commands that write work unless told otherwise: for the current user, who needs no
// administrator rights, in the key Explorer reads.
inline constexpr TContextMenuScope kWriteScope = TContextMenuScope::User;
inline constexpr TContextMenuTarget kWriteTarget = TContextMenuTarget::Explorer;

// What `set` changes; a field not given stays as it is.
struct TVerbChange {
  std::optional<std::string> Caption;
  std::optional<std::string> Command;
  std::optional<std::string> Icon;
  std::optional<bool> Extended;
  std::optional<TContextMenuPosition> Position;
};

// The extension as the component's Ext: a leading dot is dropped; "*" is all files.
[[nodiscard]] ShortString ExtOf(const std::string& AExt);

// The verbs and where they live, as text or as one JSON object.
[[nodiscard]] std::string ListVerbs(const std::string& AExt, const TPlace& APlace, bool AJson);
// The key Explorer reads and why, and where each scope and target writes; only the given
// scope or target when one is given.
[[nodiscard]] std::string DescribeWhere(const std::string& AExt,
                                        std::optional<TContextMenuScope> AScope,
                                        std::optional<TContextMenuTarget> ATarget, bool AJson);
// Each command that writes returns the changes it made, or in a dry run would make, in their
// order (TContextMenu::Changes).
using TChanges = std::vector<TRegChange>;

// Raised by a command that writes when the registry refused a write after others were made:
// the message is the refusal's, Made() what reached the registry before it.
class EWritesCutShort : public Exception {
 public:
  EWritesCutShort(const WideString& AMessage, TChanges AMade)
      : Exception(AMessage), FMade(std::move(AMade)) {}
  [[nodiscard]] const TChanges& Made() const noexcept { return FMade; }

 private:
  TChanges FMade;
};

// Adds the verb, or changes the one of that name (letter case aside), and saves. A new verb
// needs a command (EUsageError without one).
[[nodiscard]] TChanges SetVerb(const std::string& AExt, const TPlace& APlace,
                               const std::string& AName, const TVerbChange& AChange);
// Turns the verb's LegacyDisable option on or off and saves; the verb must exist.
[[nodiscard]] TChanges SetVerbDisabled(const std::string& AExt, const TPlace& APlace,
                                       const std::string& AName, bool ADisabled);
// Writes the verb order (the shell key's default value): the named verbs first, the first the
// default verb; the others keep their place after them, as Explorer shows them. Each name must
// be a verb there (letter case aside; stored as the verb's name) and named once. Writes only
// when the order changes.
[[nodiscard]] TChanges OrderVerbs(const std::string& AExt, const TPlace& APlace,
                                  const std::vector<std::string>& ANames);
// Deletes the verb's key with its subtree; the verb's key must exist.
[[nodiscard]] TChanges RemoveVerb(const std::string& AExt, const TPlace& APlace,
                                  const std::string& AName);

// The extension's keys in the place as a .reg file: its bytes, or written into the file. An
// extension without keys there is refused: such a file would restore nothing.
[[nodiscard]] std::string ExportVerbs(const std::string& AExt, const TPlace& APlace);
void ExportVerbsToFile(const std::string& AExt, const TPlace& APlace, const std::string& AFile);

// Imports a .reg file into the keys of the extension. The file's first key below a classes root
// gives the scope, and the system target when it is below SystemFileAssociations (else the key
// Explorer reads); a given scope or target takes the place of the file's. Replace leaves the
// keys exactly as the file holds them.
[[nodiscard]] TChanges ImportVerbs(const std::string& AExt, std::string_view ABytes,
                                   std::optional<TContextMenuScope> AScope,
                                   std::optional<TContextMenuTarget> ATarget,
                                   const TPlace& AOptions, TRegImportMode AMode);
[[nodiscard]] TChanges ImportVerbsFromFile(const std::string& AExt, const std::string& AFile,
                                           std::optional<TContextMenuScope> AScope,
                                           std::optional<TContextMenuTarget> ATarget,
                                           const TPlace& AOptions, TRegImportMode AMode);

// One line for each change, "set", "deleted" or in a dry run "would set", "would delete", with
// the key and the value; "Nothing to change." when there is none.
[[nodiscard]] std::string ChangeLines(const TChanges& AChanges, bool ADryRun);

}  // namespace shellverbs
