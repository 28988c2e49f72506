#include "ShotApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "app/MirelUtilityDlg.h"

CShotApp::CShotApp(QString folder, QString prefix, QString suffix)
    : m_folder(std::move(folder)), m_prefix(std::move(prefix)), m_suffix(std::move(suffix)) {}

int CShotApp::Run() {
  InitInstance();
  return failures == 0 ? 0 : 1;
}

QString CShotApp::ShotPath(const QString& name) const {
  return QString("%1/%2-%3-%4.png").arg(m_folder, m_prefix, name, m_suffix);
}

void CShotApp::Save(QWidget& w, const QString& name) {
  SavePixmap(w.grab(), name);
}

void CShotApp::SavePixmap(const QPixmap& shot, const QString& name) {
  const QString path = ShotPath(name);
  if (!shot.save(path)) ++failures;
  std::printf("%s\n", qPrintable(path));
}

void CShotApp::SavePages(QWidget& window, QTabWidget& tabs, const QString& prefix) {
  for (int i = 0; i < tabs.count(); ++i) {
    tabs.setCurrentIndex(i);
    QApplication::processEvents();
    Save(window, QString("%1%2").arg(prefix).arg(i + 1));
  }
}

bool CShotApp::ShowMainWindow(CMirelUtilityDlg& main) {
  if (!main.Create()) return false;
  main.show();
  QApplication::processEvents();
  return true;
}

void CShotApp::ChooseLoopback(CMirelUtilityDlg& main, int port) {
  main.Item<QComboBox>(IdcInterface)->setCurrentIndex(3);
  emit main.Item<QComboBox>(IdcInterface)->activated(3);
  main.SetDlgItemText(IdcIpAddress, "127.0.0.1");
  main.SetDlgItemText(IdcTcpPort, QString::number(port));
}

void CShotApp::ClickWatching(QAbstractButton& button, const std::function<void()>& tick) {
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, tick);
  timer.start();
  button.click();
}

bool ShotArguments(int argc, const char* program) {
  if (argc == 3) return true;
  std::fprintf(stderr, "usage: %s <folder> <suffix>\n", program);
  return false;
}
