#include "app/transfer/FirmwarednDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

#include "app/TextCodec.h"
#include "nvimage/FileTransfer.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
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

void CFirmwarednDlg::OnCancel() {
  if (!m_transferring) CDialog::OnCancel();
}

void CFirmwarednDlg::OnClose() {
  if (!m_transferring) CDialog::OnClose();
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
  SetDlgItemText(IdcTransferStatus, CResourceSource::LoadString(kStrPreparingSend));
  CFileTransfer file;
  if (!file.Open(m_filePath.Str())) {
    Tell(kStrFileOpenError);
    return;
  }
  SetDlgItemText(IdcTransferStatus, CResourceSource::LoadString(kStrDownloading));
  if (!m_dev.Open()) {
    Tell(kStrPortOpenError);
    return;
  }

  // Events are handled between pieces, so the window must refuse a second
  // transfer and a close while this one runs.
  m_transferring = true;
  EnableItem(IdOk, false);
  EnableItem(IdcTransferStart, false);
  auto* bar = Item<QProgressBar>(IdcTransferProgress);
  bool sent = true;
  while (!file.Done()) {
    const auto result = file.SendNextPiece([this](const std::uint8_t* bytes, int n) { return m_dev.Write(bytes, n); });
    if (result != CFileTransfer::PieceResult::Sent) {
      sent = false;
      break;
    }
    PumpMessages();
    if (bar != nullptr) bar->setValue(file.ProgressPercent());
  }
  if (sent) {
    Tell(kStrSendDone);
    m_dev.Close();
    file.Close();
    SetDlgItemText(IdcTransferStatus, CResourceSource::LoadString(kStrSendDone));
  } else {
    Tell(kStrSendFailed);
    m_dev.Close();
    file.Close();
  }
  EnableItem(IdOk, true);
  EnableItem(IdcTransferStart, true);
  m_transferring = false;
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
