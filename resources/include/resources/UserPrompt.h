#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// Message box styles and answers, numbered as the windows' message boxes
// number them so that callers can keep their flags.
enum MessageBoxStyle : unsigned {
  MbOk = 0x00,
  MbOkCancel = 0x01,
  MbYesNo = 0x04,
  MbIconError = 0x10,
  MbIconQuestion = 0x20,
  MbIconExclamation = 0x30,
  MbIconInformation = 0x40,
};

enum DialogResult : int {
  IdOk = 1,
  IdCancel = 2,
  IdYes = 6,
  IdNo = 7,
};

// Every question the windows put to the user goes through the installed
// prompt: message boxes and file-open windows. The interactive prompt shows
// real Qt windows; tests install a scripted one (tests/support/ScriptedPrompt.h)
// that answers without a person. Interface thread only.
class CUserPrompt {
 public:
  virtual ~CUserPrompt() = default;

  // Shows text with caption, buttons and icon from style; returns the
  // pressed button (IdOk, IdCancel, IdYes, IdNo). Blocks until answered.
  virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned style) = 0;

  // File-open window. filter uses the "Name|patterns|Name|patterns||" form
  // ("Image Files(*.bmp,*.jpg)|*.bmp;*.jpg||"); initialPath is offered
  // first. Returns true with at least one path when the user confirmed.
  virtual bool OpenFiles(QWidget* parent, const QString& filter, const QString& initialPath, bool multiple,
                         QStringList& paths) = 0;

  // The installed prompt (the interactive one unless a test replaced it).
  static CUserPrompt& Current();
  // Installs prompt (not owned); nullptr restores the interactive prompt.
  static void Install(CUserPrompt* prompt);
};

// Real Qt message boxes and file dialogs.
class CInteractivePrompt : public CUserPrompt {
 public:
  int MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned style) override;
  bool OpenFiles(QWidget* parent, const QString& filter, const QString& initialPath, bool multiple,
                 QStringList& paths) override;
};

// Turns a "Name|patterns|...||" filter into Qt's ";;"-separated form
// ("Name (pattern pattern)"); pattern lists use ';' between patterns.
QString ConvertFileFilter(const QString& filter);

// Message box through the installed prompt with caption kStrMessageCaption.
int ShowMessage(QWidget* parent, const QString& text, unsigned style = MbOk);
// The same with the text of string-table entry textId.
int ShowMessageId(QWidget* parent, int textId, unsigned style = MbOk);
