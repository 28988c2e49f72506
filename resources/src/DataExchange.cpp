/*
 * Moves values between a CDialog's controls and the caller's variables in both directions. With
 * SaveAndValidate false, the DDX_ functions write values into controls; with it true, they read
 * the controls back and the DDV_ functions check the results. Each DDX_ call records its control
 * through PrepareCtrl, so the DDV_ call after it, and Fail, act on that control. Once Fail has
 * run, every later DDX_ and DDV_ call in the same exchange returns at once, so only the first
 * message is shown and its control keeps the focus.
 */
#include "resources/DataExchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "resources/Dialog.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"

namespace {

// Reads text from four control kinds only. Any other control, or a null widget for an unknown id,
// gives a null string, which the integer exchange then rejects.
QString ControlText(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return QString();
}

// Labels get "\r\n" turned into "\n". A combo box that is not editable is left as it is, because
// the else-if chain reaches no other cast that matches it.
void SetControlText(QWidget* w, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(text);
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(QString(text).replace("\r\n", "\n"));
  else if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr && c->isEditable())
    c->setEditText(text);
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(text);
}

}  // namespace

QWidget* CDataExchange::PrepareCtrl(int id) {
  m_lastCtrl = m_dialog->GetDlgItem(id);
  return m_lastCtrl;
}

// A null argument leaves its placeholder in the text unreplaced. After the warning, the focus
// moves to the last prepared control, and a line edit's text is selected so it can be retyped.
// Setting m_failed is what makes every later call in this exchange do nothing.
void CDataExchange::Fail(int textId, const QString& arg1, const QString& arg2) {
  QString text = CResourceSource::LoadString(textId);
  if (!arg1.isNull()) text = text.replace("%1", arg1);
  if (!arg2.isNull()) text = text.replace("%2", arg2);
  m_dialog->MessageBox(text, MbOk | MbIconExclamation);
  if (m_lastCtrl != nullptr) {
    m_lastCtrl->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(m_lastCtrl)) e->selectAll();
  }
  m_failed = true;
}

void DDX_Text(CDataExchange& dx, int id, int& value) {
  if (dx.Failed()) return;
  QWidget* w = dx.PrepareCtrl(id);
  if (!dx.SaveAndValidate()) {
    SetControlText(w, QString::number(value));
    return;
  }
  bool ok = false;
  // Surrounding spaces are ignored and the base is fixed at 10: " 42 " gives 42. "4x", "0x10" or
  // an empty field fail, and value keeps what it had.
  const int parsed = ControlText(w).trimmed().toInt(&ok, 10);
  if (!ok) {
    dx.Fail(kStrEnterInteger);
    return;
  }
  value = parsed;
}

void DDX_Text(CDataExchange& dx, int id, QString& value) {
  if (dx.Failed()) return;
  QWidget* w = dx.PrepareCtrl(id);
  if (dx.SaveAndValidate())
    value = ControlText(w);
  else
    SetControlText(w, value);
}

void DDX_Text(CDataExchange& dx, int id, XStringA& value) {
  QString text = QString::fromUtf8(value.c_str(), value.GetLength());
  // The text goes through UTF-8 both ways. value is written back only when reading succeeded; if
  // the exchange had already failed, the QString overload returns at once and value stays as it
  // was.
  DDX_Text(dx, id, text);
  if (dx.SaveAndValidate() && !dx.Failed()) value = XStringA(text.toUtf8().toStdString());
}

// The bounds are inclusive. With minValue 1 and maxValue 10, a value of 0 shows the message with
// %1 = 1 and %2 = 10.
void DDV_MinMaxInt(CDataExchange& dx, int value, int minValue, int maxValue) {
  if (dx.Failed() || !dx.SaveAndValidate()) return;
  if (value < minValue || value > maxValue)
    dx.Fail(kStrEnterIntegerBetween, QString::number(minValue), QString::number(maxValue));
}

// When loading, the limit is applied as the maximum length of the last prepared control, if that
// control is a line edit. When saving, length is counted in UTF-16 code units.
void DDV_MaxChars(CDataExchange& dx, const QString& value, int maxChars) {
  if (dx.Failed()) return;
  if (!dx.SaveAndValidate()) {
    if (auto* e = qobject_cast<QLineEdit*>(dx.LastCtrl())) e->setMaxLength(maxChars);
    return;
  }
  if (value.size() > maxChars) dx.Fail(kStrEnterNoMoreThan, QString::number(maxChars));
}

void DDV_MaxChars(CDataExchange& dx, const XStringA& value, int maxChars) {
  // The limit counts characters, not bytes. "é" is two UTF-8 bytes but one QString unit.
  DDV_MaxChars(dx, QString::fromUtf8(value.c_str(), value.GetLength()), maxChars);
}

// value is the position of the checked button within the group that CDialog keyed by firstId; -1
// when none is checked. An id that does not start a group gives an empty list, so saving gives -1
// and loading changes nothing. When loading, a value outside the group unchecks every button.
void DDX_Radio(CDataExchange& dx, int firstId, int& value) {
  if (dx.Failed()) return;
  dx.PrepareCtrl(firstId);
  const QList<QAbstractButton*> group = dx.Dialog()->RadioGroup(firstId);
  if (dx.SaveAndValidate()) {
    value = -1;
    for (int i = 0; i < group.size(); ++i)
      if (group[i]->isChecked()) value = i;
    return;
  }
  for (int i = 0; i < group.size(); ++i) {
    QAbstractButton* b = group[i];
    // An exclusive group refuses to uncheck its checked button directly.
    if (b->group() != nullptr) b->group()->setExclusive(false);
    b->setChecked(i == value);
    if (b->group() != nullptr) b->group()->setExclusive(true);
  }
}

// Any nonzero value checks the box, and saving gives 1 or 0. An id that is not a button leaves
// both the value and the control untouched.
void DDX_Check(CDataExchange& dx, int id, int& value) {
  if (dx.Failed()) return;
  auto* b = qobject_cast<QAbstractButton*>(dx.PrepareCtrl(id));
  if (b == nullptr) return;
  if (dx.SaveAndValidate())
    value = b->isChecked() ? 1 : 0;
  else
    b->setChecked(value != 0);
}

// Works on combo boxes and list widgets only; -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange& dx, int id, int& index) {
  if (dx.Failed()) return;
  QWidget* w = dx.PrepareCtrl(id);
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (dx.SaveAndValidate())
      index = c->currentIndex();
    else
      c->setCurrentIndex(index);
  } else if (auto* l = qobject_cast<QListWidget*>(w)) {
    if (dx.SaveAndValidate())
      index = l->currentRow();
    else
      l->setCurrentRow(index);
  }
}
