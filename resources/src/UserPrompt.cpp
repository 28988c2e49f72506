/*
 * Keeps the installed prompt in a function-local pointer and falls back to one static interactive
 * prompt when none is installed. The interactive prompt turns the style flags into a QMessageBox
 * icon and button set, and turns the pressed button back into an Id value. OpenFiles converts the
 * filter and uses QFileDialog's static open functions. ShowMessage and ShowMessageId add the
 * caption taken from the string table of the current source.
 */
#include "resources/UserPrompt.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "resources/Dialog.h"
#include "resources/ResourceSource.h"
#include "resources/StringIds.h"

namespace {

// Room a window manager's title bar takes beside the caption: the window
// icon and its three buttons, with some spare for a wider title font.
constexpr int kTitleBarAllowancePx = 160;

CUserPrompt*& Installed() {
  static CUserPrompt* prompt = nullptr;
  return prompt;
}

}  // namespace

CUserPrompt& CUserPrompt::Current() {
  static CInteractivePrompt interactive;
  CUserPrompt* p = Installed();
  return p != nullptr ? *p : interactive;
}

void CUserPrompt::Install(CUserPrompt* prompt) {
  Installed() = prompt;
}

int CInteractivePrompt::MessageBox(QWidget* parent, const QString& text, const QString& caption, unsigned style) {
  QMessageBox box(parent);
  box.setWindowFlags(CDialog::kDialogFrame);
  box.setWindowTitle(caption);
  box.setText(QString(text).replace("\r\n", "\n"));
  // The high nibble selects the icon and the low nibble the buttons. For example, MbYesNo |
  // MbIconQuestion (0x24) gives a question icon with Yes and No. Unknown values give no icon and
  // an OK button only.
  switch (style & 0xF0) {
    case MbIconError:
      box.setIcon(QMessageBox::Critical);
      break;
    case MbIconQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case MbIconExclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case MbIconInformation:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  switch (style & 0x0F) {
    case MbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  // A message box sizes itself by its text; a short text under a long
  // caption would have the caption cut by the title bar.
  const int captionWidth = box.fontMetrics().horizontalAdvance(caption) * 5 / 4 + kTitleBarAllowancePx;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  // Ok, and any other way the box returns, maps to IdOk.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return IdYes;
    case QMessageBox::No:
      return IdNo;
    case QMessageBox::Cancel:
      return IdCancel;
    default:
      return IdOk;
  }
}

bool CInteractivePrompt::OpenFiles(QWidget* parent, const QString& filter, const QString& initialPath, bool multiple,
                                   QStringList& paths) {
  const QString qtFilter = ConvertFileFilter(filter);
  if (multiple) {
    paths = QFileDialog::getOpenFileNames(parent, QString(), initialPath, qtFilter);
  } else {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), initialPath, qtFilter);
    // A cancelled window returns an empty path, which becomes an empty list and so false.
    paths = path.isEmpty() ? QStringList() : QStringList{path};
  }
  return !paths.isEmpty();
}

// Names and patterns are read in pairs until a name is empty. A name without patterns after it is
// dropped. "Image Files(*.bmp,*.jpg)|*.bmp;*.jpg||" splits into the name, "*.bmp;*.jpg", "" and
// ""; the first pair becomes "Image Files(*.bmp,*.jpg) (*.bmp *.jpg)", and the empty third part
// stops the loop.
QString ConvertFileFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    out << QString("%1 (%2)").arg(parts[i], patterns.join(' '));
  }
  return out.join(";;");
}

int ShowMessage(QWidget* parent, const QString& text, unsigned style) {
  return CUserPrompt::Current().MessageBox(parent, text, CResourceSource::LoadString(kStrMessageCaption), style);
}

int ShowMessageId(QWidget* parent, int textId, unsigned style) {
  return ShowMessage(parent, CResourceSource::LoadString(textId), style);
}
