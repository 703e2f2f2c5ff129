/*
 * Checks how titles are derived from executable paths, how error texts are completed, and how
 * dialog calls hand over settings and take back answers. Tests that reach a dialog first create a
 * FakeDialogs, which supplies the answers queued with Script and records each request. The
 * assertions then compare both the caller's value and the recorded request. One case, built
 * outside Windows only, runs with no such object alive.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/dialogs/Dialogs.h"
#include "platform/classes/Forms.h"
#include "tests/support/FakeDialogs.h"

namespace {

struct TitleCase {
  const char16_t* ExeName;
  const char16_t* Title;
};

TEST(ApplicationTitle, FromTheExecutablesName) {
  // The folder goes first, then everything from the file name's first dot; the first letter stays
  // as it is and the rest become lower case. So MY.Prog.EXE in the folder x.y gives "My", and
  // cONTEXT.exe gives "context".
  const TitleCase kCases[] = {
      {u"C:\\Programs\\ContextMenu.exe", u"Contextmenu"},
      {u"/usr/bin/ContextMenu", u"Contextmenu"},
      {u"C:\\x.y\\MY.Prog.EXE", u"My"},
      {u"cONTEXT.exe", u"context"},
      {u"\u00C4RGER.exe", u"\u00C4rger"},
      {u"plain", u"plain"},
      {u"", u""},
  };
  for (const auto& C : kCases) EXPECT_EQ(TitleFromExeName(C.ExeName), C.Title);
}

struct BoxCase {
  const char16_t* Message;
  const char16_t* Shown;
};

TEST(ErrorBox, AppendsAFullStopAfterCodesAboveIt) {
  // A stop is added when the last character's code is above 46, the code of '.'. The closing
  // quotes (34 and 39) therefore get none, and empty text stays empty.
  const BoxCase kCases[] = {
      {u"Invalid context menu item name", u"Invalid context menu item name."},
      {u"Icon file not found: \"C:\\x.ico\"", u"Icon file not found: \"C:\\x.ico\""},
      {u"Fehler beim Setzen der Daten f\u00FCr ''", u"Fehler beim Setzen der Daten f\u00FCr ''"},
      {u"Done.", u"Done."},
      {u"Ends in slash/", u"Ends in slash/."},  // '/' is 47
      {u"Ends in dash-", u"Ends in dash-"},     // '-' is 45
      {u"", u""},
  };
  for (const auto& C : kCases) EXPECT_EQ(ErrorBoxText(C.Message), C.Shown);
}

TEST(ErrorBox, HandleExceptionShowsTheMessageTitledWithTheApplication) {
  FakeDialogs Dialogs;
  TApplication App;
  App.SetTitle(u"Contextmenu");
  App.HandleException(Exception(u"Invalid file extension value"));
  // The bytes C3 A4 are UTF-8 for U+00E4, so the text of a standard exception must be decoded
  // before it is shown.
  App.HandleException(std::runtime_error("plain \xC3\xA4"));
  ASSERT_EQ(Dialogs.Errors.size(), 2u);
  EXPECT_EQ(Dialogs.Errors[0].Caption, u"Contextmenu");
  EXPECT_EQ(Dialogs.Errors[0].Text, u"Invalid file extension value.");
  EXPECT_EQ(Dialogs.Errors[1].Text, u"plain \u00E4.");
}

TEST(Dialogs, InputQueryKeepsTheValueWhenCancelled) {
  FakeDialogs Dialogs;
  WideString Value = u"old";
  // An empty optional plays the cancel button; a string plays OK with that text.
  Dialogs.Script(std::nullopt);
  EXPECT_FALSE(InputQuery(u"Edit item caption", u"Caption:", Value));
  EXPECT_EQ(Value, u"old");
  Dialogs.Script(WideString(u"new"));
  EXPECT_TRUE(InputQuery(u"Edit item caption", u"Caption:", Value));
  EXPECT_EQ(Value, u"new");
  ASSERT_EQ(Dialogs.InputQueries.size(), 2u);
  const auto& Call = Dialogs.InputQueries[0];
  EXPECT_EQ(Call.Preset, u"old");
  EXPECT_EQ(Call.Request.Caption, u"Edit item caption");
  EXPECT_EQ(Call.Request.Prompt, u"Caption:");
  EXPECT_EQ(Call.Request.MaxLength, 255);
  EXPECT_EQ(Call.Request.OkButton, u"OK");
  EXPECT_EQ(Call.Request.CancelButton, u"Abbrechen");
}

TEST(Dialogs, OpenDialogPassesItsSettingsAndTakesTheChoice) {
  FakeDialogs Dialogs;
  TOpenDialog Od(nullptr);
  Od.SetFilter(u"Icons (*.ico)|*.ico");
  Od.SetOptions(ofFileMustExist | ofNoDereferenceLinks);
  Od.SetFileName(u"preset.ico");
  Dialogs.Script(std::nullopt);
  EXPECT_FALSE(Od.Execute());
  EXPECT_EQ(Od.FileName(), u"preset.ico");
  Dialogs.Script(WideString(u"/tmp/chosen.ico"));
  EXPECT_TRUE(Od.Execute());
  EXPECT_EQ(Od.FileName(), u"/tmp/chosen.ico");
  ASSERT_EQ(Dialogs.OpenFiles.size(), 2u);
  EXPECT_EQ(Dialogs.OpenFiles[0].Filter, u"Icons (*.ico)|*.ico");
  // The record must hold the name as it was at the call, since the dialog's own name has changed
  // to the chosen file by now.
  EXPECT_EQ(Dialogs.OpenFiles[0].FileName, u"preset.ico");
  EXPECT_EQ(Dialogs.OpenFiles[0].Options, TOpenOptions(ofFileMustExist | ofNoDereferenceLinks));
}

// On Windows the system's dialogs serve without a service (tests/windows/DialogsWinTests.cpp).
#ifndef _WIN32
TEST(Dialogs, WithoutAServiceQuestionsAreCancelled) {
  WideString Value = u"kept";
  EXPECT_FALSE(InputQuery(u"t", u"p", Value));
  EXPECT_EQ(Value, u"kept");
}
#endif

}  // namespace
