// The component's .reg export against the system's own registry editor: the same keys exported
// by regedit.exe and by the component give the same bytes, and reg.exe imports the component's
// file back into every value's type and bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/files/Files.h"
#include "tests/support/RegistrySnapshot.h"
#include "tests/support/TestRegistry.h"

namespace {

constexpr DWORD kNone = REG_NONE, kSz = REG_SZ, kExpandSz = REG_EXPAND_SZ, kBinary = REG_BINARY,
                kDword = REG_DWORD, kMultiSz = REG_MULTI_SZ, kQword = REG_QWORD;

std::string Utf16(const std::u16string& Text, bool Terminate = true) {
  std::string Out;
  for (const char16_t C : Text) {
    Out += static_cast<char>(C & 0xFF);
    Out += static_cast<char>(C >> 8);
  }
  if (Terminate) Out.append(2, '\0');
  return Out;
}

std::wstring Win(const std::u16string& Text) { return std::wstring(Text.begin(), Text.end()); }

// Runs a program of the system and waits for it: regedit.exe is a windowed program, which a
// command processor would not wait for.
DWORD RunProgram(const std::u16string& CommandLine) {
  std::wstring Line = Win(CommandLine);
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup,
                      &Process)) {
    return static_cast<DWORD>(-1);
  }
  WaitForSingleObject(Process.hProcess, 60000);
  DWORD Code = static_cast<DWORD>(-1);
  GetExitCodeProcess(Process.hProcess, &Code);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return Code;
}

std::u16string TempFile(const std::u16string& Name) {
  wchar_t Dir[MAX_PATH + 1];
  const DWORD Length = GetTempPathW(MAX_PATH + 1, Dir);
  return std::u16string(Dir, Dir + Length) + Name;
}

// The file's text for a readable failure: UTF-16 after the mark, in UTF-8.
std::string Shown(const std::string& Bytes) {
  std::u16string Text;
  for (std::size_t I = 2; I + 1 < Bytes.size(); I += 2) {
    Text += static_cast<char16_t>(static_cast<unsigned char>(Bytes[I]) |
                                  (static_cast<unsigned char>(Bytes[I + 1]) << 8));
  }
  return WideToUtf8(Text);
}

void Put(const std::u16string& Key, const std::u16string& Name, DWORD Type,
         const std::string& Data) {
  HKEY Handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Win(Key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &Handle, nullptr),
            ERROR_SUCCESS);
  const LONG Status =
      RegSetValueExW(Handle, Win(Name).c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.data()),
                     static_cast<DWORD>(Data.size()));
  RegCloseKey(Handle);
  ASSERT_EQ(Status, ERROR_SUCCESS) << WideToUtf8(Key) << " " << WideToUtf8(Name);
}

// Every key below Key with every value's type and bytes.
std::vector<std::string> Snapshot(const std::u16string& Key) {
  return quorvane::test::RegistrySnapshot(Key, quorvane::test::kSnapshotClassesRoot, true);
}

std::string Counting(std::size_t Count) {
  std::string Data;
  for (std::size_t I = 0; I < Count; ++I) Data += static_cast<char>(I & 0xFF);
  return Data;
}

class RegEdit : public ::testing::Test {
 protected:
  // Values of every kind, each name planted in the order the registry lists them, so that the
  // order the editor writes is the order of the component's export.
  void PlantCommon() {
    Put(ExtKey, u"", kSz, Utf16(u"Alias"));
    Put(ExtKey, u"Content Type", kSz, Utf16(u"text/x-\"q\"\\\u00e9\u20ac"));
    const std::u16string Open = ExtKey + u"\\shell\\open";
    Put(Open, u"", kSz, Utf16(u"&Open it"));
    Put(Open, u"a", kBinary, Counting(200));
    Put(Open, u"abc", kBinary, Counting(200));
    Put(Open, u"abcd", kBinary, Counting(75));
    Put(Open, u"dw", kDword, std::string("\x01\x02\x03\xff", 4));
    Put(Open, u"empty", kBinary, "");
    Put(Open, u"expand", kExpandSz, Utf16(u"%SystemRoot%\\notepad.exe"));
    Put(Open, u"Extended", kSz, Utf16(u""));
    Put(Open, u"icon", kSz, Utf16(u""));
    Put(Open, u"multi", kMultiSz, Utf16(u"one") + Utf16(u"two") + Utf16(u""));
    Put(Open, u"none", kNone, std::string("\0\0", 2));
    Put(Open, u"own type", 0x100, "\x01");
    Put(Open, u"q", kQword, std::string("\x55\x44\x33\x22\x11\0\0\0", 8));
    Put(Open, u"\u00dcn\u00ef\"\\", kSz, Utf16(u"\u00dcmlaut"));
    Put(Open + u"\\command", u"", kSz, Utf16(u"notepad.exe \"%1\""));
    Put(ExtKey + u"\\shell\\A", u"", kSz, Utf16(u"upper"));
    Put(ExtKey + u"\\shell\\b\\deeper", u"v", kSz, Utf16(u"d"));
    Put(ExtKey + u"\\shell\\b\\deeper\\deepest", u"", kBinary, Counting(1));
  }

  [[nodiscard]] std::string EditorExport() const {
    const std::u16string File = TempFile(Ext + u"-editor.reg");
    DeleteFileW(Win(File).c_str());
    EXPECT_EQ(
        RunProgram(u"regedit.exe /e \"" + File + u"\" \"HKEY_CLASSES_ROOT\\" + ExtKey + u"\""), 0u);
    std::string Bytes;
    EXPECT_TRUE(ReadWholeFile(File, Bytes));
    DeleteFileW(Win(File).c_str());
    return Bytes;
  }

  TestRegistry Store;
  std::u16string Ext = Store.UniqueName(u"qvedit");
  std::u16string ExtKey = u"." + Ext;
};

TEST_F(RegEdit, TheExportIsTheSystemEditorsByteForByte) {
  PlantCommon();
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  const std::string Ours = Menu.ExportToBytes();
  const std::string Theirs = EditorExport();
  // Compared as text first, for a readable difference.
  EXPECT_EQ(Shown(Ours), Shown(Theirs));
  EXPECT_TRUE(Ours == Theirs);
}

TEST_F(RegEdit, RegImportReadsTheExportBackIntoEveryValuesTypeAndBytes) {
  PlantCommon();
  // Texts that "..." could not carry, which the component writes as hex(1): (the system's
  // editor escapes a line break as \r\n, and cuts the others short or pads them).
  const std::u16string Odd = ExtKey + u"\\shell\\odd";
  Put(Odd, u"cr lf", kSz, Utf16(u"one\r\ntwo"));
  Put(Odd, u"inner nul", kSz, Utf16(u"a") + Utf16(u"b"));
  Put(Odd, u"no data", kSz, "");
  Put(Odd, u"no nul", kSz, Utf16(u"x", false));
  // Not one of half a character: reg.exe itself reads hex(1):61 back as other bytes.
  // The system's editor writes a dword of another size as dword: too, reading past a shorter
  // one's data; hex(4): keeps what is there.
  Put(Odd, u"short dword", kDword, std::string("\x01\x02", 2));
  Put(Odd, u"long dword", kDword, std::string("\x01\x02\x03\x04\x05", 5));
  const auto Before = Snapshot(ExtKey);

  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  const std::u16string File = TempFile(Ext + u"-component.reg");
  Menu.ExportToFile(File);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, Win(ExtKey).c_str()), ERROR_SUCCESS);
  ASSERT_NE(Snapshot(ExtKey), Before);

  EXPECT_EQ(RunProgram(u"reg.exe import \"" + File + u"\""), 0u);
  DeleteFileW(Win(File).c_str());
  EXPECT_EQ(Snapshot(ExtKey), Before);
}

}  // namespace
