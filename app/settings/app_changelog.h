#pragma once
#include <QString>

class QWidget;

namespace kv {

// Shows the asset "changelog.md" in a document dialog titled "App Changelog" on `context`.
void showAppChangelog(QWidget* context, const QString& assetRoot = QStringLiteral(":/assets"));

}  // namespace kv
