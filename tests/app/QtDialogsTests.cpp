// The Qt dialogs behind the platform's dialog service, each finished from a zero timer while it
// runs modally; and the window as it is drawn.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/qt/QtDialogs.h"
#include "app/qt/uMain.h"
#include "component/uFileCtrls.h"
#include "platform/classes/Forms.h"
#include "tests/app/QtEnvironment.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TestRegistry.h"

namespace {

QString Q(const WideString& Text) { return QString::fromStdU16String(Text); }

// Installs the Qt dialogs for one test.
class QtDialogsInstalled {
 public:
  // SetDialogService returns the service it replaces, which is kept for the destructor. FService
  // is declared before FOld, so it is already constructed when its address is handed out.
  QtDialogsInstalled() : FOld(SetDialogService(&FService)) {}
  // Runs before the members are destroyed, so the global pointer is back on the old service by the
  // time FService goes away.
  ~QtDialogsInstalled() { SetDialogService(FOld); }
  QtDialogsInstalled(const QtDialogsInstalled&) = delete;
  QtDialogsInstalled& operator=(const QtDialogsInstalled&) = delete;

 private:
  TQtDialogService FService;
  TDialogService* FOld;
};

// Hands the next modal dialog of class T, once it runs, to Finish, which must close it.
template <class T>
class WhenModal {
 public:
  // A zero-interval timer fires on each pass of the event loop, including the nested loop a modal
  // dialog runs. That is how Finish gets control while the call under test is still blocked, so
  // the object must be created before that call. The lambda holds this, so the object has to stay
  // where it is.
  explicit WhenModal(std::function<void(T&)> Finish) : FFinish(std::move(Finish)) {
    FTimer.setInterval(0);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      // With no modal widget, or one of another type, the cast gives null and the timer tries
      // again on the next pass.
      if (auto* Dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
        // Stopped before FFinish runs, so events processed inside it cannot call it a second time
        // for the same dialog.
        FTimer.stop();
        Seen = true;
        FFinish(*Dialog);
      }
    });
    FTimer.start();
  }
  // Tells a test that the dialog really ran. The expectations inside Finish are skipped without a
  // sound if no dialog opens, so the tests check this flag after the call.
  bool Seen = false;

 private:
  std::function<void(T&)> FFinish;
  QTimer FTimer;
};

class QtDialogsTest : public testing::Test {
 protected:
  // Writes one entry for the extension "pas" through the component's own save, so the form finds
  // it as row 0. It has to run before TfmMain is constructed, because the tests read that row
  // straight after construction.
  static void Seed(const WideString& Command, const WideString& Icon = {}) {
    TContextMenu Menu(nullptr);
    Menu.SetExt(ShortString(u"pas"));
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(u"Open");
    Item->SetCaption(ShortString(u"old caption"));
    Item->SetCommand(AnsiString(Command));
    Item->SetIcon(Icon);
    Menu.SaveToRegistry();
  }

  // Puts the file beside the registry store and returns its full path. The content is no real
  // icon; the tests need a file that exists. The temporary stream closes at the end of its
  // statement, so the file is complete on return.
  WideString MakeFile(const char* Name) {
    const std::filesystem::path Path = Registry.StorePath().parent_path() / Name;
    std::ofstream(Path) << "icon";
    return Path.u16string();
  }

  TestRegistry Registry;
};

TEST(QtNameFiltersTest, PairsBecomeQtFilters) {
  struct Case {
    WideString Filter;
    QStringList Expected;
  };
  // The pattern is appended in parentheses unless the caption already shows it, and semicolons
  // become the spaces Qt expects: "Pictures" with "*.ico;*.bmp" gives "Pictures (*.ico *.bmp)".
  // Parentheses alone do not count, so "Odd (x)" still gets "(*.txt)". A caption without a pattern
  // yields no filter.
  const Case Cases[] = {
      {u"Icons (*.ico)|*.ico|Executables (*.exe)|*.exe",
       {QStringLiteral("Icons (*.ico)"), QStringLiteral("Executables (*.exe)")}},
      {u"Icons|*.ico", {QStringLiteral("Icons (*.ico)")}},
      {u"Pictures|*.ico;*.bmp", {QStringLiteral("Pictures (*.ico *.bmp)")}},
      {u"Odd (x)|*.txt", {QStringLiteral("Odd (x) (*.txt)")}},
      {u"Unpaired", {}},
      {u"", {}},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(quorvane::app::QtNameFilters(C.Filter), C.Expected) << WideToUtf8(C.Filter);
  }
}

TEST_F(QtDialogsTest, InputDialogShowsThePresetSelectedAndReturnsTheEditedText) {
  Seed(u"old command");
  // The fake is in place while the form is made, so a start-up error is recorded and fails the
  // test at the end. With the Qt dialogs installed that early, it would open a modal box that
  // nothing closes.
  FakeDialogs Unexpected;
  TfmMain Form;
  QtDialogsInstalled Dialogs;
  Form.lwMenuItems->setCurrentItem(Form.lwMenuItems->topLevelItem(0));

  WhenModal<QDialog> Finisher([](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Edit item caption"));
    const auto* Prompt = Dialog.findChild<QLabel*>();
    auto* Edit = Dialog.findChild<QLineEdit*>();
    auto* Buttons = Dialog.findChild<QDialogButtonBox*>();
    // Rejects the dialog before returning, since leaving the lambda with the dialog still open
    // would keep the modal loop running and hang the test.
    if (Prompt == nullptr || Edit == nullptr || Buttons == nullptr) {
      ADD_FAILURE() << "prompt, edit field or buttons missing";
      Dialog.reject();
      return;
    }
    EXPECT_EQ(Prompt->text(), QStringLiteral("Caption:"));
    EXPECT_EQ(Edit->text(), QStringLiteral("old caption"));
    EXPECT_EQ(Edit->selectedText(), QStringLiteral("old caption"));
    const QList<QAbstractButton*> All = Buttons->buttons();
    ASSERT_EQ(All.size(), 2);
    QPushButton* Ok = nullptr;
    // Buttons are told apart by role, not position, because QDialogButtonBox orders them by
    // platform style. Whatever lacks the accept role must be the cancel button.
    for (QAbstractButton* Button : All) {
      if (Buttons->buttonRole(Button) == QDialogButtonBox::AcceptRole) {
        Ok = qobject_cast<QPushButton*>(Button);
      } else {
        EXPECT_EQ(Button->text(), QStringLiteral("Abbrechen"));
      }
    }
    ASSERT_NE(Ok, nullptr);
    EXPECT_EQ(Ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(Ok->isDefault());
    // Nothing clears the field first: the preset is selected, so the first key replaces it and the
    // result is "typed" rather than "old captiontyped".
    QTest::keyClicks(Edit, QStringLiteral("typed"));
    Ok->click();
  });
  Form.miEditCaptionClick();
  EXPECT_TRUE(Finisher.Seen);
  // The tree's columns are 0 name, 1 caption, 2 command and 3 icon; the other tests here use the
  // same numbers.
  EXPECT_EQ(Form.lwMenuItems->topLevelItem(0)->text(1), QStringLiteral("typed"));
  EXPECT_TRUE(Unexpected.Errors.empty());
}

// Typing stops at 255 characters, but a longer command from the registry is neither cut when
// shown nor when confirmed.
TEST_F(QtDialogsTest, InputDialogLimitsTypingButKeepsALongerPreset) {
  struct Case {
    int Preset;
    int Typed;
    int Expected;
  };
  // 250 + 10 would be 260 but stops at 255. A preset of 300 is already over the limit, so the 5
  // keys add nothing and all 300 characters stay. From an empty field, 260 keys leave 255.
  const Case Cases[] = {{250, 10, 255}, {300, 5, 300}, {0, 260, 255}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Preset);
    Seed(WideString(static_cast<std::size_t>(C.Preset), u'c'));
    FakeDialogs Unexpected;
    TfmMain Form;
    QtDialogsInstalled Dialogs;
    Form.lwMenuItems->setCurrentItem(Form.lwMenuItems->topLevelItem(0));
    // Makes sure the long command reached the list whole, so that a wrong length later can be
    // blamed on the dialog.
    ASSERT_EQ(Form.lwMenuItems->topLevelItem(0)->text(2).size(), C.Preset);

    WhenModal<QDialog> Finisher([&C](QDialog& Dialog) {
      auto* Edit = Dialog.findChild<QLineEdit*>();
      if (Edit == nullptr) {
        ADD_FAILURE() << "no edit field";
        Dialog.reject();
        return;
      }
      EXPECT_EQ(Edit->text().size(), C.Preset);
      // End drops the selection and puts the cursor behind the preset. Without it the typed text
      // would replace the preset, and the first case would end at 10 characters instead of 255.
      QTest::keyClick(Edit, Qt::Key_End);
      QTest::keyClicks(Edit, QString(C.Typed, QLatin1Char('t')));
      Dialog.accept();
    });
    Form.miEditCommandClick();
    EXPECT_TRUE(Finisher.Seen);
    EXPECT_EQ(Form.lwMenuItems->topLevelItem(0)->text(2).size(), C.Expected);
  }
}

TEST_F(QtDialogsTest, ErrorBoxHasTheErrorIconAndTheApplicationsTitle) {
  Seed(u"runner");
  TfmMain Form;
  QtDialogsInstalled Dialogs;
  // An empty name is what Apply refuses with the error box. It is set on the tree item directly,
  // as an edit made past the dialogs.
  Form.lwMenuItems->topLevelItem(0)->setText(0, QString());

  WhenModal<QMessageBox> Finisher([](QMessageBox& Box) {
    EXPECT_EQ(Box.icon(), QMessageBox::Critical);
    EXPECT_EQ(Box.windowTitle(), Q(Application().Title()));
    EXPECT_EQ(Box.text(), QStringLiteral("Invalid context menu item name."));
    EXPECT_EQ(Box.buttons().size(), 1);
    Box.buttons().front()->click();
  });
  // click() does nothing on a disabled button, so this also relies on the changed name having
  // enabled Apply; otherwise no box opens and Seen stays false.
  Form.btApply->click();
  EXPECT_TRUE(Finisher.Seen);
  // The failed save leaves Apply enabled, so the user can correct the name and try again.
  EXPECT_TRUE(Form.btApply->isEnabled());
}

TEST_F(QtDialogsTest, OpenDialogOffersTheFiltersAndReturnsTheChosenPath) {
  const WideString Old = MakeFile("old.ico");
  const WideString Chosen = MakeFile("tool.exe");
  Seed(u"runner", Old);
  TfmMain Form;
  QtDialogsInstalled Dialogs;
  Form.lwMenuItems->setCurrentItem(Form.lwMenuItems->topLevelItem(0));

  WhenModal<QFileDialog> Finisher([&Chosen](QFileDialog& Dialog) {
    EXPECT_EQ(Dialog.nameFilters(), (QStringList{QStringLiteral("Icons (*.ico)"),
                                                 QStringLiteral("Executables (*.exe)")}));
    EXPECT_EQ(Dialog.selectedNameFilter(), QStringLiteral("Icons (*.ico)"));
    EXPECT_EQ(Dialog.fileMode(), QFileDialog::ExistingFile);
    // With this option a chosen symbolic link comes back as its own path, not as the path of its
    // target.
    EXPECT_TRUE(Dialog.testOption(QFileDialog::DontResolveSymlinks));
    EXPECT_EQ(Dialog.acceptMode(), QFileDialog::AcceptOpen);
    // The filter in force at first lists *.ico files, so it is switched before tool.exe is
    // selected.
    Dialog.selectNameFilter(QStringLiteral("Executables (*.exe)"));
    Dialog.selectFile(Q(Chosen));
    // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
    // call is virtual, so the file dialog's own accept still runs.
    static_cast<QDialog&>(Dialog).accept();
  });
  Form.miEditIconClick();
  EXPECT_TRUE(Finisher.Seen);
  EXPECT_EQ(Form.lwMenuItems->topLevelItem(0)->text(3), Q(Chosen));
}

TEST_F(QtDialogsTest, AboutBoxIsATaskDialogWithOneCloseButton) {
  TContextMenu Menu(nullptr);
  QtDialogsInstalled Dialogs;
  WhenModal<QMessageBox> Finisher([](QMessageBox& Box) {
    EXPECT_EQ(Box.windowTitle(), QStringLiteral("Informationen"));
    EXPECT_EQ(Box.text(), QStringLiteral("About..."));
    EXPECT_EQ(Box.icon(), QMessageBox::Information);
    EXPECT_TRUE(Box.informativeText().startsWith(QStringLiteral("ContextMenu v1\n")))
        << Box.informativeText().toStdString();
    ASSERT_EQ(Box.buttons().size(), 1);
    // text() returns the label with its mnemonic marker, so the ampersand is part of the expected
    // string.
    EXPECT_EQ(Box.buttons().front()->text(), QStringLiteral("S&chlie\u00dfen"));
    Box.buttons().front()->click();
  });
  Menu.About().AboutDlg();
  EXPECT_TRUE(Finisher.Seen);
}

// A record's texts are the component's, not markup: they are shown as written.
TEST_F(QtDialogsTest, TaskDialogShowsEveryTextAsPlainText) {
  QtDialogsInstalled Dialogs;
  TTaskDialogRequest Request;
  Request.Caption = u"Informationen";
  // Both texts carry tags on purpose: a label left on Qt's automatic format would take them for
  // rich text and hide the tags.
  Request.Title = u"<i>About</i>...";
  Request.Text = u"<b>ContextMenu</b> v1\n\r<a href=\"x\">home</a>";
  Request.Buttons = {SCloseButton};
  WhenModal<QMessageBox> Finisher([](QMessageBox& Box) {
    int Texts = 0;
    for (const QLabel* Label : Box.findChildren<QLabel*>()) {
      // The message box also has labels without text, such as the one holding the icon; their
      // format does not matter.
      if (Label->text().isEmpty()) continue;
      ++Texts;
      EXPECT_EQ(Label->textFormat(), Qt::PlainText) << Label->text().toStdString();
    }
    // Guards the loop above, which would pass without checking a thing if the box had no labels
    // with text.
    EXPECT_EQ(Texts, 2) << "the heading and the text";
    Box.buttons().front()->click();
  });
  EXPECT_EQ(DialogService().TaskDialog(Request), 0);
  EXPECT_TRUE(Finisher.Seen);
}

TEST_F(QtDialogsTest, WindowDrawsItsClientAreaAt449By259) {
  FakeDialogs Unexpected;
  TfmMain Form;
  Form.show();
  // Runs the event loop until the window is exposed, so it has been shown and laid out before it
  // is grabbed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString File = Dir.filePath(QStringLiteral("fmMain.png"));
  // Saving and reloading the picture shows that the grab gave a real image, as an empty pixmap
  // cannot be saved.
  ASSERT_TRUE(Form.grab().save(File, "PNG"));
  const QImage Shot(File);
  ASSERT_FALSE(Shot.isNull());
  EXPECT_EQ(Shot.size() / Shot.devicePixelRatio(), QSize(449, 259));
  EXPECT_TRUE(Unexpected.Errors.empty());
}

}  // namespace
