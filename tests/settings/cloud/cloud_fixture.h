#pragma once
// Settings that point at a fake cloud service on loopback, and the artifact service over them.
#include "support/page_fixture.h"

#include "fake_cloud.h"
#include "settings/cloud/artifact_service.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace kv::test {

struct CloudFixture {
  explicit CloudFixture(QMap<QString, QVariant> values = {}) {
    EXPECT_TRUE(cloud.start());
    values.insert("artifactServiceUrl", cloud.baseUrl().toString());
    loaded = std::make_unique<LoadedSettings>(values);
    service = std::make_unique<kv::ArtifactService>(*loaded->settings, network);
    service->setCacheFolder(loaded->dir.path() + "/cache");
  }
  kv::AppSettings& settings() { return *loaded->settings; }
  QString cacheFolder() const { return loaded->dir.path() + "/cache"; }

  // Runs one look-up to its answer.
  template <class Ask>
  kv::ArtifactLookup wait(Ask ask) {
    std::optional<kv::ArtifactLookup> answer;
    ask([&](kv::ArtifactLookup lookup) { answer = std::move(lookup); });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 30000); }();
    return answer.value_or(kv::ArtifactLookup{});
  }

  kvfake::FakeCloud cloud;
  std::unique_ptr<LoadedSettings> loaded;
  QNetworkAccessManager network;
  std::unique_ptr<kv::ArtifactService> service;
};

}  // namespace kv::test
