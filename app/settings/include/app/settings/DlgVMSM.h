#pragma once
#include "foundation/XString.h"
#include "link/Models.h"
#include "resources/Dialog.h"

class CDlgVMSMTab1;
class CDlgVMSMTab2;
class CDlgVMSMTab3;
class CDlgVMSMTab4;
class QTabWidget;

// The settings manager window (template 133): the settings pages under a
// tab control, ended with Save, Default or Cancel. The pages belong to the
// caller and outlive the window; their windows are made when this one opens
// and given back when it goes. Save and Default first check every field the
// user edited (a refusal shows its page, its message and its field, and the
// window stays); Default then asks before the factory state is chosen. Save
// collects the pages' list selections into their fields; Default leaves them
// as they were. Escape anywhere is Cancel, Enter in a page is Save, and
// Ctrl+Tab / Ctrl+PgDn (with Shift / PgUp backwards) change pages; a tab
// that has the focus (clicked, or reached with Tab) changes pages with Left
// and Right.
// Interface thread only.
class CDlgVMSM : public CDialog {
 public:
  static constexpr int kTemplate = 133;
  enum Control : int {
    IdcDefault = 1000,
    IdcTab = 1022,
  };
  // Where the pages sit inside the tab control.
  static constexpr int kPageX = 10;
  static constexpr int kPageY = 25;

  explicit CDlgVMSM(QWidget* parent = nullptr);
  ~CDlgVMSM() override;
  CDlgVMSM(const CDlgVMSM&) = delete;
  CDlgVMSM& operator=(const CDlgVMSM&) = delete;

  CDlgVMSMTab1* m_page1 = nullptr;
  CDlgVMSMTab2* m_page2 = nullptr;
  CDlgVMSMTab3* m_page3 = nullptr;
  CDlgVMSMTab4* m_page4 = nullptr;  // used only with showStatistics
  ModelId m_model = ModelInitial;
  XStringA m_firmwareVersion;
  int m_firmwareClass = 0;
  int m_defaultPressed = 0;  // 1 when the window was left with "Default"

  // The page under each tab, in tab order (nullptr where a page could not
  // be made).
  QList<CDialog*> Pages() const;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int code) override;
  void OnOK() override;

 private:
  void AddPage(CDialog* page, const QString& title, bool show);
  void ShowSelectedPage();
  void OrderFocus();
  // Clicked, a tab takes the focus; Left and Right then change pages.
  void AddTabKeys();
  void AddPageKeys();
  // Gives the keyboard focus to the first control of the page shown.
  void FocusFirstControl();
  // False after a refused edit (its page shown, its message given).
  bool CheckPages();

  QList<CDialog*> m_shown;  // the page under each tab
};
