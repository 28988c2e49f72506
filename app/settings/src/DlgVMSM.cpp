#include "app/settings/DlgVMSM.h"

#include <QSignalBlocker>
#include <QTabWidget>

#include "PageHelpers.h"
#include "app/settings/DlgVMSMTab1.h"
#include "app/settings/DlgVMSMTab2.h"
#include "app/settings/DlgVMSMTab3.h"
#include "app/settings/DlgVMSMTab4.h"
#include "link/AppFlags.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"

using vmsmpage::Text;
using vmsmpage::ToQ;

CDlgVMSM::CDlgVMSM(QWidget* parent) : CDialog(kTemplate, parent) {}

CDlgVMSM::~CDlgVMSM() {
  // The page objects belong to the caller: their windows go, they stay.
  for (CDialog* page : m_shown)
    if (page != nullptr) page->DestroyWindow();
}

QList<CDialog*> CDlgVMSM::Pages() const {
  return m_shown;
}

void CDlgVMSM::AddPage(CDialog* page, const QString& title, bool show) {
  auto* tab = Item<QTabWidget>(IdcTab);
  if (tab == nullptr) return;
  // The tab control draws the tabs; the pages lie on it at a fixed place.
  tab->addTab(new QWidget(), title);
  if (page == nullptr || !page->Create(tab)) {
    m_shown.append(nullptr);
    return;
  }
  m_shown.append(page);
  page->move(kPageX, kPageY);
  page->setVisible(show);
}

bool CDlgVMSM::OnInitDialog() {
  auto* tab = Item<QTabWidget>(IdcTab);
  if (tab != nullptr) {
    const QSignalBlocker quiet(tab);
    while (tab->count() > 0) {
      QWidget* placeholder = tab->widget(0);
      tab->removeTab(0);
      delete placeholder;
    }
    AddPage(m_page1, Text(kStrPrinterSetting1), true);
    AddPage(m_page2, Text(kStrPrinterSetting2), false);
    AddPage(m_page3, Text(kStrPrinterInterface), false);
    // The same text in every language.
    if (showStatistics != 0) AddPage(m_page4, "Statistics", false);
    tab->setCurrentIndex(0);
  }
  m_defaultPressed = 0;
  setWindowTitle(Text(kStrVmsmTitle) + "  (fw:" + ToQ(m_firmwareVersion) + ")");
  return true;
}

void CDlgVMSM::ShowSelectedPage() {
  const auto* tab = Item<QTabWidget>(IdcTab);
  const int selected = tab != nullptr ? tab->currentIndex() : 0;
  for (int i = 0; i < m_shown.size(); ++i)
    if (m_shown[i] != nullptr) m_shown[i]->setVisible(i == selected);
}

void CDlgVMSM::OnCommand(int id, int code) {
  if (id == IdcTab && code == NotifySelChange) {
    ShowSelectedPage();
    return;
  }
  if (id == IdcDefault && code == NotifyClicked) {
    // A second click while the window closes starts nothing.
    if (IsEnded()) return;
    m_defaultPressed = 1;
    CDialog::OnOK();
    return;
  }
  CDialog::OnCommand(id, code);
}

void CDlgVMSM::OnOK() {
  if (IsEnded()) return;
  if (!UpdateData(true)) return;
  if (m_page1 != nullptr && m_page1->IsCreated()) m_page1->CollectSelections();
  if (m_page2 != nullptr && m_page2->IsCreated()) m_page2->CollectSelections();
  if (m_page3 != nullptr && m_page3->IsCreated()) m_page3->CollectSelections();
  EndDialog(IdOk);
}
