#include "app/settings/DlgVMSM.h"

#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include "PageHelpers.h"
#include "app/settings/DlgVMSMTab1.h"
#include "app/settings/DlgVMSMTab2.h"
#include "app/settings/DlgVMSMTab3.h"
#include "app/settings/DlgVMSMTab4.h"
#include "link/AppFlags.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"

using vmsmpage::FocusChainOf;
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
  OrderFocus();
  AddTabKeys();
  AddPageKeys();
  FocusFirstControl();
  return true;
}

void CDlgVMSM::AddTabKeys() {
  auto* tab = Item<QTabWidget>(IdcTab);
  if (tab == nullptr) return;
  // As the system's tab control: a clicked tab takes the focus, shown by the
  // focus mark on it, and Left and Right then change pages (the tab bar
  // handles those keys itself).
  QTabBar* tabs = tab->tabBar();
  tabs->setFocusPolicy(Qt::StrongFocus);
  connect(tabs, &QTabBar::tabBarClicked, this, [this, tabs] {
    setAttribute(Qt::WA_KeyboardFocusChange);
    tabs->update();
  });
}

void CDlgVMSM::OrderFocus() {
  // The pages are made after the window's own controls, so the chain has
  // them last; the user expects the page's controls first, then Default,
  // Save and Cancel. Hidden pages' controls are skipped by Tab.
  QList<QWidget*> order;
  if (auto* tab = Item<QTabWidget>(IdcTab)) order << tab->tabBar();
  for (CDialog* page : m_shown)
    if (page != nullptr) order << FocusChainOf(*page);
  for (int id : {static_cast<int>(IdcDefault), static_cast<int>(IdOk), static_cast<int>(IdCancel)})
    if (QWidget* button = GetDlgItem(id)) order << button;
  for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void CDlgVMSM::AddPageKeys() {
  // Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and
  // Ctrl+PgUp to the previous one, wherever the focus is: a shortcut comes
  // before the focused list, which would otherwise take Ctrl+PgDn as a
  // change of its own value.
  auto step = [this](int delta) {
    auto* tab = Item<QTabWidget>(IdcTab);
    if (tab == nullptr || tab->count() == 0) return;
    tab->setCurrentIndex((tab->currentIndex() + delta + tab->count()) % tab->count());
    // On the tabs the focus stays there; in a page it goes to the new page.
    if (!tab->tabBar()->hasFocus()) FocusFirstControl();
  };
  const QKeySequence next[] = {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)};
  const QKeySequence previous[] = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                   QKeySequence(Qt::CTRL | Qt::Key_PageUp)};
  for (const QKeySequence& keys : next)
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(1); });
  for (const QKeySequence& keys : previous)
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [step] { step(-1); });
}

void CDlgVMSM::FocusFirstControl() {
  const auto* tab = Item<QTabWidget>(IdcTab);
  const int selected = tab != nullptr ? tab->currentIndex() : 0;
  if (selected < 0 || selected >= m_shown.size() || m_shown[selected] == nullptr) return;
  for (QWidget* w : FocusChainOf(*m_shown[selected])) {
    if (w->isEnabled() && !w->isHidden()) {
      // A keyboard reason, so that the style draws the focus.
      w->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

bool CDlgVMSM::CheckPages() {
  // Every edited field is checked again before anything is sent: the user
  // sees the refused value's page, its message and its field.
  if (m_page2 == nullptr || !m_page2->IsCreated() || m_page2->FirstRefusedEdit() == 0) return true;
  const int at = static_cast<int>(m_shown.indexOf(m_page2));
  if (auto* tab = Item<QTabWidget>(IdcTab); tab != nullptr && at >= 0) tab->setCurrentIndex(at);
  return m_page2->TakeEdits();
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
    if (!CheckPages()) return;
    // The factory state replaces every setting in the printer: only on Yes.
    if (MessageBox(Text(kStrConfirmFactory), MbYesNo | MbIconQuestion) != IdYes) return;
    m_defaultPressed = 1;
    CDialog::OnOK();
    return;
  }
  CDialog::OnCommand(id, code);
}

void CDlgVMSM::OnOK() {
  if (IsEnded()) return;
  if (!UpdateData(true)) return;
  if (!CheckPages()) return;
  if (m_page1 != nullptr && m_page1->IsCreated()) m_page1->CollectSelections();
  if (m_page2 != nullptr && m_page2->IsCreated()) m_page2->CollectSelections();
  if (m_page3 != nullptr && m_page3->IsCreated()) m_page3->CollectSelections();
  EndDialog(IdOk);
}
