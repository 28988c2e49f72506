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
  QString edition;
  bool stringsLoaded = false;
  QHash<int, QString> strings;
};

SourceState& State() {
  static SourceState state;
  return state;
}

// Adds the entries of a string table file, replacing those of the same id.
void MergeStringTable(const QString& path, QHash<int, QString>& strings) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;
  const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
  for (auto it = table.begin(); it != table.end(); ++it) {
    bool ok = false;
    const int id = it.key().toInt(&ok);
    if (ok && it.value().isString()) strings.insert(id, it.value().toString());
  }
}

void LoadStringTable(SourceState& s) {
  s.strings.clear();
  s.stringsLoaded = true;
  MergeStringTable(s.root + "/strings/strings.json", s.strings);
  // The edition's own entries replace the root's.
  if (!s.edition.isEmpty()) MergeStringTable(s.root + "/" + s.edition + "/strings/strings.json", s.strings);
}

// The template file of id: the edition's own copy when the root has one.
QString TemplatePath(int id) {
  const SourceState& s = State();
  if (!s.edition.isEmpty()) {
    const QString own = QString("%1/%2/dialogs/%3.ui").arg(s.root, s.edition).arg(id);
    if (QFile::exists(own)) return own;
  }
  return QString("%1/dialogs/%2.ui").arg(s.root).arg(id);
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

void CResourceSource::UseEdition(const QString& edition) {
  SourceState& s = State();
  if (s.edition == edition) return;
  s.edition = edition;
  s.stringsLoaded = false;
  s.strings.clear();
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
  return QFile::exists(TemplatePath(id));
}

QWidget* CResourceSource::LoadTemplate(int id, QWidget* parent) {
  QFile file(TemplatePath(id));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  std::unique_ptr<QUiLoader> loader = MakeLoader();
  return loader->load(&file, parent);
}

QIcon CResourceSource::LoadIcon(int id) {
  const QString path = QString("%1/icons/%2.png").arg(Root()).arg(id);
  if (!QFile::exists(path)) return QIcon();
  return QIcon(path);
}
