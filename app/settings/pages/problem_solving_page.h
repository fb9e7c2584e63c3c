#pragma once
// The problem-solving page of the advanced settings: buttons to the maker's service desk and hub
// sites. Both addresses are configuration (build options), never built in.
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;
class QUrl;

namespace kv {

struct SupportSites {
  QString serviceDesk;
  QString hub;
  // The configured addresses (KV_SERVICE_DESK_URL, KV_HUB_URL).
  static SupportSites configured();
};

// A usable support address: an https URL with a host; anything else leaves its button disabled.
bool isUsableSupportAddress(const QString& address);

class ProblemSolvingPage : public QWidget {
  Q_OBJECT
 public:
  using UrlOpen = std::function<bool(const QUrl&)>;
  // `open` empty: the platform's URL opener (the registered LinkOpener).
  explicit ProblemSolvingPage(QWidget* parent = nullptr);
  ProblemSolvingPage(SupportSites sites, UrlOpen open, QWidget* parent = nullptr);

  QPushButton* serviceDeskButton() const { return serviceDesk_; }
  QPushButton* hubButton() const { return hub_; }

 private:
  QPushButton* siteButton(const QString& text, const QString& address, const char* name);

  UrlOpen open_;
  QPushButton* serviceDesk_;
  QPushButton* hub_;
};

}  // namespace kv
