// Takes the screenshots of the Virtual Memory Switch Manager for docs/: the
// program as it starts (language pack chosen by the system language), the
// printer simulator on loopback TCP, and button 1000 pressed. The progress
// window is taken half-way through the read, then each page after the read,
// a refused entry on page 2 with its message, the question that Default
// asks, and the card reader dialog; the tool is then cancelled.
//   velmara-vmsm-shots <folder> <suffix>   writes settings-*-<suffix>.png
// Run it on a real display with a window manager (app/tools/vmsm-screenshots.sh
// uses Xvfb and openbox).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "ShotApp.h"
#include "app/MirelUtilityDlg.h"
#include "app/settings/DlgVMSM.h"
#include "app/settings/DlgVMSMTab2.h"
#include "app/settings/Dlg_MsrAdvance.h"
#include "app/settings/VmsmProDlg.h"
#include "foundation/Registry.h"
#include "printersim/Simulator.h"
#include "resources/UserPrompt.h"

namespace {

class ShotApp : public CShotApp {
 public:
  ShotApp(QString folder, QString suffix) : CShotApp(std::move(folder), "settings", std::move(suffix)) {}

 protected:
  int RunMainWindow(CMirelUtilityDlg& main) override {
    printersim::Options options;
    options.firmware = "V1.02 090216";
    printersim::Simulator printer(options);
    const int port = printer.StartTcp(0);
    if (port <= 0 || !ShowMainWindow(main)) return -1;
    ChooseLoopback(main, port);
    ClickWatching(*main.Item<QPushButton>(IdcVmsm), [this] { Tick(); });
    printer.Stop();
    return IdCancel;
  }

 private:
  void Tick() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible() || dialog->IsEnded()) continue;
      if (auto* progress = dynamic_cast<CVmsmProDlg*>(dialog)) {
        if (progressTaken_ || progress->m_progress < 45) return;
        progressTaken_ = true;
        Save(*progress, "progress");
        return;
      }
      if (dynamic_cast<CDlgVMSM*>(dialog) != nullptr && !managerTaken_) {
        managerTaken_ = true;
        // Taken from a timer of its own: the card reader dialog is modal.
        QTimer::singleShot(0, dialog, [this, dialog] { TakePages(*dialog); });
        return;
      }
      if (dynamic_cast<CDlg_MsrAdvance*>(dialog) != nullptr) {
        dialog->Item<QAbstractButton>(CDlg_MsrAdvance::IdcSentinelDynamic)->click();
        QApplication::processEvents();
        Save(*dialog, "msr");
        dialog->Item<QAbstractButton>(IdCancel)->click();
        return;
      }
    }
  }

  void TakePages(CDialog& manager) {
    auto* tab = manager.Item<QTabWidget>(CDlgVMSM::IdcTab);
    auto& window = dynamic_cast<CDlgVMSM&>(manager);
    SavePages(manager, *tab, "page");
    // A refused entry: "Label" unlocks the tear-off position, 321 is beyond
    // the limit of 320, and Save shows the range message.
    tab->setCurrentIndex(1);
    CDialog& page2 = *window.Pages().at(1);
    auto* service = page2.Item<QComboBox>(CDlgVMSMTab2::IdcService);
    service->setCurrentIndex(1);
    emit service->activated(1);
    page2.Item<QLineEdit>(CDlgVMSMTab2::IdcTearOff)->setText("321");
    TakeMessageBox(manager, "refused", QMessageBox::Ok);
    manager.Item<QAbstractButton>(IdOk)->click();
    page2.Item<QLineEdit>(CDlgVMSMTab2::IdcTearOff)->setText("300");
    // The question before the factory state, answered No.
    TakeMessageBox(manager, "default", QMessageBox::No);
    manager.Item<QAbstractButton>(CDlgVMSM::IdcDefault)->click();
    page2.Item<QAbstractButton>(CDlgVMSMTab2::IdcAdvance)->click();
    manager.Item<QAbstractButton>(IdCancel)->click();
  }

  // Once the next message box is up: takes the screen around the window and
  // the box, then answers with button.
  void TakeMessageBox(QWidget& window, const QString& name, QMessageBox::StandardButton button) {
    auto* poll = new QTimer(&window);
    QPointer<QWidget> owner(&window);
    QObject::connect(poll, &QTimer::timeout, [this, poll, owner, name, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || owner == nullptr) return;
      poll->stop();
      poll->deleteLater();
      Settle(*box);
      const QRect area =
          owner->windowHandle()->frameGeometry().united(box->windowHandle()->frameGeometry()).adjusted(-8, -8, 8, 8);
      SavePixmap(box->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name);
      if (QAbstractButton* b = box->button(button)) b->click();
    });
    poll->start(20);
  }

  bool progressTaken_ = false;
  bool managerTaken_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (!ShotArguments(argc, "velmara-vmsm-shots")) return 2;
  // The statistics page is part of the shots.
  WriteRegDword(kVelmaraKey, "ShowStatistics", 1);
  ShotApp app(argv[1], argv[2]);
  return app.Run();
}
