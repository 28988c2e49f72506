#pragma once
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QComboBox;
class QMenu;
class CDataExchange;

// Notification codes passed to CDialog::OnCommand.
enum NotifyCode : int {
  NotifyClicked = 0,     // push button, check box or radio button clicked
  NotifySelChange = 1,   // drop-down list or list box selection changed by the user or the program
  NotifyEditChange = 2,  // text of an edit field changed
};

// A modal dialog built at run time from a dialog template of the current
// resource source (CResourceSource). Controls are found by their fixed ids
// (object name "IDC_<id>"); clicks, selection changes and text changes
// arrive in OnCommand with the control id. Buttons 1 and 2 end the dialog
// through OnOK and OnCancel; Escape calls OnCancel; the window's close box
// calls OnClose (which calls OnCancel unless overridden). A page made by
// Create(pageParent) leaves Escape and Enter to the window it lies in, so
// that they act as that window's Cancel and default button. Timers carry the
// caller's ids and repeat until KillTimer, like the windows' timers.
//
// Radio buttons form groups: a button whose template sets the property
// "groupStart" begins a group that runs to the next such button; buttons of
// one group exclude each other, other groups are independent. Interface
// thread only.
class CDialog : public QDialog {
 public:
  // The frame of a modal dialog as the system the program was written for
  // draws it: a title with the window menu and a close button, no minimise
  // or maximise button, a fixed size. Window managers that follow the hints
  // show the same; Create and DoModal give it to every window they make
  // (not to a page inside another window).
  static constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                                  Qt::MSWindowsFixedSizeDialogHint;

  explicit CDialog(int templateId, QWidget* parent = nullptr);
  ~CDialog() override;

  int TemplateId() const { return m_templateId; }

  // Loads the template and runs OnInitDialog once, without showing the
  // window (tests and child pages call it directly). With pageParent the
  // dialog becomes a child widget of it (a page inside another window).
  // False when the template is missing from the current resource source.
  bool Create(QWidget* pageParent = nullptr);
  bool IsCreated() const { return m_form != nullptr; }
  // Destroys the window built from the template; the object and its fields
  // stay, and the next Create or DoModal builds the window anew. A page made
  // by Create(pageParent) returns, hidden, to the parent it had before, so
  // that it outlives the window it was shown in.
  void DestroyWindow();
  // Create, then run the window modally until EndDialog. Returns the
  // EndDialog result, or -1 at once when the template cannot be loaded.
  int DoModal();
  // Ends the modal run (or records the result when not running) with result.
  void EndDialog(int result);
  bool IsEnded() const { return m_ended; }
  int DialogResult() const { return m_result; }

  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* Item(int id) const {
    return qobject_cast<T*>(GetDlgItem(id));
  }
  QString GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const QString& text);
  void ShowItem(int id, bool show);
  void EnableItem(int id, bool enable);

  // Starts or restarts timer id with a period of ms milliseconds.
  void SetTimer(int id, int ms);
  void KillTimer(int id);
  bool HasTimer(int id) const;

  // Data exchange between the fields (DoDataExchange) and the controls:
  // save true reads and checks the controls (false after a refused value,
  // whose message has been shown and whose control has the focus), save
  // false writes the fields into the controls.
  bool UpdateData(bool saveAndValidate = true);

  // Buttons of the radio group that starts at firstId, in template order.
  QList<QAbstractButton*> RadioGroup(int firstId) const;

  // The window menu: entries the window appends, shown by a right click on
  // the window or Alt+Space; choosing one calls OnSysCommand with its id.
  QMenu* SystemMenu();
  void AppendSystemMenuItem(int commandId, const QString& text);
  void AppendSystemMenuSeparator();
  // Runs a window-menu command as if the user had chosen it.
  void SendSysCommand(int commandId) { OnSysCommand(commandId); }

  // Message box with caption kStrMessageCaption through the installed prompt.
  int MessageBox(const QString& text, unsigned style = 0);
  int MessageBox(const QString& text, const QString& caption, unsigned style);

  // Handles every event waiting for the interface thread, so a long step
  // inside a handler keeps the window painted and lets buttons act.
  static void PumpMessages();

  // Adds an entry to a drop-down list: at the end, or in case-insensitive
  // order when the template marks the list "sorted". Returns its index.
  static int AddString(QComboBox* list, const QString& text);

 protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange& dx);
  virtual void OnCommand(int id, int code);
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnClose();
  virtual void OnTimer(int id);
  virtual void OnSysCommand(int commandId);

  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // The frame the window gets when it is made: kDialogFrame unless the
  // window sets another in its constructor (the main window adds a minimise
  // button).
  Qt::WindowFlags m_windowFrame = kDialogFrame;

 private:
  bool BuildFromTemplate();
  void ResetWindow();
  void ConnectControls();
  void GroupRadioButtons();

  int m_templateId;
  QWidget* m_form = nullptr;
  bool m_isPage = false;
  QPointer<QWidget> m_ownerBeforePage;  // the parent a page returns to
  QHash<int, QWidget*> m_items;
  QHash<int, QList<QAbstractButton*>> m_radioGroups;  // first id -> group
  QMenu* m_systemMenu = nullptr;
  bool m_inUpdateData = false;
  QHash<int, int> m_timers;  // dialog timer id -> Qt timer id
  bool m_ended = false;
  bool m_running = false;
  int m_result = 0;
};
