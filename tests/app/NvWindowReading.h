#pragma once
// What the NV window tests read back: the images the simulated printer
// holds, and the texts of the window's two lists.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QStringList>
#include <QTreeWidget>
#include <map>
#include <string>

#include "printersim/Simulator.h"

struct StoredImage {
  int width = 0;
  int height = 0;
  std::string raster;  // hex, upper case
};

// The images the printer holds, by key code.
inline std::map<std::string, StoredImage> StoredImages(const printersim::Simulator& sim) {
  std::map<std::string, StoredImage> out;
  const QJsonObject state = QJsonDocument::fromJson(QByteArray::fromStdString(sim.StateJson())).object();
  for (const QJsonValue& v : state.value("nvImages").toArray()) {
    const QJsonObject o = v.toObject();
    const std::string key = QByteArray::fromHex(o.value("key").toString().toLatin1()).toStdString();
    out[key] = {o.value("width").toInt(), o.value("height").toInt(),
                o.value("raster").toString().toUpper().toStdString()};
  }
  return out;
}

// The key codes list, an entry each.
inline QStringList Texts(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// The picture list, "No.|Name|Size" a row.
inline QStringList Rows(const QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    out << row->text(0) + "|" + row->text(1) + "|" + row->text(2);
  }
  return out;
}
