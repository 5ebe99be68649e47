// What reading a 10 MB reply costs the REST runtime: the request executed against the
// local fake server, the body decoded to text and parsed as JSON, for three shapes of
// reply (one long string, many small objects, many numbers). Each shape runs in a child
// process of its own; its peak resident memory is reported before the request (the
// server holding its reply) and after parsing, and the difference is what reading took.
// --quick: replies of 1 MB.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchArgs.h"
#include "bench/BenchTiming.h"
#include "platform/Json.h"
#include "rest/OpenApiHttp.h"
#include "tests/support/FakeApiServer.h"

namespace {

constexpr std::size_t kReplyBytes = 10 * 1024 * 1024;
constexpr std::size_t kQuickReplyBytes = 1024 * 1024;

struct Shape {
  const char* Name;
  std::string (*Make)(std::size_t bytes);
};

// Repeats `item(i)` separated by commas until the reply is about `bytes` long.
template <class Item>
std::string Repeated(std::size_t bytes, const char* open, Item item, const char* close) {
  std::string reply = open;
  for (int i = 0; reply.size() < bytes; ++i) {
    if (i > 0) reply += ',';
    reply += item(i);
  }
  return reply + close;
}

const Shape kShapes[] = {
    {"one long string",
     [](std::size_t bytes) {
       return R"({"choices":[{"message":{"role":"assistant","content":")" +
              std::string(bytes, 'x') + R"("}}]})";
     }},
    {"many small objects",
     [](std::size_t bytes) {
       return Repeated(bytes, R"({"data":[)",
                       [](int i) { return R"({"id":)" + std::to_string(i) + R"(,"v":1.5,"t":"ab"})"; },
                       "]}");
     }},
    {"many numbers",
     [](std::size_t bytes) { return Repeated(bytes, "[", [](int i) { return std::to_string(i); }, "]"); }},
};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int Measure(const Shape& shape, std::size_t bytes) {
  FakeApiServer server;
  server.SetReply("GET", "/reply", FakeReply(200, {{"Content-Type", "application/json"}}, shape.Make(bytes)));
  THttpRestRequest request;
  request.SetUrl(server.BaseUrl() + "reply");
  request.SetMethod("GET");
  const double before = PeakMegabytes();

  std::shared_ptr<IRestResponse> response;
  std::string text;
  std::unique_ptr<JsonValue> root;
  const double executeMs = MillisOf([&] { response = request.Execute(); });
  const double textMs = MillisOf([&] { text = response->ContentAsString(); });
  const double parseMs = MillisOf([&] { root = ParseJson(text); });
  if (root == nullptr) {
    std::fprintf(stderr, "reply_bench: %s: the reply did not parse\n", shape.Name);
    return 1;
  }
  const double after = PeakMegabytes();
  std::printf("reply_bench: %-18s execute %6.1f ms, text %5.1f ms, parse %6.1f ms; "
              "peak %5.1f MB before, %5.1f MB after (+%.1f MB for %.1f MB of reply)\n",
              shape.Name, executeMs, textMs, parseMs, before, after, after - before,
              static_cast<double>(text.size()) / (1024.0 * 1024.0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bytes = QuickMode(argc, argv) ? kQuickReplyBytes : kReplyBytes;
  InstallHttpRequestFactory();
  int failures = 0;
  for (const Shape& shape : kShapes) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const int result = Measure(shape, bytes);
      std::fflush(stdout);  // _exit flushes nothing
      _exit(result);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
