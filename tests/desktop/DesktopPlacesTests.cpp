// The shell's own places on the Linux desktop: the folders' (Directory) and their backgrounds'
// (DirectoryBackground) verbs in the file managers' folder and background menus, read back with
// their own parsers (GLib's key files, pugixml); the other places reported as not projected.

#include <gtest/gtest.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "component/DesktopCommands.h"
#include "component/DesktopProjection.h"
#include "component/uFileCtrls.h"
#include "tests/desktop/DesktopFixture.h"

namespace fs = std::filesystem;

namespace {

using O = TContextMenuShellObject;

class DesktopPlaces : public DesktopFixture {
 protected:
  // Saves one verb of the place through the component, as every host does.
  static void Save(O AObject, const WideString& AName, const WideString& ACommand) {
    TContextMenu Menu(nullptr);
    Menu.SetShellObject(AObject);
    Menu.LoadFromRegistry();
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(AName);
    Item->SetCaption(ShortString(u"Open a terminal here"));
    Item->SetCommand(AnsiString(ACommand));
    Menu.SaveToRegistry();
  }
  // Every file the projection made below the test's folders.
  [[nodiscard]] std::vector<std::string> Files() const {
    std::vector<std::string> Out;
    for (const auto& Entry : fs::recursive_directory_iterator(Root)) {
      if (Entry.is_regular_file()) Out.push_back(Entry.path().lexically_relative(Root).string());
    }
    return Out;
  }
};

TEST_F(DesktopPlaces, FoldersAndTheirBackgroundsReachTheFolderMenus) {
  Save(O::Directory, u"term", u"cat \"%V\"");
  EXPECT_EQ(LastDesktopReport().ShellObject, O::Directory);
  EXPECT_EQ(U8(LastDesktopReport().Ext), "Directory");
  Save(O::DirectoryBackground, u"term", u"cat \"%V\"");
  const TDesktopReport& Report = LastDesktopReport();
  EXPECT_EQ(Report.ShellObject, O::DirectoryBackground);
  EXPECT_EQ(U8(Report.Ext), "Directory\\Background");
  ASSERT_EQ(Report.Verbs.size(), 1u);
  EXPECT_TRUE(Report.Verbs[0].Projected) << U8(Report.Verbs[0].Reason);
  EXPECT_EQ(U8(Report.Verbs[0].Key), "Directory\\Background\\shell\\term");

  for (const char* Stem : {"shell_directory", "shell_background"}) {
    EXPECT_EQ(KeyString(Dolphin(Stem), "Desktop Entry", "MimeType"), "inode/directory;") << Stem;
    EXPECT_EQ(KeyString(Dolphin(Stem), "Desktop Action term", "Exec"), "cat %f") << Stem;
    EXPECT_EQ(KeyString(Nemo(Stem, "term"), "Nemo Action", "Extensions"), "dir;") << Stem;
  }
  // The folder is the selection; the background has none, %V being the folder shown.
  EXPECT_EQ(KeyString(Nemo("shell_directory", "term"), "Nemo Action", "Selection"), "s");
  EXPECT_EQ(KeyString(Nemo("shell_directory", "term"), "Nemo Action", "Exec"), "cat %F");
  EXPECT_EQ(KeyString(Nemo("shell_background", "term"), "Nemo Action", "Selection"), "none");
  EXPECT_EQ(KeyString(Nemo("shell_background", "term"), "Nemo Action", "Exec"), "cat %P");

  pugi::xml_document Doc;
  for (const char* Id : {"quorvane-shell_directory-term", "quorvane-shell_background-term"}) {
    const pugi::xml_node Action = ThunarAction(Doc, Id);
    ASSERT_TRUE(Action) << Id;
    EXPECT_STREQ(Action.child_value("patterns"), "*") << Id;
    EXPECT_TRUE(Action.child("directories")) << Id;
    for (const char* Class :
         {"audio-files", "image-files", "other-files", "text-files", "video-files"}) {
      EXPECT_FALSE(Action.child(Class)) << Id << " " << Class;
    }
    EXPECT_STREQ(Action.child_value("command"), "cat %f") << Id;
  }
  // No MIME type is declared for them.
  EXPECT_FALSE(fs::exists(Root / "data/mime"));

  // A sync of the whole store keeps them; the verb removed, they go.
  for (const TDesktopReport& Synced : ProjectDesktopStore()) {
    EXPECT_TRUE(Synced.Failures.empty()) << U8(Synced.Ext);
  }
  EXPECT_TRUE(fs::exists(Dolphin("shell_directory")));
  EXPECT_TRUE(fs::exists(Nemo("shell_background", "term")));
  EXPECT_EQ(U8(DesktopStatusText(DesktopStates(O::Directory), u"Directory\\shell\\term")),
            "projected");
  TContextMenu Menu(nullptr);
  Menu.SetShellObject(O::DirectoryBackground);
  EXPECT_TRUE(Menu.RemoveVerb(u"term"));
  EXPECT_FALSE(fs::exists(Dolphin("shell_background")));
  EXPECT_FALSE(fs::exists(Nemo("shell_background", "term")));
  EXPECT_FALSE(ThunarAction(Doc, "quorvane-shell_background-term"));
  EXPECT_TRUE(fs::exists(Dolphin("shell_directory")));
}

// KIO itself offers a folder's action for a folder and runs it on that folder.
TEST_F(DesktopPlaces, KioOffersAFoldersActionAndRunsItOnTheFolder) {
#ifndef QUORVANE_KIO_CLIENT
  GTEST_SKIP() << "KIO 5 (libkf5kio-dev) was not found when this was built";
#else
  Save(O::Directory, u"mark", u"sh -c \"touch \\\"$0/dir.seen\\\"\" \"%V\"");
  const fs::path Folder = Root / "a b $(x)";
  fs::create_directories(Folder);
  const std::string Marker = (Folder / "dir.seen").string();
  const auto [Exited, Listed] = RunKioClient({Folder.string(), "Open a terminal here", Marker});
  EXPECT_TRUE(Exited) << Listed;
  EXPECT_NE(Listed.find("mime inode/directory"), std::string::npos) << Listed;
  EXPECT_TRUE(fs::exists(Marker)) << Listed;
#endif
}

class NotProjected : public DesktopPlaces, public ::testing::WithParamInterface<O> {};

TEST_P(NotProjected, ReportsEachVerbAndWritesNothing) {
  EXPECT_FALSE(DesktopProjectsShellObject(GetParam()));
  Save(GetParam(), u"term", u"cat \"%V\"");
  for (const TDesktopReport& Report : {LastDesktopReport(), DesktopStates(GetParam())}) {
    EXPECT_EQ(Report.ShellObject, GetParam());
    EXPECT_TRUE(Report.Failures.empty());
    ASSERT_EQ(Report.Verbs.size(), 1u);
    EXPECT_FALSE(Report.Verbs[0].Projected);
    EXPECT_NE(U8(Report.Verbs[0].Reason).find(U8(ShellObjectKey(GetParam()))), std::string::npos)
        << U8(Report.Verbs[0].Reason);
  }
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Places, NotProjected,
                         ::testing::Values(O::Drive, O::Folder, O::AllFilesystemObjects,
                                           O::DesktopBackground),
                         [](const auto& Info) { return U8(ShellObjectKey(Info.param)); });

// What each placeholder stands for on a folder and on its background.
struct TRow {
  TDesktopMatch Match;
  const char16_t* Windows;
  const char* Dolphin;
  const char* Nemo;
  const char* Thunar;
};

#define QV_FOLDER "sh -c \"d=\\${1%%/*}; [ -n \\\"\\$d\\\" ] || d=/; exec "

class PlaceCommands : public ::testing::TestWithParam<TRow> {};

TEST_P(PlaceCommands, MapThePlaceholders) {
  const TRow& Row = GetParam();
  const TDesktopCommand Got = TranslateDesktopCommand(
      Row.Windows, false, [](const std::string&) { return true; }, Row.Match);
  ASSERT_TRUE(Got.Reason.empty()) << U8(Got.Reason);
  EXPECT_EQ(Got.Dolphin, Row.Dolphin);
  EXPECT_EQ(Got.Nemo, Row.Nemo);
  EXPECT_EQ(Got.Thunar, Row.Thunar);
}

using M = TDesktopMatch;
INSTANTIATE_TEST_SUITE_P(
    Places, PlaceCommands,
    ::testing::Values(
        // A folder's %V is the folder; %W the folder it is in.
        TRow{M::Folders, u"term --dir \"%V\"", "term --dir %f", "term --dir %F", "term --dir %f"},
        TRow{M::Folders, u"term --dir %W", QV_FOLDER "term --dir \\\"\\$d\\\"\" sh %f",
             "term --dir %P", "term --dir %d"},
        TRow{M::Files, u"term --dir %V", QV_FOLDER "term --dir \\\"\\$d\\\"\" sh %f",
             "term --dir %P", "term --dir %d"},
        // On the background every path is the folder shown.
        TRow{M::Background, u"term --dir \"%V\"", "term --dir %f", "term --dir %P",
             "term --dir %f"},
        TRow{M::Background, u"term %W %1 %*",
             "sh -c \"exec term \\\"\\$1\\\" \\\"\\$1\\\" "
             "\\\"\\$1\\\"\" sh %f",
             "term %P %P %P", "term %f %f %f"}));

}  // namespace
