// Building the texts of a variant: the parts of AppLocalizations that are not generated.
#include "l10n/app_localizations.h"

namespace kv {
namespace {

bool isNameChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

}  // namespace

QString AppLocalizations::text(Key key) const { return QString::fromUtf8(rawText(key)); }

QString AppLocalizations::message(Key key, const QStringList& arguments) const {
  const QString pattern = text(key);
  const QStringList names = argumentNames(key);
  if (names.isEmpty()) return pattern;

  // One pass over the template: an inserted value is never scanned again, so braces inside an
  // argument stay as they are.
  QString result;
  result.reserve(pattern.size() + 16 * names.size());
  const qsizetype size = pattern.size();
  qsizetype i = 0;
  while (i < size) {
    if (pattern[i] == u'{') {
      qsizetype end = i + 1;
      while (end < size && isNameChar(pattern[end])) ++end;
      if (end < size && end > i + 1 && pattern[end] == u'}') {
        const qsizetype which = names.indexOf(QStringView(pattern).sliced(i + 1, end - i - 1));
        if (which >= 0 && which < arguments.size()) {
          result += arguments[which];
          i = end + 1;
          continue;
        }
      }
    }
    result += pattern[i];
    ++i;
  }
  return result;
}

}  // namespace kv
