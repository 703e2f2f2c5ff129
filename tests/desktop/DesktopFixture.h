#pragma once
// The environment every desktop test runs in: the projection on, over temporary XDG folders of
// its own, with the test's own store; and the readers of what the projection wrote there, with
// the file managers' own parsers.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/TestRegistry.h"

std::string U8(std::u16string_view Text);
std::string ReadText(const std::filesystem::path& Path);
void WriteText(const std::filesystem::path& Path, const std::string& Text);
// A key file's string as GLib reads it; "<missing>" when it has none.
std::string KeyString(const std::filesystem::path& Path, const char* Group, const char* Key);

class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets a variable for this test only; TearDown puts the old value back.
  void Set(const std::string& Name, const std::string& Value);

  [[nodiscard]] std::filesystem::path Dolphin(const std::string& Stem) const;
  [[nodiscard]] std::filesystem::path Nemo(const std::string& Stem, const std::string& Id) const;
  [[nodiscard]] std::filesystem::path Uca() const;
  // The Thunar action of that unique-id; an empty node when there is none.
  pugi::xml_node ThunarAction(pugi::xml_document& Doc, const std::string& Id) const;

#ifdef QUORVANE_KIO_CLIENT
  struct TKioRun {
    bool Exited = false;  // and with status 0
    std::string Listed;
  };
  // Runs the KIO client offscreen with these arguments (the file, then pairs of an action's
  // path in the menu and the file it leaves): what it listed, and whether it ended well.
  TKioRun RunKioClient(const std::vector<std::string>& Args);
#endif

  TestRegistry Registry;
  std::filesystem::path Root;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};
