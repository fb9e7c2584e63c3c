/*
 * Holds the loaded image's file name and the loading flag, emitting changed() only when a value
 * differs.
 */
#include "prepare/prepare_state.h"

#include <QFileInfo>

namespace kv {

PrepareState::PrepareState(QObject* parent) : QObject(parent) {}

void PrepareState::setLoadedImagePath(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // An unset name equals no string, so the first call notifies even for an empty path.
  if (fileName_ == name) return;
  fileName_ = name;
  emit changed();
}

void PrepareState::setLoading(bool loading) {
  if (loading_ == loading) return;
  loading_ = loading;
  emit changed();
}

}  // namespace kv
