#pragma once
// The program's text streams: UTF-8 where they are files or pipes, the console's own wide
// output on a Windows console; registry text made safe to print.

#include <string>
#include <string_view>

#include "platform/Text.h"

namespace shellverbs {

// Standard output and standard error as the program writes them.
enum class TStream { Out, Err };

// Sets the streams up once, before the first write: binary, so that nothing rewrites line ends
// or bytes of a .reg file.
void InitConsole();

// Writes UTF-8 text: converted to the console's wide output on a Windows console, as it is
// elsewhere.
void WriteText(TStream Stream, std::string_view Utf8);
// Writes bytes unchanged (a .reg file to standard output).
void WriteBytes(std::string_view Bytes);
// All of standard input, unchanged.
[[nodiscard]] std::string ReadAllInput();

// Registry text for a line of text output, in UTF-8: control characters (C0, DEL, C1) become
// \xHH and the backslash becomes \\, so that no name or value moves the cursor or starts a
// line of its own; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string Printable(std::u16string_view Text);

}  // namespace shellverbs
