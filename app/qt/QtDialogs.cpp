/*
 * Answers the platform's dialog requests with modal Qt dialogs. A call builds its dialog on the
 * stack over the active window, fills it from the request, blocks in exec and turns the outcome
 * into a return value. InputQuery and OpenFile write to the caller's string only after acceptance,
 * so a cancelled dialog leaves it unchanged. Texts cross between the platform's UTF-16 strings and
 * QString on the way in and out.
 */
#include "app/qt/QtDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QValidator>

namespace {

QString Q(const WideString& Text) { return QString::fromStdU16String(Text); }

// The platform's line break in the about text is LF CR; Qt's labels know LF only.
QString DisplayText(const WideString& Text) {
  QString Result = Q(Text);
  // The pairs go before the lone CR, which would otherwise turn one break into two. Two LF CR
  // breaks in a row also survive this order: LF CR LF CR becomes LF LF CR here and LF LF in the
  // next step.
  Result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Result.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  Result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return Result;
}

void CentreOnScreen(QWidget& Dialog) {
  // The size must be final before the position is worked out from it. On a 1920 x 1080 screen at
  // the origin the centre is (959, 539); a 300 x 120 dialog has its own at (149, 59), so it moves
  // to (810, 480).
  Dialog.adjustSize();
  QScreen* Screen = Dialog.parentWidget() != nullptr ? Dialog.parentWidget()->screen()
                                                     : QGuiApplication::primaryScreen();
  if (Screen == nullptr) return;
  Dialog.move(Screen->geometry().center() - Dialog.rect().center());
}

QMessageBox::Icon BoxIcon(TMsgDlgType Type) {
  switch (Type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
      return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

// A limit on typing, as the platform's edit fields have it: text longer than the limit can be
// preset (a long command from the registry) and kept or shortened, but not lengthened.
class TypingLimit final : public QValidator {
 public:
  // The edit field is the parent and so deletes the validator. Preset counts from the start, so
  // that a long text is already allowed when it is put in. With a limit of 255 and a preset of
  // 300, deleting down to 290 lowers FAllowed to 290, and from 255 downwards it stays at 255.
  TypingLimit(QLineEdit* Edit, int Limit, qsizetype Preset)
      : QValidator(Edit), FLimit(Limit), FAllowed(std::max<qsizetype>(Limit, Preset)) {
    connect(Edit, &QLineEdit::textChanged, this,
            [this](const QString& Text) { FAllowed = std::max<qsizetype>(FLimit, Text.size()); });
  }

  State validate(QString& Input, int&) const override {
    // Invalid makes the field refuse the edit. An empty text is acceptable, so it can be confirmed
    // with Enter.
    return Input.size() <= FAllowed ? Acceptable : Invalid;
  }

 private:
  qsizetype FLimit;
  qsizetype FAllowed;  // what the text already held, once it is longer than the limit
};

}  // namespace

namespace quorvane::app {

QStringList QtNameFilters(const WideString& Filter) {
  const QStringList Parts = Q(Filter).split(QLatin1Char('|'));
  QStringList Result;
  // Name and patterns come in pairs, and a last name without patterns is dropped. An empty filter
  // splits into one empty part, so the result is an empty list.
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    const QString& Name = Parts[I];
    const QString Patterns = QString(Parts[I + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString Tail = QLatin1Char('(') + Patterns + QLatin1Char(')');
    // The comparison is made after ";" has become a space: "Icons|*.ico;*.cur" gives "Icons (*.ico
    // *.cur)", while "Icons (*.ico)|*.ico" keeps its name unchanged.
    Result << (Name.endsWith(Tail) ? Name : Name + QLatin1Char(' ') + Tail);
  }
  return Result;
}

}  // namespace quorvane::app

void TQtDialogService::ShowError(const WideString& Caption, const WideString& Text) {
  QMessageBox Box(QMessageBox::Critical, Q(Caption), Q(Text), QMessageBox::Ok,
                  QApplication::activeWindow());
  // By default Qt guesses the format, and a message containing something like a tag could be shown
  // as rich text.
  Box.setTextFormat(Qt::PlainText);
  Box.exec();
}

int TQtDialogService::TaskDialog(const TTaskDialogRequest& Request) {
  QMessageBox Box(QApplication::activeWindow());
  Box.setWindowTitle(Q(Request.Caption));
  Box.setIcon(BoxIcon(Request.Icon));
  Box.setTextFormat(Qt::PlainText);
  Box.setText(DisplayText(Request.Title));
  // Qt creates the informative label during this call, so the loop over the labels has to follow
  // it.
  Box.setInformativeText(DisplayText(Request.Text));
  // The box offers a format for its main text only; the informative label would guess at
  // markup.
  for (QLabel* Label : Box.findChildren<QLabel*>()) Label->setTextFormat(Qt::PlainText);
  std::vector<QAbstractButton*> Buttons;
  for (const WideString& Label : Request.Buttons) {
    // The buttons share one role, so the role cannot tell them apart; the pointers are kept in
    // request order and matched after exec.
    QPushButton* Button = Box.addButton(Q(Label), QMessageBox::AcceptRole);
    if (Buttons.empty()) Box.setDefaultButton(Button);
    Buttons.push_back(Button);
  }
  Box.exec();
  for (std::size_t I = 0; I < Buttons.size(); ++I) {
    if (Box.clickedButton() == Buttons[I]) return static_cast<int>(I);
  }
  // Reached when the clicked button is not one of the request's, as when the request names none
  // and Qt supplies its own OK.
  return -1;
}

bool TQtDialogService::InputQuery(const TInputQueryRequest& Request, WideString& Value) {
  QDialog Dialog(QApplication::activeWindow());
  Dialog.setObjectName(QStringLiteral("InputQuery"));
  Dialog.setWindowTitle(Q(Request.Caption));
  auto* Layout = new QVBoxLayout(&Dialog);
  auto* Prompt = new QLabel(Q(Request.Prompt), &Dialog);
  auto* Edit = new QLineEdit(&Dialog);
  // Set before the text, with the preset's length, so that the limit does not stand in the way of
  // a longer value.
  Edit->setValidator(
      new TypingLimit(Edit, Request.MaxLength, static_cast<qsizetype>(Value.size())));
  Edit->setText(Q(Value));
  Edit->selectAll();
  Edit->setMinimumWidth(240);
  Prompt->setBuddy(Edit);
  auto* Buttons = new QDialogButtonBox(&Dialog);
  QPushButton* Ok = Buttons->addButton(Q(Request.OkButton), QDialogButtonBox::AcceptRole);
  Buttons->addButton(Q(Request.CancelButton), QDialogButtonBox::RejectRole);
  Ok->setDefault(true);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  Layout->addWidget(Prompt);
  Layout->addWidget(Edit);
  Layout->addWidget(Buttons);
  // Only now, with the layout filled, does the dialog know the size it needs.
  CentreOnScreen(Dialog);
  if (Dialog.exec() != QDialog::Accepted) return false;
  // The text may be empty here; whether that counts as an answer is left to the caller.
  Value = Edit->text().toStdU16String();
  return true;
}

bool TQtDialogService::OpenFile(const TOpenDialogRequest& Request, WideString& FileName) {
  QFileDialog Dialog(QApplication::activeWindow(), Q(Request.Title));
  // Qt's own dialog on every desktop: a desktop's native one may remember the choice among
  // its recent files.
  Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Either flag alone is enough to demand an existing file.
  const bool MustExist = (Request.Options & (ofFileMustExist | ofPathMustExist)) != 0;
  Dialog.setFileMode(MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  Dialog.setOption(QFileDialog::DontResolveSymlinks, (Request.Options & ofNoDereferenceLinks) != 0);
  Dialog.setSizeGripEnabled((Request.Options & ofEnableSizing) != 0);
  const QStringList Filters = quorvane::app::QtNameFilters(Request.Filter);
  if (!Filters.isEmpty()) {
    Dialog.setNameFilters(Filters);
    // FilterIndex counts from 1. With two filters, 2 selects Filters[1], while 0 or 3 falls back
    // to the first.
    const int Index = Request.FilterIndex >= 1 && Request.FilterIndex <= Filters.size()
                          ? Request.FilterIndex - 1
                          : 0;
    Dialog.selectNameFilter(Filters[Index]);
  }
  if (!Request.FileName.empty()) Dialog.selectFile(Q(Request.FileName));
  if (Dialog.exec() != QDialog::Accepted) return false;
  const QStringList Chosen = Dialog.selectedFiles();
  if (Chosen.isEmpty()) return false;
  // Qt writes "/" on every system; the platform's dialog gives the system's own separator.
  FileName = QDir::toNativeSeparators(Chosen.front()).toStdU16String();
  return true;
}
