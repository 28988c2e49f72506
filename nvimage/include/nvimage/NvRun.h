#pragma once
#include <cstddef>
#include <functional>

#include "foundation/XString.h"

class CCommonNv;

// States of an NV run. The operations are also the state that follows the
// connect step; the NV progress window uses each state as its timer id.
enum NvRunState : int {
  NvRunEnded = 0,            // no state follows: the run is over
  NvRunConnect = 1,          // open the connection if needed, confirm the printer
  NvRunReadKeyCodes = 1000,  // read the stored key codes
  NvRunDeleteImage = 1001,   // delete the given key code's image, then read the key codes
  NvRunDeleteAll = 1002,     // delete every image, then read the key codes
  NvRunDownload = 1003,      // send the service's prepared download records
  NvRunPrintAll = 1004,      // print every stored image
  NvRunPrintImage = 1005,    // print the given key code's image
  NvRunDownloadItem = 2000,  // send the next record, or finish the download
  NvRunFinish = 9999,        // fill the count up to 100 and succeed
};

// One printer operation of the NV image service, step by step, without any
// window: the NV progress window calls Step with each state when its
// one-shot timer fires and starts the timer that Step returns. Progress
// moves one count at a time (it may pass 100); each count goes to the step
// callback with the pause that follows it, and the callback shows it and
// pauses (without one, the run sleeps the pause itself). The first failing
// step ends the run with its message's string-table id. Runs on the caller's
// thread; a step blocks for at most the service's time-outs plus its pauses.
class CNvRun {
 public:
  static constexpr int kStateDelayMs = 100;  // before most states
  static constexpr int kItemPauseMs = 1000;  // between two download records
  static constexpr int kDownloadShare = 70;  // counts shared by the records by size
  static constexpr int kAdvancePauseMs = 2;

  struct Next {
    int state = NvRunEnded;
    int delayMs = 0;
  };
  using StepCallback = std::function<void(int count, int pauseMs)>;
  // The caption of the progress window: prefix (a record's name, or empty)
  // followed by the text of string textId.
  using CaptionCallback = std::function<void(const XStringA& prefix, int textId)>;

  // keyCode is the key of NvRunDeleteImage and NvRunPrintImage.
  CNvRun(CCommonNv& nv, int operation, XStringA keyCode = XStringA());

  void SetStepCallback(StepCallback callback) { m_step = std::move(callback); }
  void SetCaptionCallback(CaptionCallback callback) { m_caption = std::move(callback); }

  // Runs state and returns the state that follows with its delay, or
  // NvRunEnded once the run is over (Succeeded tells how).
  Next Step(int state);

  bool Ended() const { return m_ended; }
  bool Succeeded() const { return m_succeeded; }
  // The string-table id of the message for a run that did not succeed:
  // kStrDownloadStopped until a step fails with its own.
  int MessageId() const { return m_messageId; }
  int Progress() const { return m_progress; }
  int Operation() const { return m_operation; }

 private:
  Next Connect();
  Next DownloadItem();
  Next Finish();
  Next Fail(int messageId);
  void Advance(int n, int pauseMs = kAdvancePauseMs);
  void ShowAndAdvance(int n, int textId, int pauseMs, const XStringA& prefix = XStringA());

  CCommonNv& m_nv;
  int m_operation;
  XStringA m_keyCode;
  StepCallback m_step;
  CaptionCallback m_caption;
  int m_progress = 0;
  int m_messageId;
  bool m_ended = false;
  bool m_succeeded = false;
  std::size_t m_nextItem = 0;
  int m_total = 0;
};
