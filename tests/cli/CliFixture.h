#pragma once
// What the end-to-end tests of shellverbs share: the built program, the registry it works on
// (the test's own), and a fixture with an extension of the test's own.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/classes/Forms.h"
#include "platform/registry/Registry.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/RegistrySnapshot.h"
#include "tests/support/TestRegistry.h"

namespace quorvane::test {

inline std::string U8(std::u16string_view Text) { return WideToUtf8(Text); }

// The program built next to this test; under Wine its host path through drive Z:.
inline std::string ToolPath() {
  std::string Path = QUORVANE_SHELLVERBS_PATH;
#ifdef _WIN32
  if (!Path.empty() && Path.front() == '/') Path = "Z:" + Path;
  for (char& C : Path) {
    if (C == '/') C = '\\';
  }
#endif
  return Path;
}

inline TRunResult Tool(const std::vector<std::string>& Args, const std::string& Input = {},
                       TRunOutput Output = TRunOutput::Captured) {
  return RunProgram(ToolPath(), Args, Input, Output);
}

inline constexpr char16_t kUserClasses[] = u"Software\\Classes\\";

inline void PutString(TRootKey Root, const WideString& Key, const WideString& Name,
                      const WideString& Value) {
  TRegistry Reg;
  Reg.SetRootKey(Root);
  ASSERT_TRUE(Reg.OpenKey(Key, true));
  Reg.WriteString(Name, Value);
}

inline std::optional<WideString> GetString(TRootKey Root, const WideString& Key,
                                           const WideString& Name) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(Root);
  if (!Reg.OpenKeyReadOnly(Key) || !Reg.ValueExists(Name)) return std::nullopt;
  return Reg.ReadString(Name);
}

inline bool HasValue(TRootKey Root, const WideString& Key, const WideString& Name) {
  return GetString(Root, Key, Name).has_value();
}

inline bool HasKey(TRootKey Root, const WideString& Key) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(Root);
  return Reg.KeyExists(Key);
}

// Every key and value below Key (RegistrySnapshot's lines, a line for each key too); empty
// when the key is missing.
inline std::vector<std::string> Snapshot(TRootKey Root, const WideString& Key) {
  return RegistrySnapshot(Key, Root, true);
}

// The text a window shows for the exception a call raises.
template <class TCall>
std::string MessageOf(TCall Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return U8(ErrorBoxText(E.Message()));
  }
  return "(no exception)";
}

// A folder made below the system's temporary folder, removed with all it holds at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& AName)
      : FPath(std::filesystem::temp_directory_path() / AName) {
    std::filesystem::create_directories(FPath);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return FPath; }

 private:
  std::filesystem::path FPath;
};

class ShellVerbsTest : public ::testing::Test {
 protected:
  ~ShellVerbsTest() override {
#ifdef _WIN32
    // The user's part of the classes root is not the test registry's to clean.
    try {
      TRegistry Reg;
      for (const TRootKey Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        Reg.SetRootKey(Root);
        for (const auto& Key : FCreated) Reg.DeleteKey(Key);
      }
    } catch (...) {
      // Best effort: the names are unique to the test.
    }
#endif
  }

  // A verb with its command key, in the user's classes of the extension.
  void PlantVerb(const WideString& Name, const WideString& Caption, const WideString& Command) {
    PutString(HKEY_CURRENT_USER, UserShell + u"\\" + Name, u"", Caption);
    PutString(HKEY_CURRENT_USER, UserShell + u"\\" + Name + u"\\command", u"", Command);
  }

  nlohmann::json ListJson(const std::vector<std::string>& Extra = {"--scope", "user"}) {
    std::vector<std::string> Args{"list", ExtArg, "--json"};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    const TRunResult Run = Tool(Args);
    EXPECT_EQ(Run.Code, 0) << Run.Err;
    return nlohmann::json::parse(Run.Out);
  }

  static const nlohmann::json* FindVerb(const nlohmann::json& List, const std::string& Name) {
    for (const auto& Verb : List.at("verbs")) {
      if (Verb.at("name") == Name) return &Verb;
    }
    return nullptr;
  }

  WideString Unique(const WideString& Stem) {
    WideString Name = Registry.UniqueName(Stem);
    FCreated.push_back(kUserClasses + Name);
    FCreated.push_back(kUserClasses + (u"." + Name));
    FCreated.push_back(kUserClasses + (u"SystemFileAssociations\\." + Name));
    return Name;
  }

  TestRegistry Registry;
  std::vector<WideString> FCreated;
  WideString Ext = Unique(u"qv");
  std::string ExtArg = U8(Ext);
  WideString UserExt = kUserClasses + (u"." + Ext);
  WideString UserShell = UserExt + u"\\shell";
};

}  // namespace quorvane::test
