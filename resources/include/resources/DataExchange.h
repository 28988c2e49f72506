#pragma once
#include <QString>

#include "foundation/XString.h"

class CDialog;
class QWidget;

// One pass of data exchange between a dialog's fields and its controls.
// The first refused value marks the pass failed: its message has been shown
// (kStrEnterInteger, kStrEnterIntegerBetween or kStrEnterNoMoreThan, with
// caption kStrMessageCaption), the control has the focus,
// and every later exchange of the pass does nothing.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool saveAndValidate) : m_dialog(dialog), m_saveAndValidate(saveAndValidate) {}

  bool SaveAndValidate() const { return m_saveAndValidate; }
  bool Failed() const { return m_failed; }
  CDialog* Dialog() const { return m_dialog; }
  // The control of the exchange that runs now (for the focus after a refusal).
  QWidget* PrepareCtrl(int id);
  QWidget* LastCtrl() const { return m_lastCtrl; }
  // Shows the message of string textId (with %1 and %2 filled in), puts the
  // focus back on the last prepared control and fails the pass.
  void Fail(int textId, const QString& arg1 = QString(), const QString& arg2 = QString());

 private:
  CDialog* m_dialog;
  bool m_saveAndValidate;
  bool m_failed = false;
  QWidget* m_lastCtrl = nullptr;
};

// Edit field <-> integer; a text that is not an integer is refused
// (kStrEnterInteger).
void DDX_Text(CDataExchange& dx, int id, int& value);
// Edit field or label <-> text.
void DDX_Text(CDataExchange& dx, int id, QString& value);
void DDX_Text(CDataExchange& dx, int id, XStringA& value);
// Range check of the value just exchanged (kStrEnterIntegerBetween with the bounds).
void DDV_MinMaxInt(CDataExchange& dx, int value, int minValue, int maxValue);
// Length check of the text just exchanged (kStrEnterNoMoreThan); when writing into the
// controls it limits the edit field to maxChars.
void DDV_MaxChars(CDataExchange& dx, const QString& value, int maxChars);
void DDV_MaxChars(CDataExchange& dx, const XStringA& value, int maxChars);
// Radio group starting at firstId <-> index of the checked button (-1: none).
void DDX_Radio(CDataExchange& dx, int firstId, int& value);
// Check box <-> 0 or 1.
void DDX_Check(CDataExchange& dx, int id, int& value);
// Drop-down list or list box <-> selected index (-1: none).
void DDX_CBIndex(CDataExchange& dx, int id, int& index);
