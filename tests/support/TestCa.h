#pragma once
// A throw-away certificate authority made with the openssl tool: ca.pem, and
// server.pem / server.key for the IP address 127.0.0.1, signed by it. Used by
// the TLS tests and the relay load generator.
#include <cstdlib>
#include <fstream>
#include <string>

namespace tavrik_test {

inline bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool openssl_available() { return run_quietly("command -v openssl"); }

struct TestCa {
  std::string ca_file, certificate_file, key_file;

  // Writes the files into dir (a folder the caller made, without quotes in
  // its path). False when the tool failed.
  bool make(const std::string& dir) {
    if (dir.find('\'') != std::string::npos) return false;
    std::ofstream(dir + "/ext.cnf") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string q = "'" + dir;
    const bool ok =
        run_quietly("openssl req -x509" + ec + " -keyout " + q + "/ca.key' -out " + q +
                    "/ca.pem' -days 2 -subj '/CN=Tavrik Local Test CA'") &&
        run_quietly("openssl req" + ec + " -keyout " + q + "/server.key' -out " + q +
                    "/server.csr' -subj '/CN=127.0.0.1'") &&
        run_quietly("openssl x509 -req -in " + q + "/server.csr' -CA " + q + "/ca.pem' -CAkey " + q +
                    "/ca.key' -CAcreateserial -out " + q + "/server.pem' -days 2 -extfile " + q + "/ext.cnf'");
    if (!ok) return false;
    ca_file = dir + "/ca.pem";
    certificate_file = dir + "/server.pem";
    key_file = dir + "/server.key";
    return true;
  }
};

}  // namespace tavrik_test
