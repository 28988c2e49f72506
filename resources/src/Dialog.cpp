/*
 * Builds a dialog's window from the resource template with its id. Controls named IDC_<n> are
 * indexed by n, radio buttons are grouped, and control signals are routed to the virtual OnCommand
 * as an id and a notification code. Create builds the window and calls OnInitDialog, which fills
 * the controls through UpdateData(false); OnOK reads them back with UpdateData(true) and ends the
 * dialog only when that passes. A dialog runs either modal through DoModal, or as a page inside
 * another widget through Create(pageParent); DestroyWindow tears the form down and gives a page
 * back to its earlier owner. Timers and the system menu are kept per dialog, and message boxes go
 * through the installed prompt.
 */
#include "resources/Dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimerEvent>
#include <QTreeWidget>

#include "resources/DataExchange.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/UserPrompt.h"

namespace {

// "IDC_1006" -> 1006; -1 for names of decoration.
int ControlId(const QObject* o) {
  const QString name = o->objectName();
  // Any name without the prefix, or with a non-numeric rest such as "IDC_x", counts as decoration.
  // Negative results are also skipped by the callers, which require id >= 0.
  if (!name.startsWith("IDC_")) return -1;
  bool ok = false;
  const int id = name.mid(4).toInt(&ok);
  return ok ? id : -1;
}

}  // namespace

CDialog::CDialog(int templateId, QWidget* parent) : QDialog(parent), m_templateId(templateId) {}

CDialog::~CDialog() = default;

// findChildren searches recursively, so controls inside group boxes and tabs are indexed too. When
// two widgets share an id, the first one found keeps it. A page skips the frame flags because it
// must stay a child widget. The dialog takes the form's fixed size and its title.
bool CDialog::BuildFromTemplate() {
  m_form = CResourceSource::LoadTemplate(m_templateId, this);
  if (m_form == nullptr) return false;
  m_form->move(0, 0);
  if (!m_isPage) setWindowFlags(m_windowFrame);
  setFixedSize(m_form->size());
  setWindowTitle(m_form->windowTitle());
  for (QWidget* w : m_form->findChildren<QWidget*>()) {
    const int id = ControlId(w);
    if (id >= 0 && !m_items.contains(id)) m_items.insert(id, w);
  }
  GroupRadioButtons();
  ConnectControls();
  return true;
}

// Only the form's direct children are scanned, so radio buttons nested inside a group box are not
// grouped here. The first radio button always opens a group. Example: IDC_1001, IDC_1002, then
// IDC_1003 with groupStart, gives groups 1001 [1001, 1002] and 1003 [1003]. Auto-exclusivity is
// turned off so that only the QButtonGroup, which is exclusive by default, decides exclusivity.
void CDialog::GroupRadioButtons() {
  // Template order is creation order; a "groupStart" button opens a group.
  QButtonGroup* group = nullptr;
  int firstId = -1;
  for (QObject* child : m_form->children()) {
    auto* radio = qobject_cast<QRadioButton*>(child);
    if (radio == nullptr) continue;
    if (group == nullptr || radio->property("groupStart").toBool()) {
      group = new QButtonGroup(this);
      firstId = ControlId(radio);
    }
    radio->setAutoExclusive(false);
    group->addButton(radio);
    m_radioGroups[firstId].append(radio);
  }
}

void CDialog::ConnectControls() {
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    const int id = it.key();
    QWidget* w = it.value();
    // Line edit textChanged and list or tree selection signals also fire on changes made by code.
    // The m_inUpdateData guard keeps those from reaching OnCommand while UpdateData fills the
    // controls. A combo box uses activated, which fires on user choices only.
    auto notify = [this, id](int code) {
      if (!m_inUpdateData) OnCommand(id, code);
    };
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      connect(b, &QAbstractButton::clicked, this, [notify] { notify(NotifyClicked); });
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      connect(c, &QComboBox::activated, this, [notify] { notify(NotifySelChange); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      connect(e, &QLineEdit::textChanged, this, [notify] { notify(NotifyEditChange); });
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
      connect(l, &QListWidget::itemSelectionChanged, this, [notify] { notify(NotifySelChange); });
    } else if (auto* t = qobject_cast<QTreeWidget*>(w)) {
      connect(t, &QTreeWidget::itemSelectionChanged, this, [notify] { notify(NotifySelChange); });
    } else if (auto* tab = qobject_cast<QTabWidget*>(w)) {
      connect(tab, &QTabWidget::currentChanged, this, [notify] { notify(NotifySelChange); });
    }
  }
}

bool CDialog::Create(QWidget* pageParent) {
  // A second call on a window that is already built succeeds without reparenting.
  if (m_form != nullptr) return true;
  if (pageParent != nullptr) {
    // The owner is remembered only when the dialog is not already a page, so DestroyWindow can
    // return it there later.
    if (!m_isPage) m_ownerBeforePage = parentWidget();
    m_isPage = true;
    setParent(pageParent, Qt::Widget);
  }
  if (!BuildFromTemplate()) return false;
  OnInitDialog();
  return true;
}

void CDialog::DestroyWindow() {
  // After the reset, a page is hidden and made a top-level dialog again under its earlier owner.
  if (m_form != nullptr) ResetWindow();
  if (!m_isPage) return;
  hide();
  setParent(m_ownerBeforePage, Qt::Dialog);
  m_isPage = false;
}

void CDialog::ResetWindow() {
  // Qt timers are killed and the button groups GroupRadioButtons parented to this dialog are
  // deleted. Deleting the form removes its controls and their connections. m_ended and m_result
  // are cleared so the next Create starts fresh.
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) killTimer(it.value());
  m_timers.clear();
  for (QButtonGroup* g : findChildren<QButtonGroup*>(Qt::FindDirectChildrenOnly)) delete g;
  delete m_form;
  m_form = nullptr;
  m_items.clear();
  m_radioGroups.clear();
  m_ended = false;
  m_result = 0;
}

int CDialog::DoModal() {
  // A second run builds the window afresh, as every modal run starts anew.
  if (m_form != nullptr && m_ended) ResetWindow();
  // A template that cannot be loaded gives -1. If OnInitDialog already called EndDialog, the
  // result comes back without the window ever being shown.
  if (!Create()) return -1;
  if (m_ended) return m_result;
  m_running = true;
  exec();
  m_running = false;
  return m_result;
}

void CDialog::EndDialog(int result) {
  m_ended = true;
  m_result = result;
  // During exec, done() ends the event loop with result. Otherwise, for example when called from
  // OnInitDialog or on a modeless window, the result is stored and the window is hidden.
  if (m_running) {
    done(result);
  } else {
    setResult(result);
    hide();
  }
}

QWidget* CDialog::GetDlgItem(int id) const {
  // Unknown ids give nullptr. The text and visibility helpers below accept that, since
  // qobject_cast of null is null.
  return m_items.value(id, nullptr);
}

QString CDialog::GetDlgItemText(int id) const {
  QWidget* w = GetDlgItem(id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return QString();
}

void CDialog::SetDlgItemText(int id, const QString& text) {
  QWidget* w = GetDlgItem(id);
  if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(text);
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(QString(text).replace("\r\n", "\n"));
  else if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(text);
  else if (auto* c = qobject_cast<QComboBox*>(w); c != nullptr && c->isEditable())
    c->setEditText(text);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(text);
}

void CDialog::ShowItem(int id, bool show) {
  if (QWidget* w = GetDlgItem(id)) w->setVisible(show);
}

void CDialog::EnableItem(int id, bool enable) {
  if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
}

void CDialog::SetTimer(int id, int ms) {
  // Setting an id again replaces its running timer. Negative intervals are treated as 0, which
  // fires whenever the event loop is idle.
  KillTimer(id);
  m_timers.insert(id, startTimer(ms < 0 ? 0 : ms));
}

void CDialog::KillTimer(int id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  killTimer(it.value());
  m_timers.erase(it);
}

bool CDialog::HasTimer(int id) const {
  return m_timers.contains(id);
}

void CDialog::timerEvent(QTimerEvent* event) {
  // Maps Qt's timer id back to the caller's id. Timers this table does not hold go to the base
  // class.
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    if (it.value() == event->timerId()) {
      OnTimer(it.key());
      return;
    }
  }
  QDialog::timerEvent(event);
}

bool CDialog::UpdateData(bool saveAndValidate) {
  // Writing into the controls must not bounce back through their change
  // notifications while the fields are only half written.
  const bool wasInUpdate = m_inUpdateData;
  // The earlier flag is restored rather than cleared, so a nested UpdateData call does not
  // re-enable notifications early.
  m_inUpdateData = true;
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(dx);
  m_inUpdateData = wasInUpdate;
  return !dx.Failed();
}

QList<QAbstractButton*> CDialog::RadioGroup(int firstId) const {
  return m_radioGroups.value(firstId);
}

QMenu* CDialog::SystemMenu() {
  // Built on first use, together with an Alt+Space shortcut that opens it at the dialog's top-left
  // corner. An empty menu is never shown.
  if (m_systemMenu == nullptr) {
    m_systemMenu = new QMenu(this);
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this, [this] {
      if (!m_systemMenu->isEmpty()) m_systemMenu->popup(mapToGlobal(QPoint(0, 0)));
    });
  }
  return m_systemMenu;
}

void CDialog::AppendSystemMenuItem(int commandId, const QString& text) {
  QAction* action = SystemMenu()->addAction(text);
  // The command id travels with the action and reaches OnSysCommand when the item is chosen.
  action->setData(commandId);
  connect(action, &QAction::triggered, this, [this, commandId] { OnSysCommand(commandId); });
}

void CDialog::AppendSystemMenuSeparator() {
  SystemMenu()->addSeparator();
}

void CDialog::keyPressEvent(QKeyEvent* event) {
  // A page has no buttons of its own: as a dialog it would end itself on
  // Escape and leave an empty frame behind. Unhandled, the key goes on to
  // the window the page lies in.
  if (m_isPage) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDialog::contextMenuEvent(QContextMenuEvent* event) {
  // Right-clicks that reach the dialog open the system menu where they happened. The base class is
  // not called.
  if (m_systemMenu != nullptr && !m_systemMenu->isEmpty()) m_systemMenu->popup(event->globalPos());
}

int CDialog::MessageBox(const QString& text, unsigned style) {
  return MessageBox(text, CResourceSource::LoadString(kStrMessageCaption), style);
}

int CDialog::MessageBox(const QString& text, const QString& caption, unsigned style) {
  return CUserPrompt::Current().MessageBox(this, text, caption, style);
}

void CDialog::PumpMessages() {
  // Delivers posted events and then one pass of pending events, so the window can repaint during
  // long work on the interface thread. Handlers may run re-entrantly here.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int CDialog::AddString(QComboBox* list, const QString& text) {
  if (list == nullptr) return -1;
  // Sorting is turned on by a "sorted" property on the combo box in the template. The new text
  // goes after every item that compares less than or equal to it, ignoring case, so equal texts
  // keep the order they were added in. Example: adding "banana" to ["apple", "Cherry"] returns 1.
  if (!list->property("sorted").toBool()) {
    list->addItem(text);
    return list->count() - 1;
  }
  int at = 0;
  while (at < list->count() && QString::compare(list->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
  list->insertItem(at, text);
  return at;
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::DoDataExchange(CDataExchange&) {}

void CDialog::OnCommand(int id, int code) {
  // Only clicks on the controls whose ids equal IdOk (1) and IdCancel (2) end the dialog here.
  if (code != NotifyClicked) return;
  if (id == IdOk)
    OnOK();
  else if (id == IdCancel)
    OnCancel();
}

void CDialog::OnOK() {
  // When validation fails, the dialog stays open with the focus on the control that failed.
  if (!UpdateData(true)) return;
  EndDialog(IdOk);
}

void CDialog::OnCancel() {
  EndDialog(IdCancel);
}

void CDialog::OnClose() {
  OnCancel();
}

void CDialog::OnTimer(int) {}

void CDialog::OnSysCommand(int) {}

// Escape and every other QDialog rejection go through OnCancel, so overrides of OnCancel see them.
void CDialog::reject() {
  OnCancel();
}

void CDialog::closeEvent(QCloseEvent* event) {
  // The title bar's close button asks OnClose first. The close is refused unless that ended the
  // dialog.
  if (!m_ended) OnClose();
  if (m_ended)
    event->accept();
  else
    event->ignore();
}
