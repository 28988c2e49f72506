/*
 * Drives a firmware download from a dialog. The start button asks for a file, and Download opens
 * it with CFirmwareDownload on the dialog's connection and sends it on the window's own thread,
 * pumping events so the window paints and the progress bar moves. While m_downloading is set,
 * start, Cancel and close do nothing, and start and OK are disabled. The send's result then picks
 * a message box or a status line.
 */
#include "classic/app/FirmwareDownloadDlg.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QStringList>

#include "classic/FirmwareDownload.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"
#include "resources/TextCodec.h"
#include "resources/UserPrompt.h"

CFirmwareDownloadDlg::CFirmwareDownloadDlg(QWidget* parent) : CDialog(kTemplate, parent) {}

void CFirmwareDownloadDlg::OnCommand(int id, int code) {
  if (id == IdcFirmwareStart && code == NotifyClicked) {
    if (m_downloading) return;
    QStringList paths;
    // A cancelled prompt ends here with nothing changed. The prompt starts at the last path used,
    // and only the first path in the list is downloaded.
    if (!CUserPrompt::Current().OpenFiles(this, kFilter, ToQString(m_filePath), false, paths)) return;
    Download(paths.constFirst());
    return;
  }
  CDialog::OnCommand(id, code);
}

// Exit is disabled during a download; Escape and the close box wait too.
void CFirmwareDownloadDlg::OnCancel() {
  if (!m_downloading) CDialog::OnCancel();
}

void CFirmwareDownloadDlg::OnClose() {
  if (!m_downloading) CDialog::OnClose();
}

void CFirmwareDownloadDlg::Status(int textId) {
  SetDlgItemText(IdcFirmwareStatus, CResourceSource::LoadString(textId));
}

void CFirmwareDownloadDlg::Download(const QString& path) {
  // Pumping events during a send can deliver commands again, so Download refuses to start a second
  // time while one runs.
  if (m_downloading) return;
  // The path is stored before the open, so the next prompt starts there even when the open fails.
  m_filePath = ToXString(path);
  auto* bar = Item<QProgressBar>(IdcFirmwareProgress);
  if (bar != nullptr) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
  Status(kStrFirmwareReady);
  CFirmwareDownload download(m_dev);
  // The window keeps painting while a printer takes its time.
  download.m_waiting = [] { QCoreApplication::processEvents(); };
  if (download.OpenFile(m_filePath.c_str()) != CFirmwareDownload::FirmwareDone) {
    Status(kStrFileOpenError);
    return;
  }
  Status(kStrFirmwareDownloading);

  // This is set only once the file opened, so a file error leaves the dialog closable. It is
  // cleared as soon as Send returns, whatever the result.
  m_downloading = true;
  EnableItem(IdOk, false);
  EnableItem(IdcFirmwareStart, false);
  // Send blocks until done and calls this after each piece. For example, 8192 of 20480 bytes sets
  // the bar to 40.
  const CFirmwareDownload::Result result = download.Send([this, bar](long long sent, long long total) {
    if (bar != nullptr) bar->setValue(CFirmwareDownload::Percent(sent, total));
    QCoreApplication::processEvents();
  });
  m_downloading = false;
  EnableItem(IdcFirmwareStart, true);
  EnableItem(IdOk, true);

  switch (result) {
    case CFirmwareDownload::FirmwareDone:
      MessageBox(CResourceSource::LoadString(kStrFirmwareSuccess), kCaption, MbOk);
      Status(kStrFirmwareFinished);
      break;
    // A connection that would not open and one held by another run both show the port message.
    case CFirmwareDownload::FirmwarePortOpenError:
    case CFirmwareDownload::FirmwareBusy:
      MessageBox(CResourceSource::LoadString(kStrFirmwareOpenPortError), kCaption, MbOk);
      break;
    case CFirmwareDownload::FirmwareSendFailed:
      Status(kStrSendFailed);
      break;
    // FirmwareFileOpenError and any result not listed show the file-open status.
    default:
      Status(kStrFileOpenError);
      break;
  }
}
