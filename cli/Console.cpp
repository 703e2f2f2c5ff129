/*
 * Moves text and bytes between the program and its standard streams, and escapes registry text for
 * printing. WriteText and WriteBytes both end in WriteRaw, except that text for a Windows console
 * goes through WriteConsoleW; either way a failed write raises EStreamError through Fail.
 * InitConsole has to run before the streams are used, because it changes their modes or the signal
 * handling for the whole process. Printable writes nothing itself: its result is passed on to be
 * written.
 */
#include "cli/Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#endif

namespace shellverbs {

namespace {

// Tab and line feed count as controls too, so a value of several lines stays on one output line.
bool IsControl(char16_t C) { return C < 0x20 || (C >= 0x7F && C <= 0x9F); }

bool IsLayoutControl(char16_t C) {
  return (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069) || C == 0x2028 || C == 0x2029;
}

std::FILE* FileOf(TStream Stream) { return Stream == TStream::Out ? stdout : stderr; }

[[noreturn]] void Fail(TStream Stream, const std::string& Cause) {
  WideString Message(Stream == TStream::Out ? u"Cannot write to standard output"
                                            : u"Cannot write to standard error");
  if (!Cause.empty()) Message += u": " + Utf8ToWide(Cause);
  throw EStreamError(Message);
}

void WriteRaw(TStream Stream, std::string_view Bytes) {
  std::FILE* File = FileOf(Stream);
  // Cleared first, so that an error left by an earlier call is not reported as the cause of this
  // one.
  errno = 0;
  const bool Written = std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
  // Flushed at once: a failure belongs to this command, and nothing is left for the exit.
  if (!Written || std::fflush(File) != 0) {
    // Saved before clearerr and the building of the message, which may change errno.
    const int Cause = errno;
    std::clearerr(File);
    Fail(Stream, Cause != 0 ? std::strerror(Cause) : std::string());
  }
}

#ifdef _WIN32
// The console's handle when the stream is one; nothing when it is redirected.
HANDLE ConsoleOf(TStream Stream) {
  HANDLE Handle = GetStdHandle(Stream == TStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD Mode = 0;
  // GetConsoleMode fails on a file or pipe, and that is the test; the mode it returns is not used.
  if (Handle == INVALID_HANDLE_VALUE || Handle == nullptr || !GetConsoleMode(Handle, &Mode)) {
    return nullptr;
  }
  return Handle;
}
#endif

}  // namespace

void InitConsole() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#else
  // With the signal ignored, a write to a closed pipe returns EPIPE, which WriteRaw turns into
  // EStreamError.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void WriteText(TStream Stream, std::string_view Utf8) {
#ifdef _WIN32
  if (HANDLE Console = ConsoleOf(Stream)) {
    // WriteConsoleW bypasses the stdio buffer, so what is still in there has to go out first to
    // keep the order.
    std::fflush(FileOf(Stream));
    const WideString Wide = Utf8ToWide(Utf8);
    const auto* Data = reinterpret_cast<const wchar_t*>(Wide.data());
    std::size_t Left = Wide.size();
    while (Left > 0) {
      // The console takes a limited amount per call.
      const DWORD Chunk = static_cast<DWORD>(Left < 8192 ? Left : 8192);
      DWORD Written = 0;
      if (!WriteConsoleW(Console, Data, Chunk, &Written, nullptr) || Written == 0) {
        Fail(Stream, "error " + std::to_string(GetLastError()));
      }
      // Advances by what was taken, not by what was offered: 10000 units go out as 8192 and 1808
      // if each call takes its whole chunk.
      Data += Written;
      Left -= Written;
    }
    return;
  }
#endif
  WriteRaw(Stream, Utf8);
}

void WriteBytes(std::string_view Bytes) { WriteRaw(TStream::Out, Bytes); }

std::string ReadAllInput() {
  std::string Bytes;
  char Buffer[65536];
  std::size_t Read = 0;
  while ((Read = std::fread(Buffer, 1, sizeof Buffer, stdin)) > 0) Bytes.append(Buffer, Read);
  // Part of a file is no file: an import of what was read so far would restore the wrong keys.
  if (std::ferror(stdin)) {
    const int Cause = errno;
    throw EStreamError(u"Cannot read standard input" +
                       (Cause != 0 ? u": " + Utf8ToWide(std::strerror(Cause)) : WideString()));
  }
  return Bytes;
}

std::string Printable(std::u16string_view Text) {
  // Controls as \x1b, the others as Unicode writes code points (\u202E).
  static constexpr char Lower[] = "0123456789abcdef";
  static constexpr char Upper[] = "0123456789ABCDEF";
  std::string Out;
  std::size_t Start = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    const bool Control = IsControl(C);
    // Surrogates match neither test, so a pair is never split between two runs.
    if (!Control && !IsLayoutControl(C)) continue;
    Out += WideToUtf8(Text.substr(Start, I - Start));
    const char* Hex = Control ? Lower : Upper;
    if (Control) {
      Out += "\\x";
    } else {
      Out += "\\u";
      // U+202E gives the digits 2, 0, 2, E; a control skips the first two, so 0x1B gives 1b.
      Out += Hex[(C >> 12) & 0xF];
      Out += Hex[(C >> 8) & 0xF];
    }
    Out += Hex[(C >> 4) & 0xF];
    Out += Hex[C & 0xF];
    Start = I + 1;
  }
  // The rest after the last escape, or the whole text if nothing was escaped; Start may equal the
  // size, which gives an empty piece.
  Out += WideToUtf8(Text.substr(Start));
  return Out;
}

}  // namespace shellverbs
