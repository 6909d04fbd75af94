// The client side of a hand-over: one request to the server that already runs.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "server/http_server.hpp"
#include "server/json.hpp"

namespace server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

HandOver request_hand_over(std::uint16_t port, const std::string& secret,
                           const std::optional<std::string>& folder_utf8) {
  HandOver result{false, std::unexpected(std::string())};
  net::io_context io;
  beast::tcp_stream stream(io);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  beast::error_code error;
  stream.expires_after(std::chrono::seconds(10));
  stream.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port), error);
  if (error) return result;

  http::request<http::string_body> request(http::verb::post, "/api/hand-over", 11);
  request.set(http::field::host, host);
  request.set(http::field::origin, "http://" + host);
  request.set(http::field::cookie, "spacemap=" + secret);
  request.set(http::field::content_type, "application/json");
  request.body() = "{\"path\":" + (folder_utf8 ? json_string(*folder_utf8) : "null") + "}";
  request.prepare_payload();
  http::write(stream, request, error);
  if (error) return result;

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024);
  http::read(stream, buffer, parser, error);
  if (error) return result;
  const auto& response = parser.get();
  auto body = parse_flat_object(response.body());
  // A server that answers but refuses is not ours (another program on the
  // port, a stale secret): the caller starts a server of its own.
  if (!body) return result;
  const auto url = body->find("url");
  const auto why = body->find("error");
  if (response.result() == http::status::ok && url != body->end() && url->second) {
    result.reached = true;
    result.url = *url->second;
  } else if (response.result() == http::status::bad_request && why != body->end() && why->second) {
    result.reached = true;
    result.url = std::unexpected(*why->second);
  }
  return result;
}

}  // namespace server
