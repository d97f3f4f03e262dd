#pragma once
// The listening side that the desktop's WebSocket servers share (the engine's
// WebSocketServer and the services' browser room front): a TCP acceptor
// opened on an address, and the loop that hands each new connection over.
// Boost.Asio is in this header: include it only where Asio is compiled anyway.
#include <boost/asio/ip/tcp.hpp>

#include <optional>
#include <string>
#include <utility>

namespace engine::tcp_acceptor {

// The endpoint of a literal IP address and a port in 0..65535 (0: any free
// port); nullopt when either is not valid.
inline std::optional<boost::asio::ip::tcp::endpoint> endpoint_of(const std::string& address, int port) {
  boost::system::error_code ec;
  const auto ip = boost::asio::ip::make_address(address, ec);
  if (ec || port < 0 || port > 65535) return std::nullopt;
  return boost::asio::ip::tcp::endpoint(ip, static_cast<unsigned short>(port));
}

// Opens acceptor listening on endpoint (the address reusable at once); on a
// failure the acceptor is left empty and the error says why.
inline boost::system::error_code listen(std::optional<boost::asio::ip::tcp::acceptor>& acceptor,
                                        boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint) {
  namespace net = boost::asio;
  boost::system::error_code ec;
  acceptor.emplace(io);
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) acceptor.reset();
  return ec;
}

// Accepts connections until the acceptor is closed or emptied, each socket
// (with Nagle's delay off) handed to on_socket on the io_context's thread.
template <class OnSocket>
void accept_each(std::optional<boost::asio::ip::tcp::acceptor>& acceptor, boost::asio::io_context& io,
                 OnSocket on_socket) {
  if (!acceptor || !acceptor->is_open()) return;
  acceptor->async_accept(
      io, [&acceptor, &io, on_socket](boost::system::error_code ec, boost::asio::ip::tcp::socket socket) mutable {
        if (!acceptor || !acceptor->is_open()) return;
        if (!ec) {
          socket.set_option(boost::asio::ip::tcp::no_delay(true), ec);
          on_socket(std::move(socket));
        }
        accept_each(acceptor, io, std::move(on_socket));
      });
}

}  // namespace engine::tcp_acceptor
