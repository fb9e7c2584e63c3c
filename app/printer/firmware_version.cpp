/*
 * Parses version texts and orders them. Parsing peels the text from its end: the build metadata
 * goes first, then the pre-release, and the rest is split into at most three numbers. One bad part
 * fails the whole text. The comparison relies on these checks, above all on numeric parts having
 * no leading zeros.
 */
#include "printer/firmware_version.h"

#include <QRegularExpression>

namespace kv {

namespace {

// Only ASCII digits count; digits of other scripts are refused.
bool isNumeric(const QString& part) {
  if (part.isEmpty()) return false;
  for (const QChar c : part) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

std::optional<quint64> parseNumber(const QString& part) {
  // Leading zeros are not allowed in a version number, except the single 0.
  if (!isNumeric(part) || (part.size() > 1 && part.front() == QLatin1Char('0'))) return std::nullopt;
  bool ok = false;
  const quint64 value = part.toULongLong(&ok);
  // A number too large for 64 bits fails here, so it makes the text invalid instead of wrapping.
  if (!ok) return std::nullopt;
  return value;
}

bool isIdentifier(const QString& part) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z-]+$"));
  return pattern.match(part).hasMatch();
}

}  // namespace

std::optional<FirmwareVersion> FirmwareVersion::parse(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QString rest = text;
  FirmwareVersion version;
  // The plus sign is handled before the dash because build metadata may hold dashes: in
  // "1.0.0+a-b" there is no pre-release.
  if (const qsizetype plus = rest.indexOf(QLatin1Char('+')); plus >= 0) {
    version.build_ = rest.mid(plus + 1);
    rest = rest.left(plus);
    const QStringList buildParts = version.build_.split(QLatin1Char('.'));
    for (const QString& part : buildParts) {
      if (!isIdentifier(part)) return std::nullopt;
    }
  }
  // Only the first dash separates: "3.0.0-rc-1.2" has the pre-release parts "rc-1" and "2".
  if (const qsizetype dash = rest.indexOf(QLatin1Char('-')); dash >= 0) {
    version.preRelease_ = rest.mid(dash + 1).split(QLatin1Char('.'));
    rest = rest.left(dash);
    for (const QString& part : version.preRelease_) {
      if (!isIdentifier(part)) return std::nullopt;
      if (isNumeric(part) && part.size() > 1 && part.front() == QLatin1Char('0')) return std::nullopt;
    }
  }
  const QStringList numbers = rest.split(QLatin1Char('.'));
  if (numbers.isEmpty() || numbers.size() > 3) return std::nullopt;
  quint64* targets[] = {&version.major_, &version.minor_, &version.patch_};
  // "2.1" leaves the patch number at 0, while "2." fails on its empty second part.
  for (qsizetype i = 0; i < numbers.size(); ++i) {
    const auto value = parseNumber(numbers[i]);
    if (!value) return std::nullopt;
    *targets[i] = *value;
  }
  return version;
}

std::strong_ordering operator<=>(const FirmwareVersion& a, const FirmwareVersion& b) {
  if (auto c = a.major_ <=> b.major_; c != 0) return c;
  if (auto c = a.minor_ <=> b.minor_; c != 0) return c;
  if (auto c = a.patch_ <=> b.patch_; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.preRelease_.isEmpty() || b.preRelease_.isEmpty()) {
    // True orders above false, so 3.0.0 ranks above 3.0.0-rc.1, and two releases are equal.
    return a.preRelease_.isEmpty() <=> b.preRelease_.isEmpty();
  }
  const qsizetype common = std::min(a.preRelease_.size(), b.preRelease_.size());
  for (qsizetype i = 0; i < common; ++i) {
    const QString& x = a.preRelease_[i];
    const QString& y = b.preRelease_[i];
    const bool xNum = isNumeric(x);
    const bool yNum = isNumeric(y);
    if (xNum && yNum) {
      // Compare digit strings without converting, so no size overflows.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      // At equal length, text order is numeric order: 9 against 10 was settled by length, 10
      // against 12 is settled here.
      if (const int c = x.compare(y); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (xNum != yNum) {
      return xNum ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (const int c = x.compare(y); c != 0) {
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  // All shared parts are equal, so the longer list ranks higher: rc is below rc.1.
  return a.preRelease_.size() <=> b.preRelease_.size();
}

}  // namespace kv
