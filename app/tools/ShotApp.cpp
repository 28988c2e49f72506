/*
 * Shared steps of the screenshot programs: each shot is saved as
 * <folder>/<prefix>-<name>-<suffix>.png and its path is printed. Save and SavePixmap count every
 * picture that cannot be written in failures, and Run turns that count into the exit status.
 * Framed windows are captured from the screen only after Settle.
 */
#include "ShotApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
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
  // Hidden widgets and widgets inside another window have no frame of their own, so they are
  // rendered directly.
  if (!w.isWindow() || !w.isVisible()) {
    SavePixmap(w.grab(), name);
    return;
  }
  Settle(w);
  // The frame geometry includes the window manager's border and title bar, which grab alone leaves
  // out.
  const QRect frame = w.windowHandle()->frameGeometry();
  SavePixmap(w.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()), name);
}

void CShotApp::Settle(const QWidget& w) {
  QElapsedTimer waited;
  waited.start();
  // The window system's own answer: the widget's frame is only updated
  // when the window is moved.
  const QWindow* window = w.windowHandle();
  // Null frame margins mean the window manager has not framed the window yet; the loop ends after
  // kFrameWaitMs at most.
  while (window != nullptr && window->frameMargins().isNull() && waited.elapsed() < kFrameWaitMs)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  const qint64 framed = waited.elapsed();
  while (waited.elapsed() < framed + kSettleMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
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

// The timer lives only for the click: click returns once the modal tool has ended, and the timer
// then stops when it is destroyed.
void CShotApp::ClickWatching(QAbstractButton& button, const std::function<void()>& tick) {
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, tick);
  timer.start();
  button.click();
}

// argc also counts the program name, so 3 means exactly two arguments.
bool ShotArguments(int argc, const char* program) {
  if (argc == 3) return true;
  std::fprintf(stderr, "usage: %s <folder> <suffix>\n", program);
  return false;
}
