#pragma once
// What the settings windows share: texts between the record and Qt, the
// printer facts a page takes from its record copy, and list helpers.
#include <QComboBox>
#include <QString>

#include "foundation/XString.h"
#include "link/CommonUtil.h"
#include "link/Models.h"
#include "resources/Dialog.h"
#include "resources/ResourceSource.h"
#include "settings/CommonVmsm.h"
#include "settings/SettingsRules.h"

namespace vmsmpage {

inline QString ToQ(const XStringA& s) {
  return QString::fromUtf8(s.c_str(), s.GetLength());
}

inline XStringA FromQ(const QString& s) {
  return XStringA(s.toUtf8().toStdString());
}

inline QString Text(int stringId) {
  return CResourceSource::LoadString(stringId);
}

// The identified printer behind a record copy; a copy without one reads as
// a printer not identified yet.
inline ModelId ModelOf(const CCommonVmsm& record) {
  return record.m_util != nullptr ? record.m_util->m_model : ModelInitial;
}
inline int FirmwareClassOf(const CCommonVmsm& record) {
  return record.m_util != nullptr ? record.m_util->m_firmwareClass : FirmwareUnknown;
}
inline const ModelInfo& InfoOf(const CCommonVmsm& record) {
  return ModelInfoOf(ModelOf(record));
}

// Fills a list with the texts, in order (a sorted list sorts them).
inline void FillList(QComboBox* list, const QStringList& texts) {
  if (list == nullptr) return;
  list->clear();
  for (const QString& t : texts) CDialog::AddString(list, t);
}

// Selected position of a list, or -1 when there is no list or no selection.
inline int Selected(const QComboBox* list) {
  return list != nullptr ? list->currentIndex() : -1;
}

// Takes the selected position into value; no selection leaves value alone.
inline void TakeSelection(const QComboBox* list, int& value) {
  const int at = Selected(list);
  if (at >= 0) value = at;
}

// The controls of a page that Tab can reach, in the order of the window's
// focus chain.
inline QList<QWidget*> FocusChainOf(const QWidget& page) {
  QList<QWidget*> chain;
  QWidget* top = page.window();
  for (QWidget* w = top->nextInFocusChain(); w != nullptr && w != top; w = w->nextInFocusChain())
    if (page.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) != 0) chain << w;
  return chain;
}

}  // namespace vmsmpage
