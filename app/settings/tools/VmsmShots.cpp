// Takes the screenshots of the Virtual Memory Switch Manager for docs/: the
// program as it starts (language pack chosen by the system language), the
// printer simulator on loopback TCP, and button 1000 pressed. The progress
// window is taken half-way through the read, then each page after the read
// and the card reader dialog; the tool is then cancelled.
//   velmara-vmsm-shots <folder> <suffix>   writes settings-*-<suffix>.png
// Run it on a real display (app/settings/tools/screenshots.sh uses Xvfb).
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "app/MirelUtilityApp.h"
#include "app/MirelUtilityDlg.h"
#include "app/settings/DlgVMSM.h"
#include "app/settings/DlgVMSMTab2.h"
#include "app/settings/Dlg_MsrAdvance.h"
#include "app/settings/VmsmProDlg.h"
#include "foundation/Registry.h"
#include "printersim/Simulator.h"
#include "resources/UserPrompt.h"

namespace {

class ShotApp : public CMirelUtilityApp {
 public:
  ShotApp(QString folder, QString suffix) : folder_(std::move(folder)), suffix_(std::move(suffix)) {}
  int failures = 0;

 protected:
  int RunMainWindow(CMirelUtilityDlg& main) override {
    printersim::Options options;
    options.firmware = "V1.02 090216";
    printersim::Simulator printer(options);
    const int port = printer.StartTcp(0);
    if (port <= 0 || !main.Create()) return -1;
    main.show();
    main.Item<QComboBox>(IdcInterface)->setCurrentIndex(3);
    emit main.Item<QComboBox>(IdcInterface)->activated(3);
    main.SetDlgItemText(IdcIpAddress, "127.0.0.1");
    main.SetDlgItemText(IdcTcpPort, QString::number(port));

    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [this, &tick] { Tick(tick); });
    tick.start();
    main.Item<QPushButton>(IdcVmsm)->click();
    tick.stop();
    printer.Stop();
    return IdCancel;
  }

 private:
  void Save(QWidget& w, const QString& name) {
    const QString path = QString("%1/settings-%2-%3.png").arg(folder_, name, suffix_);
    if (!w.grab().save(path)) ++failures;
    std::printf("%s\n", qPrintable(path));
  }

  void Tick(QTimer& tick) {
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
        QPointer<CDialog> manager(dialog);
        QTimer::singleShot(0, &tick, [this, manager] { TakePages(*manager); });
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
    for (int i = 0; i < tab->count(); ++i) {
      tab->setCurrentIndex(i);
      QApplication::processEvents();
      Save(manager, QString("page%1").arg(i + 1));
    }
    tab->setCurrentIndex(1);
    window.Pages().at(1)->Item<QAbstractButton>(CDlgVMSMTab2::IdcAdvance)->click();
    manager.Item<QAbstractButton>(IdCancel)->click();
  }

  QString folder_, suffix_;
  bool progressTaken_ = false;
  bool managerTaken_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmara-vmsm-shots <folder> <suffix>\n");
    return 2;
  }
  // The statistics page is part of the shots.
  WriteRegDword(kVelmaraKey, "ShowStatistics", 1);
  ShotApp app(argv[1], argv[2]);
  app.InitInstance();
  return app.failures == 0 ? 0 : 1;
}
