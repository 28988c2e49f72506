// Takes the screenshots of velmara-classic for docs/: the program as it
// starts (language pack chosen by the system language) with its own tools,
// the printer simulator on loopback TCP; the main window, each settings page
// after the read run (the tool then cancelled), the NV Image Manager with
// two bitmaps in its list and the first one chosen, and the Firmware
// Download Manager after a download.
//   velmara-classic-shots <folder> <suffix>   writes classic-*-<suffix>.png
// Run it on a display (classic/tools/screenshots.sh uses xvfb-run).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>

#include "ShotApp.h"
#include "app/MirelUtilityDlg.h"
#include "app/nv/NVDlg.h"
#include "app/settings/DlgVMSM.h"
#include "classic/app/ClassicTools.h"
#include "classic/app/FirmwareDownloadDlg.h"
#include "foundation/Registry.h"
#include "nvimage/CommonNv.h"
#include "printersim/Simulator.h"
#include "resources/UserPrompt.h"

namespace {

// Message boxes answer OK at once and no file window opens: the shots are
// of the windows themselves.
class QuietPrompt final : public CUserPrompt {
 public:
  QuietPrompt() { Install(this); }
  ~QuietPrompt() override { Install(nullptr); }
  QuietPrompt(const QuietPrompt&) = delete;
  QuietPrompt& operator=(const QuietPrompt&) = delete;
  int MessageBox(QWidget*, const QString&, const QString&, unsigned) override { return IdOk; }
  bool OpenFiles(QWidget*, const QString&, const QString&, bool, QStringList&) override { return false; }
};

class ShotApp : public CShotApp {
 public:
  ShotApp(QString folder, QString suffix) : CShotApp(std::move(folder), "classic", std::move(suffix)) {}

 protected:
  int RunMainWindow(CMirelUtilityDlg& main) override {
    printersim::Simulator printer;
    const int port = printer.StartTcp(0);
    if (port <= 0 || !ShowMainWindow(main)) return -1;
    Save(main, "main");
    ChooseLoopback(main, port);

    QuietPrompt prompt;
    ClickWatching(*main.Item<QPushButton>(IdcVmsm), [this] { Tick(); });

    // The NV Image Manager with two bitmaps in its stored list.
    const QStringList pictures = {m_folder + "/classic-shot-logo.bmp", m_folder + "/classic-shot-wide.bmp"};
    QImage logo(160, 64, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter(&logo).fillRect(16, 16, 128, 32, Qt::black);
    logo.save(pictures[0], "BMP");
    QImage wide(600, 120, QImage::Format_RGB32);
    wide.fill(Qt::darkGray);
    wide.save(pictures[1], "BMP");
    for (int i = 0; i < pictures.size(); ++i) {
      WriteRegString(CCommonNv::kRegistryKey, QString("image%1").arg(i + 1, 3, 10, QChar('0')).toUtf8().constData(),
                     XStringA((pictures[i] + ",050").toUtf8().constData()));
    }
    ClickWatching(*main.Item<QPushButton>(IdcNvManager), [this] { Tick(); });
    for (const QString& picture : pictures) std::remove(picture.toUtf8().constData());

    // The download window over its own connection, after a 20000-byte file.
    const std::string file = (m_folder + "/classic-shot.fls").toStdString();
    std::ofstream(file, std::ios::binary) << std::string(20000, '\x80');
    CFirmwareDownloadDlg firmware(&main);
    firmware.m_dev.m_settings = main.m_settings;
    if (firmware.Create()) {
      firmware.show();
      firmware.Download(QString::fromStdString(file));
      QApplication::processEvents();
      Save(firmware, "firmware");
    } else {
      ++failures;
    }
    std::remove(file.c_str());
    printer.Stop();
    return IdCancel;
  }

 private:
  void Tick() {
    if (auto* nv = dynamic_cast<CNVDlg*>(QApplication::activeModalWidget()); nv != nullptr && !nvTaken_) {
      nvTaken_ = true;
      // The window opens with nothing chosen; the shot shows the logo chosen.
      auto* list = nv->Item<QTreeWidget>(IdcNvImageList);
      list->setCurrentItem(list->topLevelItem(0));
      QApplication::processEvents();
      Save(*nv, "nv");
      nv->Item<QPushButton>(IdOk)->click();
      return;
    }
    auto* manager = dynamic_cast<CDlgVMSM*>(QApplication::activeModalWidget());
    if (manager == nullptr || managerTaken_) return;
    managerTaken_ = true;
    SavePages(*manager, *manager->Item<QTabWidget>(CDlgVMSM::IdcTab), "settings-page");
    manager->Item<QPushButton>(IdCancel)->click();
  }

  bool managerTaken_ = false;
  bool nvTaken_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (!ShotArguments(argc, "velmara-classic-shots")) return 2;
  ShotApp app(argv[1], argv[2]);
  UseClassicEdition(app);
  return app.Run();
}
