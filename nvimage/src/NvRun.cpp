/*
 * Runs one NV image operation as a state machine that a caller drives. Each Step does one state's
 * work and returns the next state with the delay to wait, or an empty Next once the run has ended.
 * Connect opens and confirms the printer and then hands over to the operation given at
 * construction. Each operation ends in Finish, which marks success, or in Fail, which records the
 * message to show. A progress count paced by Advance reaches 100 on success.
 */
#include "nvimage/NvRun.h"

#include "link/ResultCodes.h"
#include "nvimage/CommonNv.h"
#include "platform/Clock.h"
#include "resources/StringIds.h"

namespace {

constexpr int kFinishDownloadPauseMs = 500;
constexpr int kDeleteOnePauseMs = 50;
constexpr int kDeleteAllPauseMs = 100;

}  // namespace

CNvRun::CNvRun(CCommonNv& nv, int operation, XStringA keyCode)
    : m_nv(nv), m_operation(operation), m_keyCode(std::move(keyCode)), m_messageId(kStrDownloadStopped) {}

// Each count raises the progress by one. It then either hands the progress and the pause to the
// step callback or sleeps for the pause itself, so n counts cost n pauses.
void CNvRun::Advance(int n, int pauseMs) {
  for (int i = 0; i < n; ++i) {
    ++m_progress;
    if (m_step) {
      m_step(m_progress, pauseMs);
    } else {
      platform::SleepMs(pauseMs);
    }
  }
}

void CNvRun::ShowAndAdvance(int n, int textId, int pauseMs, const XStringA& prefix) {
  if (m_caption) m_caption(prefix, textId);
  Advance(n, pauseMs);
}

// Once ended, every later Step returns an empty Next.
CNvRun::Next CNvRun::Fail(int messageId) {
  m_messageId = messageId;
  m_ended = true;
  m_succeeded = false;
  return {};
}

CNvRun::Next CNvRun::Step(int state) {
  if (m_ended) return {};
  CNvPrinter* printer = m_nv.Printer();
  switch (state) {
    case NvRunConnect:
      return Connect();
    case NvRunReadKeyCodes:
      // Both deletions go on to this state, so the list of key codes is read again after any
      // deletion.
      if (m_nv.ReadKeyCodes() != ResultDone) return Fail(kStrNvAddressFailed);
      Advance(20);
      return {NvRunFinish, kStateDelayMs};
    case NvRunDeleteImage:
      Advance(5);
      if (m_nv.DeleteImage(m_keyCode) != ResultDone) return Fail(kStrWriteDataFailed);
      ShowAndAdvance(20, kStrDeleteSelectedNv, kDeleteOnePauseMs);
      return {NvRunReadKeyCodes, kStateDelayMs};
    case NvRunDeleteAll:
      Advance(5);
      if (m_nv.DeleteAllImages() != ResultDone) return Fail(kStrWriteDataFailed);
      ShowAndAdvance(20, kStrDeleteAllNv, kDeleteAllPauseMs);
      return {NvRunReadKeyCodes, kStateDelayMs};
    case NvRunDownload:
      Advance(5);
      m_total = 0;
      // The summed sizes pace the progress bar across all items.
      for (const auto& item : m_nv.m_downloadItems) m_total += item->size;
      m_nextItem = 0;
      return {NvRunDownloadItem, kStateDelayMs};
    case NvRunDownloadItem:
      return DownloadItem();
    case NvRunPrintAll:
      Advance(5);
      m_nv.PrintAllImages();
      // The single prints are not reported one by one, but a print that
      // failed has closed the connection: a printer that went away must not
      // end the run as if everything had been printed.
      if (printer == nullptr || !printer->IsOpen()) return Fail(kStrWriteDataFailed);
      ShowAndAdvance(80, kStrPrintAllNv, 0);
      return {NvRunFinish, kStateDelayMs};
    case NvRunPrintImage:
      Advance(5);
      if (m_nv.PrintImage(m_keyCode) != ResultDone) return Fail(kStrWriteDataFailed);
      ShowAndAdvance(99, kStrPrintSelectedNv, 0);
      return {NvRunFinish, kStateDelayMs};
    case NvRunFinish:
      return Finish();
    default:
      return Fail(kStrDownloadStopped);
  }
}

CNvRun::Next CNvRun::Connect() {
  CNvPrinter* printer = m_nv.Printer();
  if (printer == nullptr) return Fail(kStrPortOpenError);
  // A connection that is already open is kept as it is.
  if (!printer->IsOpen()) {
    if (!printer->Open()) return Fail(kStrPortOpenError);
    Advance(5);
  }
  // The confirmation flag lives on the shared CCommonNv, so later runs on it skip the model and
  // maker checks.
  if (!m_nv.m_printerConfirmed) {
    if (printer->ConfirmModel() != ResultDone) return Fail(kStrModelNotMatched);
    Advance(5);
    if (printer->ConfirmMaker() != ResultDone) return Fail(kStrModelNotMatched);
    Advance(5);
    m_nv.m_printerConfirmed = true;
  }
  return {m_operation, kStateDelayMs};
}

CNvRun::Next CNvRun::DownloadItem() {
  // Past the last item: show the closing caption, pause, then finish.
  if (m_nextItem >= m_nv.m_downloadItems.size()) {
    ShowAndAdvance(5, kStrFinishDownload, kFinishDownloadPauseMs);
    return {NvRunFinish, kStateDelayMs};
  }
  const NvDownloadItem& item = *m_nv.m_downloadItems[m_nextItem];
  if (m_caption) m_caption(item.name, kStrDownloading);
  if (m_nv.SendDownloadItem(item) != ResultDone) return Fail(kStrWriteDataFailed);
  // The record's share of the 70 counts, in single precision as the bar
  // has always been paced; records that are all empty share nothing.
  if (m_total > 0) {
    // With the 70 counts, an item of 300 bytes out of 1000 advances 21; whatever truncation loses,
    // Finish makes up.
    const float share = static_cast<float>(item.size) / static_cast<float>(m_total) * kDownloadShare;
    Advance(static_cast<int>(share));
  }
  ++m_nextItem;
  // Each item is its own step, with kItemPauseMs waited before the next.
  return {NvRunDownloadItem, kItemPauseMs};
}

CNvRun::Next CNvRun::Finish() {
  while (m_progress < 100) Advance(1);
  m_ended = true;
  m_succeeded = true;
  return {};
}
