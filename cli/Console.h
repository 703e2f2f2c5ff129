#pragma once
// The program's text streams: UTF-8 where they are files or pipes, the console's own wide
// output on a Windows console; registry text made safe to print.

#include <string>
#include <string_view>

#include "platform/classes/SysUtils.h"
#include "platform/text/Text.h"

namespace shellverbs {

// Standard output and standard error as the program writes them.
enum class TStream { Out, Err };

// Output that did not reach its file, pipe or console, or input that could not be read: the
// command fails with it.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// Sets the streams up once, before the first write: binary, so that nothing rewrites line ends
// or bytes of a .reg file; a closed pipe fails a write instead of ending the program.
void InitConsole();

// Writes UTF-8 text: converted to the console's wide output on a Windows console, as it is
// elsewhere. Raises EStreamError when not all of it was written.
void WriteText(TStream Stream, std::string_view Utf8);
// Writes bytes unchanged (a .reg file to standard output); raises EStreamError likewise.
void WriteBytes(std::string_view Bytes);
// All of standard input, unchanged; raises EStreamError when it cannot be read.
[[nodiscard]] std::string ReadAllInput();

// Text for a line of text output, in UTF-8, with only what could fake a line or move the
// cursor escaped: C0 controls, DEL and C1 controls as \xHH, the bidirectional controls
// (U+202A to U+202E, U+2066 to U+2069) and the line and paragraph separators (U+2028, U+2029)
// as \uHHHH. Everything else, backslashes too, prints as it is, so that a listed path can be
// copied; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string Printable(std::u16string_view Text);

}  // namespace shellverbs
