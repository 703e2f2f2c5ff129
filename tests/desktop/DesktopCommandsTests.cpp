// The table from Windows' command lines to the file managers': one row per placeholder and
// quoting rule, and Thunar's command run through /bin/sh as Thunar runs it.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "component/DesktopCommands.h"

namespace {

struct TRow {
  const char16_t* Windows;
  const char* Dolphin;
  const char* Nemo;
  const char* Thunar;
};

bool Everywhere(const std::string& Program) { return Program != "missing"; }

#define QV_FOLDER "sh -c \"d=\\${1%%/*}; [ -n \\\"\\$d\\\" ] || d=/; exec "

class CommandTable : public ::testing::TestWithParam<TRow> {};

TEST_P(CommandTable, EachFormatGetsItsOwnForm) {
  const TRow& Row = GetParam();
  const TDesktopCommand Got = TranslateDesktopCommand(Row.Windows, false, Everywhere);
  ASSERT_TRUE(Got.Reason.empty()) << WideToUtf8(Got.Reason);
  EXPECT_EQ(Got.Dolphin, Row.Dolphin);
  EXPECT_EQ(Got.Nemo, Row.Nemo);
  EXPECT_EQ(Got.Thunar, Row.Thunar);
}

INSTANTIATE_TEST_SUITE_P(
    Placeholders, CommandTable,
    ::testing::Values(
        TRow{u"editor \"%1\"", "editor %f", "editor %F", "editor %f"},
        TRow{u"editor %1", "editor %f", "editor %F", "editor %f"},
        TRow{u"editor \"%L\"", "editor %f", "editor %F", "editor %f"},
        TRow{u"editor %*", "editor %F", "editor %F", "editor %F"},
        TRow{u"\"/opt/my tools/ed\" -n \"%1\"", "\"/opt/my tools/ed\" -n %f",
             "'/opt/my tools/ed' -n %F", "'/opt/my tools/ed' -n %f"},
        // Text a shell or the desktop-entry rules would read is quoted for each.
        TRow{u"editor \"a b\" \"it's\" \"$HOME;`x`\" 100%",
             "editor \"a b\" \"it's\" "
             "\"\\$HOME;\\`x\\`\" \"100%%\"",
             "editor 'a b' 'it'\\''s' '$HOME;`x`' '100%%'",
             "editor 'a b' 'it'\\''s' '$HOME;`x`' '100%%'"},
        TRow{u"editor \"say \\\"hi\\\"\" %1", "editor \"say \\\"hi\\\"\" %f",
             "editor 'say \"hi\"' %F", "editor 'say \"hi\"' %f"},
        // A placeholder inside an argument, the folder: Dolphin has no code, sh -c does it.
        TRow{u"editor --file=%1", "sh -c \"exec editor --file=\\\"\\$1\\\"\" sh %f",
             "editor --file=%F", "editor --file=%f"},
        TRow{u"editor \"%V\"", QV_FOLDER "editor \\\"\\$d\\\"\" sh %f", "editor %P", "editor %d"},
        TRow{u"editor %W %1", QV_FOLDER "editor \\\"\\$d\\\" \\\"\\$1\\\"\" sh %f", "editor %P %F",
             "editor %d %f"}));

struct TRefusal {
  const char16_t* Windows;
  const char* Reason;
};

class CommandRefusals : public ::testing::TestWithParam<TRefusal> {};

TEST_P(CommandRefusals, SayWhy) {
  const TDesktopCommand Got = TranslateDesktopCommand(GetParam().Windows, true, Everywhere);
  EXPECT_NE(WideToUtf8(Got.Reason).find(GetParam().Reason), std::string::npos)
      << WideToUtf8(Got.Reason);
}

INSTANTIATE_TEST_SUITE_P(
    NoLinuxForm, CommandRefusals,
    ::testing::Values(TRefusal{u"editor \"%1\" \"%2\"", "%2"}, TRefusal{u"editor %D", "%D"},
                      TRefusal{u"C:\\Tools\\editor.exe \"%1\"", "is a Windows path"},
                      TRefusal{u"missing \"%1\"", "\"missing\" is not found"},
                      TRefusal{u"%QV_UNSET_DIR%/editor \"%1\"", "%QV_UNSET_DIR% is not set"},
                      TRefusal{u"editor --files=%*", "%*"}, TRefusal{u"   ", "empty"}));

TEST(DesktopCommands, AnExpandableCommandTakesTheVariablesValue) {
  ::setenv("QV_TOOLS", "/opt/t t", 1);
  const TDesktopCommand Got =
      TranslateDesktopCommand(u"\"%QV_TOOLS%/ed\" \"%1\"", true, Everywhere);
  ::unsetenv("QV_TOOLS");
  EXPECT_EQ(Got.Thunar, "'/opt/t t/ed' %f");
  // Not expandable: the same text is a placeholder with no Linux form.
  EXPECT_FALSE(TranslateDesktopCommand(u"%QV_TOOLS%/ed", false, Everywhere).Reason.empty());
}

TEST(DesktopCommands, ProgramsAreLookedUpOnPath) {
  EXPECT_TRUE(FindProgramOnPath("sh"));
  EXPECT_TRUE(FindProgramOnPath("/bin/sh"));
  EXPECT_FALSE(FindProgramOnPath("notepad.exe"));
  EXPECT_FALSE(FindProgramOnPath("/etc/passwd"));
}

// Thunar puts each path in shell quotes and runs the line with /bin/sh -c: a file name that
// reads as code to a shell arrives as one argument and runs nothing.
TEST(DesktopCommands, ThunarsShellGetsAHostileFileNameAsOneArgument) {
  const std::string Path = "/tmp/a b $(touch qv-pwned) `x` 'q\" ;.pas";
  const TDesktopCommand Got = TranslateDesktopCommand(
      u"sh -c \"for a; do echo \\\"[$a]\\\"; done\" sh \"%1\" --x=\"%1\"", false, Everywhere);
  ASSERT_TRUE(Got.Reason.empty()) << WideToUtf8(Got.Reason);
  std::string Line;
  for (std::size_t I = 0; I < Got.Thunar.size(); ++I) {
    if (Got.Thunar[I] == '%' && I + 1 < Got.Thunar.size()) {
      const char Code = Got.Thunar[++I];
      if (Code == 'f') {
        gchar* Quoted = g_shell_quote(Path.c_str());
        Line += Quoted;
        g_free(Quoted);
      } else if (Code == '%') {
        Line += '%';
      }
    } else {
      Line += Got.Thunar[I];
    }
  }
  const gchar* Argv[] = {"/bin/sh", "-c", Line.c_str(), nullptr};
  gchar* Out = nullptr;
  gint Status = -1;
  ASSERT_TRUE(g_spawn_sync("/tmp", const_cast<gchar**>(Argv), nullptr, G_SPAWN_DEFAULT, nullptr,
                           nullptr, &Out, nullptr, &Status, nullptr));
  EXPECT_EQ(std::string(Out), "[" + Path + "]\n[--x=" + Path + "]\n");
  g_free(Out);
  EXPECT_FALSE(g_file_test("/tmp/qv-pwned", G_FILE_TEST_EXISTS));
}

}  // namespace
