// Only absolute web URLs may reach the desktop's URL handler. The tests never open anything:
// every URL they send through the channel is one the plug-in must refuse.
#include "engine/host/url_launcher_plugin.h"

#include <gtest/gtest.h>

#include "engine/app_connection.h"
#include "engine/host/engine_api_binding.h"
#include "engine/host/messenger_state.h"
#include "test_support.h"

namespace engine {
namespace {

// Each case pairs a URL with whether IsWebUrl must accept it: only http and https pass, whatever
// the letter case of the scheme, and a URL without a scheme, with no host after the slashes, with
// a space in the host or that is empty is refused.
TEST(UrlLauncher, OpensOnlyAbsoluteWebUrls) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"https://example.org/page?q=1", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.org", false},
      {"ftp://example.org/file", false},
      {"smb://server/share", false},
      {"//example.org/no-scheme", false},
      {"example.org", false},
      {"https://", false},
      {"https:///path-only", false},
      {"", false},
      {"https://exa mple.org", false},
  };
  // Streaming the URL names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(c.web, IsWebUrl(c.url)) << c.url;
}

TEST(UrlLauncher, RefusedUrlsAndUnknownMethodsAnswerOverTheChannel) {
  auto state = MessengerState::Create();
  {
    // The registrar, connection and channel live in this block, so all are gone before the state
    // is shut down.
    PluginRegistrar registrar(kUrlLauncherPluginName, BinaryMessenger(state));
    RegisterUrlLauncherPlugin(&registrar);
    AppConnection app(EngineApiBinding::Create(state, {}, nullptr)->api());
    auto channel = app.CreateMethodChannel(kUrlLauncherChannel);
    std::vector<MethodReply> replies;
    auto collect = [&](MethodReply reply) { replies.push_back(std::move(reply)); };
    // Three launches the plug-in must refuse: a file URL, a URL that is not a string, and no
    // argument map at all.
    channel->InvokeMethod("launch", EncodableMap{{"url", "file:///etc/passwd"}}, collect);
    channel->InvokeMethod("launch", EncodableMap{{"url", int64_t{5}}}, collect);
    channel->InvokeMethod("launch", EncodableValue(), collect);
    channel->InvokeMethod("canLaunch", EncodableMap{{"url", "https://example.org"}}, collect);
    // Replies come back through the event loop, so the test pumps it until all four arrive or the
    // patience runs out.
    ASSERT_TRUE(engine_test::ProcessUntil([&] { return replies.size() == 4; }));
    // Refused launches are answered as successes carrying false, in the order they were sent.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(MethodReply::Kind::kSuccess, replies[i].kind);
      EXPECT_EQ(EncodableValue(false), replies[i].value);
    }
    // canLaunch is no method the plug-in handles, so it gets a not-implemented reply.
    EXPECT_EQ(MethodReply::Kind::kNotImplemented, replies[3].kind);
  }
  state->Shutdown();
}

}  // namespace
}  // namespace engine
