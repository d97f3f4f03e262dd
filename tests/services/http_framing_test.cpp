// The local HTTP listener's message framing over real loopback sockets: the
// header limit holds however the bytes arrive, and a request whose length is
// ambiguous is refused at once instead of waiting for a body.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "services/LocalHttpServer.h"

using namespace tavrik::services;
using Parse = LocalHttpServer::RequestParse;

namespace {

// A request whose header block is `header_bytes` long, blank line included.
std::string request_with_header_of(size_t header_bytes) {
  const std::string start = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: ";
  const std::string end = "\r\n\r\n";
  return start + std::string(header_bytes - start.size() - end.size(), 'f') + end;
}

// The listener served from its own thread; each exchange is one connection.
struct Listener {
  LocalHttpServer server;
  std::atomic<bool> stop{false};
  std::thread worker;

  Listener() {
    server.set_handler([](const HttpRequest&) {
      HttpResponse r;
      r.body = R"({"ok":true})";
      return r;
    });
    EXPECT_TRUE(server.listen("127.0.0.1", 0)) << server.last_error();
    worker = std::thread([this] {
      while (!stop) server.poll(5);
    });
  }
  ~Listener() {
    stop = true;
    worker.join();
  }

  // Sends the parts with a pause between them; the status code of the answer
  // (0 when none came within three seconds).
  int exchange(const std::vector<std::string>& parts) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    int status = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      bool sent = true;
      for (size_t i = 0; i < parts.size() && sent; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sent = ::send(fd, parts[i].data(), parts[i].size(), MSG_NOSIGNAL) == static_cast<ssize_t>(parts[i].size());
      }
      std::string answer;
      char buf[4096];
      ssize_t n = 0;
      while (answer.find("\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        answer.append(buf, static_cast<size_t>(n));
      if (answer.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(answer.c_str() + 9);
    }
    ::close(fd);
    return status;
  }
};

TEST(HttpFraming, TheHeaderLimitHoldsInOneWriteAndInTwo) {
  Listener listener;
  const std::string over = request_with_header_of(17000);
  EXPECT_EQ(listener.exchange({over}), 413);
  EXPECT_EQ(listener.exchange({over.substr(0, 9000), over.substr(9000)}), 413);
  EXPECT_EQ(listener.exchange({request_with_header_of(LocalHttpServer::MAX_HEADER_BYTES)}), 200);

  // The reader on what one read may hold: the whole block, or a prefix of it.
  struct Case {
    size_t header_bytes;
    Parse whole;
  };
  for (const Case& c : {Case{LocalHttpServer::MAX_HEADER_BYTES, Parse::Complete},
                        Case{LocalHttpServer::MAX_HEADER_BYTES + 1, Parse::TooLarge}, Case{17000, Parse::TooLarge},
                        Case{size_t{1} << 20, Parse::TooLarge}}) {
    SCOPED_TRACE(c.header_bytes);
    const std::string text = request_with_header_of(c.header_bytes);
    HttpRequest req;
    EXPECT_EQ(LocalHttpServer::parse_request_text(text, req), c.whole);
    // Short of its blank line, a block already over the limit is refused the same.
    const std::string_view early = std::string_view(text).substr(0, text.size() - 3);
    if (early.size() > LocalHttpServer::MAX_HEADER_BYTES) {
      EXPECT_EQ(LocalHttpServer::parse_request_text(early, req), Parse::TooLarge);
    }
  }
}

TEST(HttpFraming, DisagreeingContentLengthsAreRefusedAtOnce) {
  // The answer comes within the exchange's three seconds, long before the
  // listener's request time-out: nobody waits for a body.
  Listener listener;
  const std::string head = "POST /api/games/x HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  EXPECT_EQ(listener.exchange({head + "Content-Length: 5\r\nContent-Length: 7\r\n\r\nabcde"}), 400);
  EXPECT_EQ(listener.exchange({head + "Content-Length: 5, 7\r\n\r\nabcde"}), 400);
  // The same value repeated names one length.
  HttpRequest req;
  EXPECT_EQ(LocalHttpServer::parse_request_text(head + "Content-Length: 5\r\ncontent-length: 5, 5\r\n\r\nabcde", req),
            Parse::Complete);
  EXPECT_EQ(req.body, "abcde");
  EXPECT_EQ(listener.exchange({head + "Content-Length: 5\r\n\r\nabcde"}), 200);
}

}  // namespace
