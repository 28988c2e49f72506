#include "resources/ResourceSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUiLoader>
#include <memory>

namespace {

struct SourceState {
  QString root = CResourceSource::kProgramRoot;
  bool stringsLoaded = false;
  QHash<int, QString> strings;
};

SourceState& State() {
  static SourceState state;
  return state;
}

void LoadStringTable(SourceState& s) {
  s.strings.clear();
  s.stringsLoaded = true;
  QFile file(s.root + "/strings/strings.json");
  if (!file.open(QIODevice::ReadOnly)) return;
  const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = table.begin(); it != table.end(); ++it) {
    bool ok = false;
    const int id = it.key().toInt(&ok);
    if (ok && it.value().isString()) s.strings.insert(id, it.value().toString());
  }
}

// The templates use Qt's own widgets only. A QUiLoader loads every Qt
// Designer widget plugin under the library paths as it is made (the Qt Quick
// widget's brings in Qt Quick and QML: some 5 MB resident and 15 ms at
// start-up), so it is made while there are none.
std::unique_ptr<QUiLoader> MakeLoader() {
  const QStringList paths = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({});
  auto loader = std::make_unique<QUiLoader>();
  QCoreApplication::setLibraryPaths(paths);
  return loader;
}

void SwitchTo(const QString& root) {
  SourceState& s = State();
  if (s.root == root) return;
  s.root = root;
  s.stringsLoaded = false;
  s.strings.clear();
}

}  // namespace

void CResourceSource::UseProgram() {
  SwitchTo(kProgramRoot);
}

bool CResourceSource::PackRegistered() {
  return QFile::exists(QString(kPackRoot) + "/strings/strings.json");
}

bool CResourceSource::UsePack() {
  if (!PackRegistered()) return false;
  SwitchTo(kPackRoot);
  return true;
}

void CResourceSource::UseRoot(const QString& root) {
  SwitchTo(root);
}

bool CResourceSource::UsingPack() {
  return State().root == kPackRoot;
}

QString CResourceSource::Root() {
  return State().root;
}

QString CResourceSource::LoadString(int id) {
  SourceState& s = State();
  if (!s.stringsLoaded) LoadStringTable(s);
  return s.strings.value(id);
}

bool CResourceSource::HasTemplate(int id) {
  return QFile::exists(QString("%1/dialogs/%2.ui").arg(Root()).arg(id));
}

QWidget* CResourceSource::LoadTemplate(int id, QWidget* parent) {
  QFile file(QString("%1/dialogs/%2.ui").arg(Root()).arg(id));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  std::unique_ptr<QUiLoader> loader = MakeLoader();
  return loader->load(&file, parent);
}

QIcon CResourceSource::LoadIcon(int id) {
  const QString path = QString("%1/icons/%2.png").arg(Root()).arg(id);
  if (!QFile::exists(path)) return QIcon();
  return QIcon(path);
}
