#include "cli/Console.h"

#include <cstdio>
#include <iterator>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace shellverbs {

namespace {

bool IsControl(char16_t C) { return C < 0x20 || (C >= 0x7F && C <= 0x9F); }

std::FILE* FileOf(TStream Stream) { return Stream == TStream::Out ? stdout : stderr; }

void WriteRaw(std::FILE* File, std::string_view Bytes) {
  std::fwrite(Bytes.data(), 1, Bytes.size(), File);
  std::fflush(File);
}

#ifdef _WIN32
// The console's handle when the stream is one; nothing when it is redirected.
HANDLE ConsoleOf(TStream Stream) {
  HANDLE Handle = GetStdHandle(Stream == TStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD Mode = 0;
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
#endif
}

void WriteText(TStream Stream, std::string_view Utf8) {
#ifdef _WIN32
  if (HANDLE Console = ConsoleOf(Stream)) {
    std::fflush(FileOf(Stream));
    const WideString Wide = Utf8ToWide(Utf8);
    const auto* Data = reinterpret_cast<const wchar_t*>(Wide.data());
    std::size_t Left = Wide.size();
    while (Left > 0) {
      // The console takes a limited amount per call.
      const DWORD Chunk = static_cast<DWORD>(Left < 8192 ? Left : 8192);
      DWORD Written = 0;
      if (!WriteConsoleW(Console, Data, Chunk, &Written, nullptr) || Written == 0) return;
      Data += Written;
      Left -= Written;
    }
    return;
  }
#endif
  WriteRaw(FileOf(Stream), Utf8);
}

void WriteBytes(std::string_view Bytes) { WriteRaw(stdout, Bytes); }

std::string ReadAllInput() {
  std::string Bytes;
  char Buffer[65536];
  std::size_t Read = 0;
  while ((Read = std::fread(Buffer, 1, sizeof Buffer, stdin)) > 0) Bytes.append(Buffer, Read);
  return Bytes;
}

std::string Printable(std::u16string_view Text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Out;
  std::size_t Start = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    if (!IsControl(C) && C != u'\\') continue;
    Out += WideToUtf8(Text.substr(Start, I - Start));
    if (C == u'\\') {
      Out += "\\\\";
    } else {
      Out += "\\x";
      Out += Hex[(C >> 4) & 0xF];
      Out += Hex[C & 0xF];
    }
    Start = I + 1;
  }
  Out += WideToUtf8(Text.substr(Start));
  return Out;
}

}  // namespace shellverbs
