#pragma once
#include <deque>
#include <vector>

#include "resources/UserPrompt.h"

// A prompt for tests: records every message box and file-open request and
// answers from queues filled beforehand. An empty queue answers IdOk for a
// message box (IdYes for a Yes/No box) and "cancelled" for a file window.
// Installs itself for its lifetime.
class CScriptedPrompt : public CUserPrompt {
 public:
  struct Shown {
    QString text;
    QString caption;
    unsigned style = 0;
  };
  struct FileRequest {
    QString filter;
    QString initialPath;
    bool multiple = false;
  };

  CScriptedPrompt() { Install(this); }
  ~CScriptedPrompt() override { Install(nullptr); }
  CScriptedPrompt(const CScriptedPrompt&) = delete;
  CScriptedPrompt& operator=(const CScriptedPrompt&) = delete;

  int MessageBox(QWidget*, const QString& text, const QString& caption, unsigned style) override {
    shown.push_back({text, caption, style});
    if (answers.empty()) return (style & 0x0F) == MbYesNo ? IdYes : IdOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }

  bool OpenFiles(QWidget*, const QString& filter, const QString& initialPath, bool multiple,
                 QStringList& paths) override {
    fileRequests.push_back({filter, initialPath, multiple});
    if (fileAnswers.empty()) return false;
    paths = fileAnswers.front();
    fileAnswers.pop_front();
    return !paths.isEmpty();
  }

  std::deque<int> answers;              // next message box answers
  std::deque<QStringList> fileAnswers;  // next file-open answers (empty list: cancelled)
  std::vector<Shown> shown;
  std::vector<FileRequest> fileRequests;
};
