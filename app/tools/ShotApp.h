#pragma once
// What the screenshot programs share: the program's application object
// with the shots taken in place of the main window's run, each window saved
// as <folder>/<prefix>-<name>-<suffix>.png and its path printed.
#include <QComboBox>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <utility>

#include "app/MirelUtilityApp.h"
#include "app/MirelUtilityDlg.h"

class CShotApp : public CMirelUtilityApp {
 public:
  CShotApp(QString folder, QString prefix, QString suffix)
      : m_folder(std::move(folder)), m_prefix(std::move(prefix)), m_suffix(std::move(suffix)) {}
  int failures = 0;

 protected:
  QString ShotPath(const QString& name) const {
    return QString("%1/%2-%3-%4.png").arg(m_folder, m_prefix, name, m_suffix);
  }
  // Saves what the widget shows; counts a failure when it cannot be written.
  void Save(QWidget& w, const QString& name) { SavePixmap(w.grab(), name); }
  void SavePixmap(const QPixmap& shot, const QString& name) {
    const QString path = ShotPath(name);
    if (!shot.save(path)) ++failures;
    std::printf("%s\n", qPrintable(path));
  }
  // Chooses TCP/IP on the main window, the printer on loopback at port.
  static void ChooseLoopback(CMirelUtilityDlg& main, int port) {
    main.Item<QComboBox>(IdcInterface)->setCurrentIndex(3);
    emit main.Item<QComboBox>(IdcInterface)->activated(3);
    main.SetDlgItemText(IdcIpAddress, "127.0.0.1");
    main.SetDlgItemText(IdcTcpPort, QString::number(port));
  }

  QString m_folder;

 private:
  QString m_prefix, m_suffix;
};
