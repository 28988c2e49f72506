#include "app/transfer/FirmwarednDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <thread>

#include "nvimage/FileTransfer.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/TextCodec.h"
#include "resources/UserPrompt.h"

namespace {

// The one local file of a drop, or an empty text when the drop holds
// anything else.
QString DroppedFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls() || mime->urls().size() != 1) return QString();
  const QUrl url = mime->urls().constFirst();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

CFirmwarednDlg::CFirmwarednDlg(QWidget* parent) : CDialog(kTemplate, parent) {}

CFirmwarednDlg::~CFirmwarednDlg() = default;

bool CFirmwarednDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IdcTransferStatus, CResourceSource::LoadString(kStrPreparingSend));
  m_dev.m_settings = m_settings;
  if (auto* bar = Item<QProgressBar>(IdcTransferProgress)) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
  setAcceptDrops(true);
  return true;
}

void CFirmwarednDlg::Tell(int textId) {
  MessageBox(CResourceSource::LoadString(textId), kCaption, MbOk);
}

void CFirmwarednDlg::OnCommand(int id, int code) {
  if (id == IdcTransferStart && code == NotifyClicked) {
    OnStartTransfer();
    return;
  }
  CDialog::OnCommand(id, code);
}

void CFirmwarednDlg::AskStop() {
  if (m_stop.load()) return;
  if (MessageBox(CResourceSource::LoadString(kStrStopAsk), kCaption, MbYesNo | MbIconQuestion) == IdYes) {
    m_stop = true;
  }
}

void CFirmwarednDlg::OnCancel() {
  if (m_transferring) {
    AskStop();
    return;
  }
  CDialog::OnCancel();
}

void CFirmwarednDlg::OnClose() {
  if (m_transferring) {
    AskStop();
    return;
  }
  CDialog::OnClose();
}

void CFirmwarednDlg::Finish(int textId) {
  SetDlgItemText(IdcTransferStatus, CResourceSource::LoadString(textId));
  Tell(textId);
}

void CFirmwarednDlg::OnStartTransfer() {
  if (m_transferring) return;
  QStringList paths;
  if (!CUserPrompt::Current().OpenFiles(this, kFilter, ToQString(m_filePath), false, paths)) return;
  Transfer(paths.constFirst());
}

void CFirmwarednDlg::Transfer(const QString& path) {
  if (m_transferring) return;
  m_filePath = ToXString(path);
  auto* bar = Item<QProgressBar>(IdcTransferProgress);
  // Every transfer starts from an empty bar, whatever the last one showed.
  if (bar != nullptr) bar->setValue(0);
  SetDlgItemText(IdcTransferStatus, CResourceSource::LoadString(kStrPreparingSend));
  CFileTransfer file;
  if (!file.Open(m_filePath.Str())) {
    Finish(kStrFileOpenError);
    return;
  }
  SetDlgItemText(IdcTransferStatus, CResourceSource::LoadString(kStrDownloading));

  // The window refuses a second transfer and a close while this one runs;
  // its events are handled all along.
  m_transferring = true;
  m_stop = false;
  EnableItem(IdOk, false);
  EnableItem(IdcTransferStart, false);
  int endText = kStrSendDone;
  QEventLoop wait;
  // The worker owns the connection from its open to its close; the window
  // hears of each piece and of the end through queued calls, in order.
  std::thread worker([this, &file, &endText, &wait] {
    int result = kStrSendDone;
    if (!m_dev.Open()) {
      result = kStrPortOpenError;
    } else {
      const auto progress = [this](int percent) {
        QMetaObject::invokeMethod(
            this,
            [this, percent] {
              if (auto* shown = Item<QProgressBar>(IdcTransferProgress)) shown->setValue(percent);
            },
            Qt::QueuedConnection);
      };
      if (file.SendAll(m_dev, &m_stop, progress) != CFileTransfer::PieceResult::Sent) {
        result = m_stop.load() ? kStrTransferStopped : kStrSendFailed;
      }
      m_dev.Close();
    }
    QMetaObject::invokeMethod(
        this,
        [&endText, &wait, result] {
          endText = result;
          wait.quit();
        },
        Qt::QueuedConnection);
  });
  wait.exec();
  worker.join();
  file.Close();
  EnableItem(IdOk, true);
  EnableItem(IdcTransferStart, true);
  m_transferring = false;
  // The bar shows the share of the file sent: an empty file, sent whole,
  // leaves it at 0.
  Finish(endText);
}

void CFirmwarednDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!m_transferring && !DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CFirmwarednDlg::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (m_transferring || path.isEmpty()) return;
  event->acceptProposedAction();
  // The transfer runs after the drop has been answered, so that the program
  // the file came from is not kept waiting.
  QTimer::singleShot(0, this, [this, path] { Transfer(path); });
}
