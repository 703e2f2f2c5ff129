/*
 * Gives each desktop test its own folder tree and environment, and reads back what was written
 * there. SetUp makes Root and redirects the XDG variables into it through Set, which records each
 * earlier value in Saved for TearDown. The path helpers build on Root, so they mean nothing before
 * SetUp has run.
 */
#include "tests/desktop/DesktopFixture.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/text/Text.h"

namespace fs = std::filesystem;

std::string U8(std::u16string_view Text) { return WideToUtf8(Text); }

std::string ReadText(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

void WriteText(const fs::path& Path, const std::string& Text) {
  fs::create_directories(Path.parent_path());
  std::ofstream(Path, std::ios::binary) << Text;
}

// A file GLib cannot load gives "<unreadable>", while a loaded file without the group or key gives
// "<missing>", so a failed comparison shows which happened.
std::string KeyString(const fs::path& Path, const char* Group, const char* Key) {
  GKeyFile* File = g_key_file_new();
  std::string Result = "<unreadable>";
  if (g_key_file_load_from_file(File, Path.c_str(), G_KEY_FILE_NONE, nullptr)) {
    gchar* Value = g_key_file_get_string(File, Group, Key, nullptr);
    Result = Value ? Value : "<missing>";
    g_free(Value);
  }
  g_key_file_free(File);
  return Result;
}

void DesktopFixture::SetUp() {
  static int Counter = 0;
  // The process id separates parallel runs and the counter separates tests within one, as in
  // qv-desktop-4242-0 and then qv-desktop-4242-1. A leftover folder of the same name is emptied
  // first.
  Root = fs::temp_directory_path() /
         ("qv-desktop-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++));
  fs::remove_all(Root);
  fs::create_directories(Root);
  Set("QUORVANE_DESKTOP", "on");
  Set("XDG_DATA_HOME", (Root / "data").string());
  Set("XDG_CONFIG_HOME", (Root / "config").string());
  Set("XDG_CONFIG_DIRS", (Root / "system").string());
}

void DesktopFixture::TearDown() {
  for (const auto& [Name, Old] : Saved) {
    if (Old) {
      ::setenv(Name.c_str(), Old->c_str(), 1);
    } else {
      ::unsetenv(Name.c_str());
    }
  }
  fs::remove_all(Root);
}

void DesktopFixture::Set(const std::string& Name, const std::string& Value) {
  const char* Old = std::getenv(Name.c_str());
  // The old value is copied before setenv, which may invalidate the pointer from getenv. An empty
  // optional marks a variable that was unset, as distinct from one set to an empty string.
  Saved.emplace_back(Name, Old ? std::optional<std::string>(Old) : std::nullopt);
  ::setenv(Name.c_str(), Value.c_str(), 1);
}

fs::path DesktopFixture::Dolphin(const std::string& Stem) const {
  return Root / "data/kio/servicemenus" / ("quorvane-" + Stem + ".desktop");
}

fs::path DesktopFixture::Nemo(const std::string& Stem, const std::string& Id) const {
  return Root / "data/nemo/actions" / ("quorvane-" + Stem + "-" + Id + ".nemo_action");
}

fs::path DesktopFixture::Uca() const { return Root / "config/Thunar/uca.xml"; }

// The caller owns Doc because the returned node is only a handle into it; loading Doc again
// invalidates nodes from an earlier call.
pugi::xml_node DesktopFixture::ThunarAction(pugi::xml_document& Doc, const std::string& Id) const {
  EXPECT_TRUE(Doc.load_file(Uca().c_str()));
  for (pugi::xml_node A : Doc.child("actions").children("action")) {
    if (A.child_value("unique-id") == Id) return A;
  }
  return {};
}

#ifdef QUORVANE_KIO_CLIENT
DesktopFixture::TKioRun DesktopFixture::RunKioClient(const std::vector<std::string>& Args) {
  Set("QT_QPA_PLATFORM", "offscreen");
  std::vector<gchar*> Argv{const_cast<gchar*>(QUORVANE_KIO_CLIENT)};
  for (const std::string& Arg : Args) Argv.push_back(const_cast<gchar*>(Arg.c_str()));
  Argv.push_back(nullptr);
  gchar* Out = nullptr;
  gint Status = -1;
  TKioRun Run;
  const bool Spawned = g_spawn_sync(nullptr, Argv.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                                    nullptr, nullptr, &Out, nullptr, &Status, nullptr);
  EXPECT_TRUE(Spawned) << QUORVANE_KIO_CLIENT;
  Run.Listed = Out ? Out : "";
  g_free(Out);
  // Status counts only if the spawn succeeded.
  Run.Exited = Spawned && g_spawn_check_wait_status(Status, nullptr);
  return Run;
}
#endif
