/*
 * Builds a page with two buttons that open configured support sites in the platform's URL opener,
 * or in a function the caller passes. Each address is checked once when its button is made, and
 * the outcome decides whether the button is enabled and connected.
 */
#include "settings/pages/problem_solving_page.h"

#include "foundation/log.h"
#include "foundation/service_locator.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/button_text.h"
#include "settings/pages/support_sites_config.h"

#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

SupportSites SupportSites::configured() {
  return {QString::fromUtf8(kConfiguredServiceDeskUrl), QString::fromUtf8(kConfiguredHubUrl)};
}

bool isUsableSupportAddress(const QString& address) {
  // Strict parsing refuses malformed text that Qt's default mode would try to repair. QUrl
  // lowercases the scheme, so HTTPS passes too.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

ProblemSolvingPage::ProblemSolvingPage(QWidget* parent) : ProblemSolvingPage(SupportSites::configured(), {}, parent) {}

ProblemSolvingPage::ProblemSolvingPage(SupportSites sites, UrlOpen open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
  setObjectName(QStringLiteral("problemSolvingPage"));
  if (!open_) {
    open_ = [](const QUrl& url) {
      // With no LinkOpener registered this reports failure, and the click handler logs a warning.
      // The check runs on each click, so an opener registered after the page was built still
      // works.
      if (!serviceLocator().isRegistered<LinkOpener>()) return false;
      return serviceLocator().get<LinkOpener>().open(url);
    };
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(44, 44, 44, 44);
  layout->setSpacing(16);
  serviceDesk_ = siteButton(QStringLiteral("Open KorVane Servicedesk"), sites.serviceDesk, "serviceDeskButton");
  hub_ = siteButton(QStringLiteral("Open KorVane Hub"), sites.hub, "hubButton");
  layout->addWidget(serviceDesk_, 0, Qt::AlignLeading);
  layout->addWidget(hub_, 0, Qt::AlignLeading);
  layout->addStretch(1);
}

QPushButton* ProblemSolvingPage::siteButton(const QString& text, const QString& address, const char* name) {
  auto* button = new QPushButton(escapeMnemonics(text), this);
  button->setObjectName(QString::fromLatin1(name));
  const bool usable = isUsableSupportAddress(address);
  button->setEnabled(usable);
  if (usable) {
    // Trimmed as in the check, so spaces around a configured address don't matter.
    const QUrl url(address.trimmed());
    connect(button, &QPushButton::clicked, this, [this, url] {
      if (!open_(url))
        Logger(QStringLiteral("ProblemSolvingPage")).warning(QStringLiteral("Could not open ") + url.toString());
    });
  }
  return button;
}

}  // namespace kv
