#pragma once
// What the screenshot programs share: the program's application object
// with the shots taken in place of the main window's run, each window saved
// as <folder>/<prefix>-<name>-<suffix>.png and its path printed.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QWindow>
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
  // Saves a window as the screen shows it, with the frame and title bar a
  // window manager draws around it; anything else as it paints itself.
  // Counts a failure when the picture cannot be written.
  void Save(QWidget& w, const QString& name) {
    if (!w.isWindow() || !w.isVisible()) {
      SavePixmap(w.grab(), name);
      return;
    }
    Settle(w);
    const QRect frame = w.windowHandle()->frameGeometry();
    SavePixmap(w.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()), name);
  }
  // Waits until the window manager has framed the window (a little after it
  // is shown, longer on a busy machine; at most kFrameWaitMs), then lets the
  // windows paint what just changed.
  static void Settle(const QWidget& w) {
    QElapsedTimer waited;
    waited.start();
    // The window system's own answer: the widget's frame is only updated
    // when the window is moved.
    const QWindow* window = w.windowHandle();
    while (window != nullptr && window->frameMargins().isNull() && waited.elapsed() < kFrameWaitMs)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 framed = waited.elapsed();
    while (waited.elapsed() < framed + kSettleMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  static constexpr int kFrameWaitMs = 5000;
  static constexpr int kSettleMs = 300;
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
