#pragma once
// The .pas entries in the registry, planted and read back past the window; apart from the
// window's tests because the platform's registry header and <windows.h> do not mix.

#include <ostream>
#include <utility>
#include <vector>

#include "platform/Text.h"

namespace quorvane::test {

struct Entry {
  Entry(WideString AName, WideString ACaption = {}, WideString ACommand = {}, WideString AIcon = {})
      : Name(std::move(AName)),
        Caption(std::move(ACaption)),
        Command(std::move(ACommand)),
        Icon(std::move(AIcon)) {}
  WideString Name;
  WideString Caption;
  WideString Command;
  WideString Icon;
  friend bool operator==(const Entry&, const Entry&) = default;
};

void PrintTo(const Entry& E, std::ostream* Out);

// Saves the entries for .pas through the component.
void Seed(const std::vector<Entry>& Entries);
// The .pas entries as the component loads them.
std::vector<Entry> Stored();
// The entry's caption as stored, read past the component so that a broken entry cannot hide
// it; "<missing>" without the entry.
WideString StoredCaption(const WideString& Name);
// An entry key with a command key whose caption is a number: loading it fails.
void PlantUnreadableEntry(const WideString& Name);

}  // namespace quorvane::test
