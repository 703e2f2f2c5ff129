#pragma once
// The entries of an extension in the registry, planted and read back past the windows and the
// form logic, in the shape of the list's rows. Apart from the tests that use them because the
// platform's registry header and <windows.h> do not mix.

#include <ostream>
#include <string>
#include <vector>

#include "app/FormLogic.h"
#include "platform/text/Text.h"

// Next to the row type, where the test framework looks for it.
void PrintTo(const TListRow& ARow, std::ostream* AOut);

namespace quorvane::test {

// An entry as the list shows it: {u"Item1"} has a name only.
using Entry = TListRow;

// Saves the entries for the extension (without its dot) through the component.
void Seed(const std::vector<Entry>& AEntries, const WideString& AExt = u"pas");
// The extension's entries as the component loads them.
std::vector<Entry> Stored(const WideString& AExt = u"pas");
// The entry's caption as stored, read past the component so that a broken entry cannot hide
// it; "<missing>" without the entry.
WideString StoredCaption(const WideString& AName, const WideString& AExt = u"pas");
// An entry key with a command key whose caption is a number: loading it fails with the
// registry's message.
void PlantUnreadableEntry(const WideString& AName, const WideString& AExt = u"pas");

// Three entries, build, edit and view, with every value a save writes and each of the options
// Extended, LegacyDisable and Position in another form (an empty text, a number, small
// letters), planted past the component.
void SeedWithOptions(const WideString& AExt = u"pas");
// The extension key and everything below it, as registry snapshot lines.
std::vector<std::string> StoredBytes(const WideString& AExt = u"pas");
// Of such lines, those of the options Extended, LegacyDisable and Position.
std::vector<std::string> OptionLines(const std::vector<std::string>& ALines);

}  // namespace quorvane::test
