/*
 * Runs HttpClient against a small server in the same process, so requests cross a real socket
 * without leaving the machine. The acceptor thread gives each connection to a worker, which reads
 * one request, records it and answers according to its path. The test thread drives the client by
 * polling until the calls are done, then compares the responses with what the server recorded.
 * Failures and cancellations are checked as ordinary response values, not exceptions.
 */
#include "engine/net/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

// A tiny loopback HTTP/1.1 server on its own threads (tests may use threads;
// the game does not). One connection per request.
class LoopbackServer {
 public:
  // One request as it arrived on the wire. header_block includes the request line and stops before
  // the blank line.
  struct Seen {
    std::string method, path, body, header_block;
  };

  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so tests can run side by side. getsockname below
    // reads back which one it was.
    addr.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << "no loopback port to bind";
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread uses fd_ at once.
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackServer() {
    // Set before the socket is shut down: the accept call that then fails must find the flag set,
    // or its loop would try again.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The acceptor is the only thread that adds workers, so once it has been joined the list no
    // longer changes and can be walked without the lock.
    acceptor_.join();
    for (auto& t : workers_) t.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  std::vector<Seen> seen() {
    // Workers may still be adding requests, so the caller gets a copy made under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void accept_loop() {
    while (!stop_) {
      int client = ::accept(fd_, nullptr, nullptr);
      // A failed accept ends the loop only during shutdown; otherwise the next connection is
      // awaited.
      if (client < 0) {
        if (stop_) return;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      workers_.emplace_back([this, client] { serve(client); });
    }
  }

  static void send_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
      // client that has hung up, as after a timeout or a size limit, into an error return instead
      // of a SIGPIPE that would end the test program.
      ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  void serve(int fd) {
    std::string in;
    char buf[4096];
    size_t header_end = std::string::npos;
    size_t need = 0;
    while (true) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      // The header is looked for in all bytes so far, since the blank line may be split between
      // two reads. Once found, its length is fixed and not parsed again.
      if (header_end == std::string::npos) {
        header_end = in.find("\r\n\r\n");
        if (header_end != std::string::npos) {
          std::string lower = in.substr(0, header_end);
          // Header names ignore case, so the search runs on a lowered copy and the recorded text
          // keeps its spelling.
          for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          size_t cl = lower.find("content-length:");
          // 15 is the length of "content-length:". stoul skips the space after it and stops at the
          // line end, so "Content-Length: 7" gives 7; without the header no body is expected.
          need = cl == std::string::npos ? 0 : std::stoul(lower.substr(cl + 15));
        }
      }
      // The 4 counts the blank line's "\r\n\r\n". A client keeps its side open while it waits for
      // the answer, so the end of the request must be found by length.
      if (header_end != std::string::npos && in.size() >= header_end + 4 + need) break;
    }
    Seen s;
    if (header_end != std::string::npos) {
      const std::string first = in.substr(0, in.find("\r\n"));
      s.method = first.substr(0, first.find(' '));
      // The path lies between the first and last space: in "GET /echo?x=1 HTTP/1.1" it starts at 4
      // and runs for 13 - 3 - 1 = 9 characters.
      s.path = first.substr(s.method.size() + 1, first.rfind(' ') - s.method.size() - 1);
      s.header_block = in.substr(0, header_end);
      s.body = in.substr(header_end + 4, need);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before any answer goes out, so a test that has its response also finds the
      // request in seen().
      seen_.push_back(s);
    }
    if (s.path == "/slow") {
      // Waits up to 3 seconds, in steps of 10 ms so that the destructor's join isn't held up for
      // the whole time.
      for (int i = 0; i < 300 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (s.path == "/drop") {
      ::close(fd);
      return;
    }
    std::string status = "200 OK";
    std::string body = s.method + " " + s.body;
    if (s.path == "/missing") status = "404 Not Found", body = "{\"error\":\"none here\"}";
    if (s.path == "/big") body = std::string(200000, 'b');
    std::string out = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nX-Reply: Yes\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    // An answer to HEAD states the length of a body but must not send one.
    if (s.method != "HEAD") out += body;
    send_all(fd, out);
    ::close(fd);
  }

  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destroying thread sets it while the acceptor and workers read it.
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<Seen> seen_;
};

// Polls until every call is done (or a few seconds pass).
void pump(HttpClient& client, const std::vector<std::shared_ptr<HttpCall>>& calls) {
  // Longer than the longest timeout used by the requests, 5 seconds, so a working client finishes
  // each call first. If time runs out, pump just returns and the caller's checks fail.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto all_done = [&] {
    for (auto& c : calls) {
      if (!c->done()) return false;
    }
    return true;
  };
  while (!all_done() && std::chrono::steady_clock::now() < until) {
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(HttpClient, MethodsHeadersBodiesAndStatus) {
  LoopbackServer server;
  HttpClient client;
  int callbacks = 0;
  HttpResponse from_callback;
  auto post = client.send(
      {"POST", server.url("/echo"), {{"X-Test", "one"}, {"Content-Type", "application/json"}}, "{\"a\":1}", 5.0},
      [&](const HttpResponse& r) {
        ++callbacks;
        from_callback = r;
      });
  auto get = client.send({"GET", server.url("/echo?x=1"), {}, "", 5.0});
  auto put = client.send({"PUT", server.url("/echo"), {}, "put body", 5.0});
  auto del = client.send({"DELETE", server.url("/echo"), {}, "", 5.0});
  auto missing = client.send({"GET", server.url("/missing"), {}, "", 5.0});
  // Nothing has been polled yet, so all five still count as pending.
  EXPECT_EQ(client.pending(), 5u);
  pump(client, {post, get, put, del, missing});
  EXPECT_EQ(client.pending(), 0u);

  ASSERT_TRUE(post->response().ok) << post->response().error;
  EXPECT_EQ(post->response().status, 200);
  EXPECT_EQ(post->response().body, "POST {\"a\":1}");
  EXPECT_EQ(post->response().header("x-reply"), "Yes");
  EXPECT_EQ(post->response().header("X-REPLY"), "Yes");
  EXPECT_EQ(post->response().header("nope"), "");
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(from_callback.body, post->response().body);

  EXPECT_EQ(get->response().body, "GET ");
  EXPECT_EQ(put->response().body, "PUT put body");
  EXPECT_EQ(del->response().body, "DELETE ");
  // A 404 is an answer, not a transport failure.
  EXPECT_TRUE(missing->response().ok);
  EXPECT_EQ(missing->response().status, 404);
  EXPECT_EQ(missing->response().body, "{\"error\":\"none here\"}");

  bool saw_header = false;
  for (const auto& s : server.seen()) {
    if (s.method == "POST") {
      saw_header = s.header_block.find("X-Test: one") != std::string::npos;
      EXPECT_EQ(s.header_block.find("Expect:"), std::string::npos);
    }
    // rfind with position 0 tests for a prefix, which leaves out the GET for /missing.
    if (s.method == "GET" && s.path.rfind("/echo", 0) == 0) {
      EXPECT_EQ(s.path, "/echo?x=1");
    }
  }
  EXPECT_TRUE(saw_header);
}

TEST(HttpClient, FailuresAreValues) {
  LoopbackServer server;
  HttpClient::Options options;
  options.max_response_bytes = 1000;
  HttpClient client(options);
  // The 0.2 second limit is far below the server's delay of up to 3 seconds, so the client must
  // give up first.
  auto slow = client.send({"GET", server.url("/slow"), {}, "", 0.2});
  auto big = client.send({"GET", server.url("/big"), {}, "", 5.0});
  auto dropped = client.send({"GET", server.url("/drop"), {}, "", 5.0});
  // Refused before anything is sent: other schemes, header injection, bad methods.
  auto file = client.send({"GET", "file:///etc/passwd", {}, "", 5.0});
  auto injected = client.send({"GET", server.url("/echo"), {{"X-A", "v\r\nX-Evil: 1"}}, "", 5.0});
  auto bad_name = client.send({"GET", server.url("/echo"), {{"X A", "v"}}, "", 5.0});
  auto bad_method = client.send({"GE T", server.url("/echo"), {}, "", 5.0});
  // Nothing listens on a closed port.
  int closed_port = 0;
  {
    LoopbackServer gone;
    // The port is kept after its server is destroyed, which leaves an address that refuses
    // connections.
    closed_port = gone.port();
  }
  auto refused = client.send({"GET", "http://127.0.0.1:" + std::to_string(closed_port) + "/", {}, "", 5.0});
  pump(client, {slow, big, dropped, file, injected, bad_name, bad_method, refused});

  EXPECT_FALSE(slow->response().ok);
  EXPECT_EQ(slow->response().error, "The request timed out.");
  EXPECT_FALSE(big->response().ok);
  EXPECT_EQ(big->response().error, "The answer is larger than 1000 bytes.");
  // The bytes received before the limit was passed are not handed out as a partial body.
  EXPECT_TRUE(big->response().body.empty());
  EXPECT_FALSE(dropped->response().ok);
  EXPECT_FALSE(dropped->response().error.empty());
  EXPECT_EQ(file->response().error, "Only http and https addresses can be requested.");
  EXPECT_FALSE(injected->response().ok);
  EXPECT_FALSE(bad_name->response().ok);
  EXPECT_FALSE(bad_method->response().ok);
  EXPECT_FALSE(refused->response().ok);
  EXPECT_EQ(refused->response().error.rfind("Could not connect", 0), 0u) << refused->response().error;
  // Looks at the server's side too: a refused header must not have reached the wire.
  for (const auto& s : server.seen()) EXPECT_EQ(s.header_block.find("X-Evil"), std::string::npos);
}

TEST(HttpClient, CancelStopsTheCallback) {
  LoopbackServer server;
  HttpClient client;
  int called = 0;
  auto slow = client.send({"GET", server.url("/slow"), {}, "", 5.0}, [&](const HttpResponse&) { ++called; });
  client.poll();
  // Takes effect at once, without another poll. The id is then unknown to the client, so
  // cancelling by id returns false.
  slow->cancel();
  EXPECT_TRUE(slow->done());
  EXPECT_TRUE(slow->response().cancelled);
  EXPECT_EQ(client.pending(), 0u);
  EXPECT_FALSE(client.cancel(slow->id()));

  // A callback that cancels another call finished in the same poll: both
  // refused requests finish at the next poll, in the order they were sent.
  std::shared_ptr<HttpCall> second;
  int first_called = 0, second_called = 0;
  auto first = client.send({"GET", "ftp://x", {}, "", 5.0}, [&](const HttpResponse&) {
    ++first_called;
    second->cancel();
  });
  // Even a refused request must not call back from within send: the first callback uses second,
  // which is still null until this line has assigned it.
  second = client.send({"GET", "ftp://y", {}, "", 5.0}, [&](const HttpResponse&) { ++second_called; });
  client.poll();
  EXPECT_EQ(first_called, 1);
  EXPECT_EQ(second_called, 0);
  EXPECT_TRUE(second->done());
  EXPECT_TRUE(second->response().cancelled);

  // A callback may start the next request.
  std::shared_ptr<HttpCall> chained;
  auto starter = client.send({"GET", server.url("/echo"), {}, "", 5.0}, [&](const HttpResponse&) {
    chained = client.send({"POST", server.url("/echo"), {}, "next", 5.0});
  });
  pump(client, {starter});
  ASSERT_TRUE(chained);
  pump(client, {chained});
  EXPECT_EQ(chained->response().body, "POST next");
  // Checked only here, after many more polls, so a late callback of the cancelled request would be
  // noticed.
  EXPECT_EQ(called, 0);

  // A client destroyed with a request in flight leaves the handle cancelled.
  auto orphan = [&] {
    // The client is destroyed when the lambda returns, while the shared handle lives on and must
    // still be usable.
    HttpClient short_lived;
    return short_lived.send({"GET", server.url("/slow"), {}, "", 5.0});
  }();
  EXPECT_TRUE(orphan->done());
  EXPECT_TRUE(orphan->response().cancelled);
  orphan->cancel();  // harmless
}

TEST(HttpClient, SecureConnectionsAreVerified) {
  LoopbackServer server;  // speaks plain HTTP only
  HttpClient::Options options;
  // Two things stand in the way here, a CA file that doesn't exist and a server that can't answer
  // a TLS handshake. The test asks only for a failure with a message, not for one of the two
  // causes.
  options.ca_file = "/nonexistent/tavrik-ca.pem";
  HttpClient client(options);
  auto call = client.send({"GET", "https://127.0.0.1:" + std::to_string(server.port()) + "/echo", {}, "", 5.0});
  pump(client, {call});
  EXPECT_FALSE(call->response().ok);
  EXPECT_FALSE(call->response().error.empty());
}

}  // namespace
}  // namespace engine
