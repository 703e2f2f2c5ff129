// The desktop projection of a save: the files Dolphin, Nemo and Thunar read, read back with
// their own parsers (GLib's key files, pugixml; KIO itself in a client of its own), in
// temporary XDG folders, with the test's own store.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "component/DesktopCommands.h"
#include "component/DesktopMime.h"
#include "component/DesktopProjection.h"
#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "tests/desktop/DesktopFixture.h"
#include "tests/support/Throws.h"

namespace fs = std::filesystem;

namespace {

// The environment of one test: the projection on, over folders of its own.
class DesktopTest : public DesktopFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, because Registry is used right after it.
    DesktopFixture::SetUp();
    // A unique extension gives each test its own registry keys, MIME type and file names.
    Ext = Registry.UniqueName();
  }

  // One row of a verb table. The defaults let a plain verb be written as name, caption and
  // command; Extended marks a verb Explorer shows with Shift held.
  struct TVerb {
    const char16_t* Name;
    const char16_t* Caption;
    const char16_t* Command;
    bool Extended = false;
    TContextMenuPosition Position = TContextMenuPosition::None;
  };
  // Saves the verbs through the component, as every host does.
  void Save(const WideString& AExt, std::initializer_list<TVerb> Verbs) {
    // Loads before adding, so the save writes the verbs already stored for the extension together
    // with the new ones.
    TContextMenu Menu(nullptr);
    Menu.SetExt(ShortString(AExt));
    Menu.LoadFromRegistry();
    for (const TVerb& V : Verbs) {
      TContextMenuItem* Item = Menu.Items().Add();
      Item->SetName(V.Name);
      Item->SetCaption(ShortString(V.Caption));
      Item->SetCommand(AnsiString(V.Command));
      Item->SetExtended(V.Extended);
      Item->SetPosition(V.Position);
    }
    Menu.SaveToRegistry();
  }
  // Changes the flag through a load and a save, so the projection runs again on the new state. A
  // name that matches no item changes no flag and is not reported.
  void SetDisabled(const WideString& AExt, const WideString& AName, bool ADisabled) {
    TContextMenu Menu(nullptr);
    Menu.SetExt(ShortString(AExt));
    Menu.LoadFromRegistry();
    for (int I = 0; I < Menu.Items().Count(); ++I) {
      if (Menu.Items()[I]->Name() == AName) Menu.Items()[I]->SetDisabled(ADisabled);
    }
    Menu.SaveToRegistry();
  }

  // The suffix picks one of the extension's service menus: none for the plain one, "-more" for
  // Shift-only verbs, "-top" for verbs placed at the top.
  fs::path Dolphin(const std::string& Suffix = "") const {
    return DesktopFixture::Dolphin(U8(Ext) + Suffix);
  }
  fs::path Nemo(const std::string& Id) const { return DesktopFixture::Nemo(U8(Ext), Id); }
  // Package file that declares the extension's own MIME type. It is expected for an extension no
  // installed package knows, and expected to be absent for a known one.
  fs::path MimePackage() const {
    return Root / "data/mime/packages" / ("quorvane-" + U8(Ext) + ".xml");
  }

  // Held without the dot. Keys and patterns add it themselves, and one test uses the bare name as
  // a ProgID.
  WideString Ext;
};

TEST_F(DesktopTest, ASaveProjectsIntoEveryFileManagersFiles) {
  // One verb for each case: plain, Shift-only, placed at the top, and one whose program is a
  // Windows path.
  Save(Ext, {{u"open", u"&Open", u"cat \"%1\""},
             {u"peek", u"Peek", u"head %L", true},
             {u"first", u"First", u"wc -l %1", false, TContextMenuPosition::Top},
             {u"win", u"Windows", u"C:\\Tools\\editor.exe \"%1\""}});
  const std::string E = U8(Ext);
  const std::string Mime = "application/x-quorvane-" + E;

  // Dolphin: one service menu per kind, executable, matched by the extension's own MIME type.
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Entry", "MimeType"), Mime + ";");
  // Just "open" is listed here, since "peek" and "first" go to menus of their own and "win" goes
  // nowhere.
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Entry", "Actions"), "open;");
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Action open", "Name"), "&Open");
  // The quotes around %1 go as well: the desktop entry format does not allow a field code inside a
  // quoted argument, and %f already expands to a single one.
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Action open", "Exec"), "cat %f");
  EXPECT_EQ(KeyString(Dolphin("-more"), "Desktop Entry", "X-KDE-Submenu"), "More");
  // %L names the one file just as %1 does, so it becomes %f too.
  EXPECT_EQ(KeyString(Dolphin("-more"), "Desktop Action peek", "Exec"), "head %f");
  EXPECT_EQ(KeyString(Dolphin("-top"), "Desktop Entry", "X-KDE-Priority"), "TopLevel");
  struct stat Info {};
  ASSERT_EQ(::stat(Dolphin().c_str(), &Info), 0);
  // KIO wants the execute bit on service menus in the user's own folder.
  EXPECT_NE(Info.st_mode & S_IXUSR, 0u);

  // Nemo: one action per verb, by extension.
  EXPECT_EQ(KeyString(Nemo("open"), "Nemo Action", "Name"), "_Open");
  // Nemo gets %F, and the selection "s" below limits the action to a single file.
  EXPECT_EQ(KeyString(Nemo("open"), "Nemo Action", "Exec"), "cat %F");
  EXPECT_EQ(KeyString(Nemo("open"), "Nemo Action", "Selection"), "s");
  EXPECT_EQ(KeyString(Nemo("open"), "Nemo Action", "Extensions"), "." + E + ";");
  // The three bytes are UTF-8 for U+25B8, a small triangle. Where Dolphin gets a submenu, the Nemo
  // action carries "More" in front of its name.
  EXPECT_EQ(KeyString(Nemo("peek"), "Nemo Action", "Name"), "More \xE2\x96\xB8 Peek");
  EXPECT_FALSE(fs::exists(Nemo("win")));

  // Thunar: by name pattern, every class of file, the Shift-only verb in "More".
  pugi::xml_document Doc;
  // A pugixml node is a handle into its document. Doc must outlive Open, and the checks on Open
  // come before Doc is passed on again.
  const pugi::xml_node Open = ThunarAction(Doc, "quorvane-" + E + "-open");
  ASSERT_TRUE(Open);
  // The ampersand is dropped for Thunar, while Dolphin keeps it and Nemo gets an underscore.
  EXPECT_STREQ(Open.child_value("name"), "Open");
  EXPECT_STREQ(Open.child_value("command"), "cat %f");
  // The pattern is given in both cases: for an extension abc it reads "*.abc;*.ABC".
  EXPECT_EQ(Open.child_value("patterns"), "*." + E + ";*." + U8(WideUpperCase(Ext)));
  // Thunar offers an action just for the kinds of file whose elements are present, so a missing
  // one would hide the verb from those files.
  for (const char* Class :
       {"audio-files", "image-files", "other-files", "text-files", "video-files"}) {
    EXPECT_TRUE(Open.child(Class)) << Class;
  }
  EXPECT_STREQ(ThunarAction(Doc, "quorvane-" + E + "-peek").child_value("submenu"), "More");

  // No package declares the extension: a MIME type of our own, compiled into the database.
  EXPECT_NE(ReadText(MimePackage()).find("<glob pattern=\"*." + E + "\"/>"), std::string::npos);
  // A line of globs2 reads weight:type:pattern. The search starts at the type, so the weight does
  // not matter.
  EXPECT_NE(ReadText(Root / "data/mime/globs2").find(Mime + ":*." + E), std::string::npos);

  // The verb that cannot be projected is reported by name, with the reason.
  const TDesktopReport& Report = LastDesktopReport();
  EXPECT_EQ(Report.Ext, Ext);
  // A verb that cannot be shown is a state of that verb, not a failure of the projection, so the
  // list stays empty in spite of "win".
  EXPECT_TRUE(Report.Failures.empty());
  // Without this flag the loop would also pass if "win" were left out of the report altogether.
  bool Seen = false;
  for (const TDesktopVerbState& Verb : Report.Verbs) {
    if (Verb.Name != u"win") {
      EXPECT_TRUE(Verb.Projected) << U8(Verb.Name) << ": " << U8(Verb.Reason);
      continue;
    }
    Seen = true;
    EXPECT_FALSE(Verb.Projected);
    EXPECT_NE(U8(Verb.Reason).find("Windows path"), std::string::npos) << U8(Verb.Reason);
  }
  EXPECT_TRUE(Seen);
  // The status is looked up by the verb's key below HKEY_CLASSES_ROOT, backslashes and leading dot
  // included.
  EXPECT_EQ(U8(DesktopStatusText(DesktopStates(Ext), u"." + Ext + u"\\shell\\open")), "projected");
}

// Writes a value below HKEY_CLASSES_ROOT as another program would leave it.
void Plant(const WideString& Key, const WideString& Name, const WideString& Value,
           bool Expand = false) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  // Creates the key if it is not there. A failed assertion leaves just this helper; the calling
  // test is marked as failed but runs on.
  ASSERT_TRUE(Reg.OpenKey(Key, true));
  // An expandable string has its environment variables replaced on reading, a plain one does not.
  // An empty Name writes the key's default value.
  if (Expand) {
    Reg.WriteExpandString(Name, Value);
  } else {
    Reg.WriteString(Name, Value);
  }
}

// Finds a verb by its full key, since the same name may occur under several keys. The pointer is
// into Report and must not outlive it; null means the report does not mention the key.
const TDesktopVerbState* StateOf(const TDesktopReport& Report, const WideString& Key) {
  for (const TDesktopVerbState& State : Report.Verbs) {
    if (State.Key == Key) return &State;
  }
  return nullptr;
}

// What Explorer shows: the ProgID's verbs and SystemFileAssociations', the first of a name
// winning; the extension key's own verbs not, since Explorer reads the ProgID.
TEST_F(DesktopTest, TheVerbsExplorerShowsAreProjectedAndTheOthersSayWhyNot) {
  // The ProgID is the extension without its dot. For abc, the key ".abc" points to "abc", whose
  // verbs lie below "abc\shell\".
  const WideString ProgId = Ext;
  const WideString Shell = ProgId + u"\\shell\\";
  const WideString System = u"SystemFileAssociations\\." + Ext + u"\\shell\\";
  // This default value links the extension to its ProgID, and by that takes the verb "own" on the
  // next line out of the view.
  Plant(u"." + Ext, u"", ProgId);
  Plant(u"." + Ext + u"\\shell\\own\\command", u"", u"cat \"%1\"");
  // A caption in the default value that must lose to MUIVerb.
  Plant(Shell + u"open", u"", u"ignored");
  Plant(Shell + u"open", u"MUIVerb", u"Open &Here");
  Plant(Shell + u"open\\command", u"", u"cat \"%1\"");
  // A reference into a Windows resource, which gives no text here, so the caption has to come from
  // the default value on the next line.
  Plant(Shell + u"indirect", u"MUIVerb", u"@shell32.dll,-8506");
  Plant(Shell + u"indirect", u"", u"Indirect");
  Plant(Shell + u"indirect\\command", u"", u"cat %1");
  // There is no command line here, just a class to call, so nothing could be written into an Exec
  // line.
  Plant(Shell + u"com\\command", u"DelegateExecute", u"{11dbb47c-a525-400b-9e80-a54615a090c0}");
  // The value is empty because its presence alone counts; the same holds for LegacyDisable below.
  Plant(Shell + u"prog", u"ProgrammaticAccessOnly", u"");
  Plant(Shell + u"prog\\command", u"", u"cat %1");
  Plant(Shell + u"cascade", u"SubCommands", u"Windows.delete");
  Plant(Shell + u"off", u"LegacyDisable", u"");
  Plant(Shell + u"off\\command", u"", u"cat %1");
  ::setenv("QV_DESKTOP_TOOLS", "/bin", 1);
  // Expands to /bin/cat "%1" and is projected as "/bin/cat %f". The variable must therefore stay
  // set until ProjectDesktop has returned.
  Plant(Shell + u"exp\\command", u"", u"%QV_DESKTOP_TOOLS%/cat \"%1\"", true);
  // Same name as the ProgID's verb but another command, so the Exec line shows which of the two
  // won.
  Plant(System + u"open\\command", u"", u"head \"%1\"");
  Plant(System + u"sfa\\command", u"", u"wc \"%1\"");
  // The values were planted past the component, so no save has projected them and the call is made
  // here.
  const TDesktopReport Report = ProjectDesktop(Ext);
  ::unsetenv("QV_DESKTOP_TOOLS");

  // In the registry's order of each key, the ProgID's first.
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Entry", "Actions"), "exp;indirect;open;sfa;");
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Action open", "Name"), "Open &Here");
  // "cat" is the ProgID's command; "head" would mean that SystemFileAssociations had won.
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Action open", "Exec"), "cat %f");
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Action indirect", "Name"), "Indirect");
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Action exp", "Exec"), "/bin/cat %f");
  const struct {
    WideString Key;
    const char* Reason;
  } Refused[] = {{Shell + u"com", "COM"},
                 {Shell + u"prog", "ProgrammaticAccessOnly"},
                 {Shell + u"cascade", "submenu"},
                 {Shell + u"off", "LegacyDisable"},
                 {System + u"open", "same name"}};
  // Each Reason is a fragment to be found in the full text, so the wording around it may change.
  for (const auto& R : Refused) {
    const TDesktopVerbState* State = StateOf(Report, R.Key);
    ASSERT_NE(State, nullptr) << U8(R.Key);
    EXPECT_FALSE(State->Projected) << U8(R.Key);
    EXPECT_NE(U8(State->Reason).find(R.Reason), std::string::npos) << U8(State->Reason);
  }
  // This verb is not refused with a reason; it does not appear in the report at all.
  EXPECT_EQ(StateOf(Report, u"." + Ext + u"\\shell\\own"), nullptr);
}

TEST_F(DesktopTest, IconsAreThemeNamesOrImagesAndWindowsResourcesAreLeftOut) {
  const fs::path Png = Root / "icon.png";
  // The content is not a real image, and the path is expected in the menu all the same.
  WriteText(Png, "png");
  // No ProgID is planted, so here the verbs of the extension key itself are the ones projected.
  const WideString Shell = u"." + Ext + u"\\shell\\";
  const struct {
    const char16_t* Verb;
    WideString Icon;
    // The expected Icon entry, where "<missing>" is what KeyString gives for an absent one. The
    // "image" row points into Png, which must outlive the table.
    const char* Projected;
  } Rows[] = {{u"theme", u"document-open", "document-open"},
              {u"image", Utf8ToWide(Png.string()), Png.c_str()},
              {u"resource", u"shell32.dll,3", "<missing>"},
              {u"ico", u"C:\\Icons\\x.ico", "<missing>"}};
  for (const auto& Row : Rows) {
    Plant(Shell + Row.Verb, u"Icon", Row.Icon);
    Plant(Shell + Row.Verb + u"\\command", u"", u"cat %1");
  }
  const TDesktopReport Report = ProjectDesktop(Ext);
  for (const auto& Row : Rows) {
    const std::string Group = "Desktop Action " + U8(Row.Verb);
    EXPECT_EQ(KeyString(Dolphin(), Group.c_str(), "Icon"), Row.Projected) << U8(Row.Verb);
    const TDesktopVerbState* State = StateOf(Report, Shell + Row.Verb);
    ASSERT_NE(State, nullptr);
    EXPECT_TRUE(State->Projected);
    // A note is expected exactly where the icon was left out; the verb itself is still projected.
    // The std::string makes this a comparison of text, not of pointers.
    EXPECT_EQ(State->Notes.empty(), std::string(Row.Projected) != "<missing>") << U8(Row.Verb);
  }
  // Nemo has a key of its own for icons named by the theme.
  EXPECT_EQ(KeyString(Nemo("theme"), "Nemo Action", "Icon-Name"), "document-open");
}

TEST_F(DesktopTest, AKnownExtensionUsesItsPackagesMimeType) {
  const WideString Pas = u"pas";
  Save(Pas, {{u"open", u"Open", u"cat \"%1\""}});
  // Spelled out, because the fixture's Dolphin() builds its path from Ext and this test saves
  // under "pas".
  const fs::path File = Root / "data/kio/servicemenus/quorvane-pas.desktop";
  EXPECT_EQ(KeyString(File, "Desktop Entry", "MimeType"), "text/x-pascal;");
  // The installed database already maps the extension, so declaring a second type for it would
  // compete with the first.
  EXPECT_FALSE(fs::exists(Root / "data/mime/packages/quorvane-pas.xml"));
}

// GIO is opened at the first look-up; without it the look-up says why instead of a type.
TEST(DesktopMimeTest, TheTypeComesFromGioOrTheFailureSaysWhyNot) {
  // No such file is created, so the type has to come from the name alone.
  const TMimeGuess Pascal = GuessMimeType("file.pas");
  EXPECT_EQ(Pascal.Type, "text/x-pascal");
  EXPECT_EQ(Pascal.Error, "");
  // The second argument names the library to open; the usual one must give the same answer as the
  // default.
  const TMimeGuess Again = GuessMimeType("file.pas", "libgio-2.0.so.0");
  EXPECT_EQ(Again.Type, "text/x-pascal");
  // GIO has already been opened with success by now. That earlier result must not answer for a
  // library that does not exist.
  const TMimeGuess Missing = GuessMimeType("file.pas", "libquorvane-no-gio.so.0");
  EXPECT_EQ(Missing.Type, "");
  EXPECT_NE(Missing.Error.find("GIO could not be opened"), std::string::npos) << Missing.Error;
  EXPECT_NE(Missing.Error.find("libquorvane-no-gio.so.0"), std::string::npos) << Missing.Error;
}

TEST_F(DesktopTest, AllFilesMatchEveryFile) {
  Save(u"*", {{u"count", u"Count lines", u"wc -l \"%1\""}});
  // The asterisk does not go into file names; "all_files" takes its place there and in Thunar's
  // id.
  const fs::path File = Root / "data/kio/servicemenus/quorvane-all_files.desktop";
  // KDE's name for every file of whatever type, folders not included.
  EXPECT_EQ(KeyString(File, "Desktop Entry", "MimeType"), "all/allfiles;");
  const fs::path Action = Root / "data/nemo/actions/quorvane-all_files-count.nemo_action";
  EXPECT_EQ(KeyString(Action, "Nemo Action", "Extensions"), "any;");
  pugi::xml_document Doc;
  const pugi::xml_node A = ThunarAction(Doc, "quorvane-all_files-count");
  ASSERT_TRUE(A);
  EXPECT_STREQ(A.child_value("patterns"), "*");
}

TEST_F(DesktopTest, TheUsersThunarActionsSurviveAProjectionAndARemoval) {
  // The comment and the mixed line layout are there for the byte comparison at the end: a parser
  // that wrote the file out afresh would be likely to change them.
  const std::string Users =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- mine -->\n<actions>\n"
      "<action>\n\t<icon>terminal</icon>\n\t<name>Open Terminal Here</name>\n"
      "\t<unique-id>1234-1</unique-id>\n\t<command>exo-open --working-directory %f</command>\n"
      "\t<patterns>*</patterns>\n\t<directories/>\n</action>\n</actions>\n";
  WriteText(Uca(), Users);
  // Readable by the owner alone, so a file replaced with the default mode would be noticed after
  // the save.
  fs::permissions(Uca(), fs::perms::owner_read | fs::perms::owner_write);
  Save(Ext, {{u"open", u"Open", u"cat \"%1\""}, {u"view", u"View", u"less \"%1\""}});
  EXPECT_EQ(fs::status(Uca()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  pugi::xml_document Doc;
  ASSERT_TRUE(ThunarAction(Doc, "quorvane-" + U8(Ext) + "-open"));
  const pugi::xml_node Mine = ThunarAction(Doc, "1234-1");
  ASSERT_TRUE(Mine);
  EXPECT_STREQ(Mine.child_value("command"), "exo-open --working-directory %f");

  // Disabled: gone from every file manager, the other verb stays.
  SetDisabled(Ext, u"open", true);
  // The first save wrote this action, so the second one has to take it out, not merely leave it
  // unwritten.
  EXPECT_FALSE(ThunarAction(Doc, "quorvane-" + U8(Ext) + "-open"));
  EXPECT_TRUE(ThunarAction(Doc, "quorvane-" + U8(Ext) + "-view"));
  EXPECT_FALSE(fs::exists(Nemo("open")));
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Entry", "Actions"), "view;");

  // Removed from the registry: projected again, nothing of the extension is left, and the
  // user's file is what it was, to the byte.
  {
    // Deletes the key past the component, so no save runs and the projection has to be called by
    // hand afterwards.
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(Reg.DeleteKey(u"." + Ext));
  }
  // With no verbs left this is a removal, and it must succeed without a failure.
  EXPECT_TRUE(ProjectDesktop(Ext).Failures.empty());
  EXPECT_FALSE(fs::exists(Dolphin()));
  EXPECT_FALSE(fs::exists(Nemo("view")));
  EXPECT_FALSE(fs::exists(MimePackage()));
  EXPECT_EQ(ReadText(Uca()), Users);
}

TEST_F(DesktopTest, AUcaXmlThatDoesNotParseIsLeftAndReportedAfterTheSave) {
  // The actions element is never closed, so the text is not well-formed XML.
  const std::string Broken = "<actions><action><name>x</action>";
  WriteText(Uca(), Broken);
  const auto Message = MessageOf<EDesktopProjection>([&] {
    Save(Ext, {{u"open", u"Open", u"cat \"%1\""}});
  });
  // Stops the test if nothing was thrown, since the lines below dereference Message.
  ASSERT_TRUE(Message);
  EXPECT_NE(U8(*Message).find("saved in the registry"), std::string::npos) << U8(*Message);
  EXPECT_NE(U8(*Message).find("does not parse"), std::string::npos) << U8(*Message);
  // The user's text is kept as it was, even though it cannot be read.
  EXPECT_EQ(ReadText(Uca()), Broken);
  // The registry holds the save, and the others' files were written.
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.LoadFromRegistry();
  EXPECT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(KeyString(Dolphin(), "Desktop Action open", "Exec"), "cat %f");
}

TEST_F(DesktopTest, AFolderThatCannotBeWrittenFailsAfterTheCommit) {
  // A plain file stands where the path needs a folder, so creating "file/data" fails even for
  // root, whom permission bits would not stop.
  WriteText(Root / "file", "");
  Set("XDG_DATA_HOME", (Root / "file/data").string());
  const auto Message = MessageOf<EDesktopProjection>([&] {
    Save(Ext, {{u"open", u"Open", u"cat \"%1\""}});
  });
  ASSERT_TRUE(Message);
  EXPECT_NE(U8(*Message).find("could not be projected"), std::string::npos) << U8(*Message);
  // A second component reads the key back, which shows that the exception came after the registry
  // was written.
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.LoadFromRegistry();
  EXPECT_EQ(Menu.Items().Count(), 1);
}

TEST_F(DesktopTest, OffWritesNothing) {
  Set("QUORVANE_DESKTOP", "off");
  Save(Ext, {{u"open", u"Open", u"cat \"%1\""}});
  // Not even the folders may appear, so the switch has to take effect before anything is created.
  EXPECT_FALSE(fs::exists(Root / "data"));
  EXPECT_FALSE(fs::exists(Root / "config"));
  EXPECT_NE(U8(DesktopStatusText(DesktopStates(Ext), u"." + Ext + u"\\shell\\open"))
                .find("QUORVANE_DESKTOP=off"),
            std::string::npos);
}

// KIO itself: the service menu is offered for a file of the extension, and its actions run
// their commands on that file, one whose name a shell would read as code.
TEST_F(DesktopTest, KioOffersTheActionsAndRunsThemOnTheFile) {
#ifndef QUORVANE_KIO_CLIENT
  GTEST_SKIP() << "KIO 5 (libkf5kio-dev) was not found when this was built";
#else
  // The shell receives: echo done > "$0.seen", with the file's path as $0. The path arrives as an
  // argument and is never part of the script, so its special characters stay plain text.
  Save(Ext, {{u"mark", u"Mark", u"sh -c \"echo done > \\\"$0.seen\\\"\" \"%1\""},
             {u"fold", u"Fold", u"sh -c \"touch \\\"$0/folder.seen\\\"\" %V", true}});
  // The folder has a space in its name too. %V must stand for this folder, as the marker of "Fold"
  // is looked for directly inside it.
  const fs::path Folder = Root / "w d";
  fs::create_directories(Folder);
  // Spaces, a command substitution and both kinds of quote, each of which would break a command
  // built by pasting the name in.
  const fs::path File = Folder / ("a b $(x) 'q\"." + U8(Ext));
  WriteText(File, "text\n");
  const std::string Seen = File.string() + ".seen";
  const std::string Marker = (Folder / "folder.seen").string();
  // The file is followed by pairs of caption and marker. The client triggers each action and waits
  // for its marker before the next; "Fold" is Shift-only and so is reached through "More/".
  const auto [Exited, Listed] = RunKioClient({File.string(), "Mark", Seen, "More/Fold", Marker});
  EXPECT_TRUE(Exited) << Listed;
  EXPECT_NE(Listed.find("mime application/x-quorvane-" + U8(Ext)), std::string::npos) << Listed;
  EXPECT_EQ(ReadText(Seen), "done\n");
  EXPECT_TRUE(fs::exists(Marker));
#endif
}

}  // namespace
