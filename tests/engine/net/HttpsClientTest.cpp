// TLS against a local test CA: the CA file is trusted, the system store does
// not know it, and the host name must match the certificate.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/net/HttpClient.h"
#include "tests/support/TempFolder.h"

namespace engine {
namespace {

// True only for exit status 0. Output is discarded, so a failing command shows up just as false.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Makes ca.pem, server.pem and server.key (for IP 127.0.0.1) in dir.
bool make_test_ca(const std::string& dir) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // openssl reads it. The address entry is what the client's host check compares with, and
  // CA:FALSE makes this a certificate that can't sign others.
  std::ofstream(dir + "/ext.cnf") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
  // -nodes leaves the keys unencrypted, so neither openssl nor the server asks for a passphrase.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // Each step needs the files of the one before: first a self-signed CA, then the server's key and
  // signing request, then the certificate signed by that CA. && stops at the first failure.
  return run("openssl req -x509" + ec + " -keyout '" + dir + "/ca.key' -out '" + dir +
             "/ca.pem' -days 2 -subj '/CN=Tavrik Test CA'") &&
         run("openssl req" + ec + " -keyout '" + dir + "/server.key' -out '" + dir +
             "/server.csr' -subj '/CN=127.0.0.1'") &&
         run("openssl x509 -req -in '" + dir + "/server.csr' -CA '" + dir + "/ca.pem' -CAkey '" + dir +
             "/ca.key' -CAcreateserial -out '" + dir + "/server.pem' -days 2 -extfile '" + dir + "/ext.cnf'");
}

// Answers one client at a time on a single thread. Check ok() after construction: the thread is
// started even if the certificate or key could not be loaded.
class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key) {
    // OpenSSL writes to the socket with write(): a client that hung up after
    // refusing the certificate must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    ctx_ = SSL_CTX_new(TLS_server_method());
    // The key is loaded after the certificate, so OpenSSL also checks that the two belong
    // together.
    ok_ = ctx_ && SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str()) == 1 &&
          SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) == 1;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 from the zeroed struct, so the system chooses one and getsockname reports
    // it.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << "no loopback port to bind";
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~TlsServer() {
    // Must come before the shutdown, so that the accept it wakes sees the flag and the loop ends.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The loop creates sessions from ctx_, so the context may be freed only after the thread has
    // ended.
    thread_.join();
    SSL_CTX_free(ctx_);
  }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  void loop() {
    while (!stop_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) {
        if (stop_) return;
        continue;
      }
      // Limits each read to 2 seconds. A client that connects and stays silent would otherwise
      // hold this only thread, and with it the destructor's join.
      timeval tv{2, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, client);
      // A client that refuses the certificate can make the handshake fail. That is an expected
      // case here: the session is dropped and the next client is served.
      if (SSL_accept(ssl) == 1) {
        std::string in;
        char buf[2048];
        // Reads up to the blank line only, as the GET requests used here have no body.
        while (in.find("\r\n\r\n") == std::string::npos) {
          int n = SSL_read(ssl, buf, sizeof buf);
          if (n <= 0) break;
          in.append(buf, static_cast<size_t>(n));
        }
        const std::string out = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure";
        SSL_write(ssl, out.data(), static_cast<int>(out.size()));
        SSL_shutdown(ssl);
      }
      // OpenSSL keeps errors in a queue per thread. Left there, those of one refused handshake
      // could be mistaken for errors of the next connection.
      ERR_clear_error();
      SSL_free(ssl);
      ::close(client);
    }
  }

  SSL_CTX* ctx_ = nullptr;
  bool ok_ = false;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Sends one GET and polls until it is done. The 10 second limit lies above the request's own 5
// seconds, so a timeout normally arrives as a response.
HttpResponse fetch(HttpClient& client, const std::string& url) {
  auto call = client.send({"GET", url, {}, "", 5.0});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!call->done() && std::chrono::steady_clock::now() < until) {
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return call->response();
}

TEST(HttpsClient, VerifiesAgainstTheGivenCaAndTheHostName) {
  testing::TempFolder dir;
  if (!run("command -v openssl")) GTEST_SKIP() << "the openssl tool is not installed";
  ASSERT_TRUE(make_test_ca(dir.path()));
  // Declared after dir, so the server stops before the folder with its certificate is removed.
  TlsServer server(dir.file("server.pem"), dir.file("server.key"));
  ASSERT_TRUE(server.ok());
  const std::string port = std::to_string(server.port());

  HttpClient::Options trusting;
  trusting.ca_file = dir.file("ca.pem");
  HttpClient with_ca(trusting);
  // The success case comes first: it shows that server and certificate work, so the two refusals
  // below come from verification.
  HttpResponse good = fetch(with_ca, "https://127.0.0.1:" + port + "/");
  ASSERT_TRUE(good.ok) << good.error;
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(good.body, "secure");

  // The certificate names 127.0.0.1, not localhost.
  HttpResponse wrong_name = fetch(with_ca, "https://localhost:" + port + "/");
  EXPECT_FALSE(wrong_name.ok);
  EXPECT_EQ(wrong_name.error.rfind("The secure connection could not be verified", 0), 0u) << wrong_name.error;

  // Without the test CA the system store does not know the issuer.
  HttpClient plain;
  // Same server and address as the good request; only the trusted CA differs.
  HttpResponse unknown = fetch(plain, "https://127.0.0.1:" + port + "/");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error.rfind("The secure connection could not be verified", 0), 0u) << unknown.error;
}

}  // namespace
}  // namespace engine
