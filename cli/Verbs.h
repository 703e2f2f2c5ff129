#pragma once
// The tool's commands, over the component's public interface only. Each one raises the
// component's or the accessor's exception when the registry or a check refuses.

#include <optional>
#include <string>

#include "component/uFileCtrls.h"

namespace shellverbs {

// Where a command reads or writes, as the component's properties.
struct TPlace {
  TContextMenuScope Scope = TContextMenuScope::Classes;
  TContextMenuTarget Target = TContextMenuTarget::Explorer;
};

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
// Adds the verb, or changes the one of that name (letter case aside), and saves.
void SetVerb(const std::string& AExt, const TPlace& APlace, const std::string& AName,
             const TVerbChange& AChange);
// Turns the verb's LegacyDisable option on or off and saves; the verb must exist.
void SetVerbDisabled(const std::string& AExt, const TPlace& APlace, const std::string& AName,
                     bool ADisabled);

}  // namespace shellverbs
