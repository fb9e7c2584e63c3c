#pragma once
// Texts from the tables on buttons, check boxes, tabs and menu entries: Qt reads an "&" there as
// the mark of a keyboard mnemonic and drops it, so "Save & upload" would read "Save_upload".
// Every such text goes through escapeMnemonics, which doubles each "&" so it is shown as written.
#include <QString>

namespace kv {

inline QString escapeMnemonics(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace kv
