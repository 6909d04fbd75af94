// The HTTP front: Boost.Beast over Asio on one thread. It moves bytes and asks
// the request rules and the service for every decision.
#include "server/http_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <csignal>
#include <fstream>
#include <list>
#include <map>
#include <memory>

#include "common/desktop.hpp"
#include "common/random.hpp"
#include "common/streams.hpp"
#include "fsaccess/native_path.hpp"
#include "server/content_coding.hpp"
#include "server/request_rules.hpp"
#include "server/server_file.hpp"
#include "server/service.hpp"
#include "server/socket_inheritance.hpp"
#include "server/static_files.hpp"

namespace server {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Bounds that keep a flood of slow or idle connections from crowding out the
// user's own page.
constexpr std::size_t connection_limit = 64;
constexpr auto idle_timeout = 15s;    // waiting for the first byte of a request
constexpr auto request_timeout = 5s;  // the rest of its header and its body
constexpr auto stream_write_timeout = 60s;
constexpr std::uint32_t header_limit = 8 * 1024;
constexpr std::uint64_t body_limit = 64 * 1024;
constexpr std::size_t stream_chunk = 128 * 1024;

constexpr auto last_page_grace = 20s;
constexpr auto first_page_wait = 120s;
constexpr auto event_interval = 250ms;
constexpr auto ping_interval = 15s;

constexpr std::string_view cookie_name = "spacemap";

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// The headers of every response: what the page may load and send, and that
// nothing is cached but the page's own files (which set their own).
template <typename Message>
void set_headers(Message& message, std::string_view content_type) {
  message.set(http::field::content_type,
              beast::string_view(content_type.data(), content_type.size()));
  message.set("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
  message.set("X-Content-Type-Options", "nosniff");
  message.set("Referrer-Policy", "no-referrer");
  message.set(http::field::cache_control, "no-store");
}

class Server;

// The source of a streamed records body: a scan's growing file, or a kept
// scan's whole file.
struct Feed {
  std::shared_ptr<Scan> scan;  // null for a kept scan
  std::uint64_t size = 0;      // a kept scan's size
  std::ifstream file;
  std::uint64_t sent = 0;
  std::vector<char> chunk;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  enum class State { idle, busy, streaming };

  Session(tcp::socket socket, std::shared_ptr<Server> server)
      : stream_(std::move(socket)), server_(std::move(server)) {}
  ~Session();

  void start() { wait_for_request(); }
  void evict();
  State state() const { return state_; }
  bool evicted() const { return evicted_; }

 private:
  void wait_for_request();
  void read_header();
  void on_header(beast::error_code error);
  void on_request();
  void handle_api(std::string_view path, const FlatObject& body);
  void serve_static(std::string_view path);

  http::response<http::string_body> response(http::status status, std::string body,
                                             std::string_view content_type);
  void send(http::response<http::string_body> reply, bool close);
  void send_json(const Reply& reply);
  void refuse(http::status status, std::string_view message);

  // content_encoding: the Content-Encoding of the bytes, when they are coded.
  void start_stream(std::string_view content_type, std::function<void()> next,
                    std::string_view content_encoding = {});
  void stream_feed(std::shared_ptr<Feed> feed, std::string_view content_type,
                   std::string_view content_encoding = {});
  void send_feed();
  void finish_stream();
  void stream_events();
  void watch_for_close();
  void send_events(bool first);

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Server> server_;
  State state_ = State::idle;
  bool evicted_ = false;
  bool keep_alive_ = false;
  std::string origin_host_;

  std::shared_ptr<Feed> feed_;
  bool events_ = false;
  std::unique_ptr<net::steady_timer> event_timer_;
  std::map<std::string, std::string> events_sent_;
  std::uint64_t history_seen_ = 0;
  std::chrono::steady_clock::time_point last_event_write_;
  std::string events_text_;
  char probe_[64] = {};
};

class Server : public std::enable_shared_from_this<Server> {
 public:
  Server(net::io_context& io, tcp::acceptor acceptor, ServiceSettings service, bool wait_for_page)
      : io_(io),
        acceptor_(std::move(acceptor)),
        signals_(io, SIGINT, SIGTERM),
        page_timer_(io),
        secret_(service.secret),
        service_(std::move(service)),
        wait_for_page_(wait_for_page) {}

  Service& service() { return service_; }
  const std::string& secret() const { return secret_; }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  net::io_context& io() { return io_; }

  void start() {
    accept();
    signals_.async_wait([self = shared_from_this()](beast::error_code error, int) {
      if (!error) self->shut_down();
    });
    if (wait_for_page_) arm_page_timer(first_page_wait);
  }

  void events_opened() {
    ++event_streams_;
    page_timer_.cancel();
  }

  void events_closed() {
    if (--event_streams_ == 0 && !stopping_) arm_page_timer(last_page_grace);
  }

  void shut_down() {
    if (stopping_) return;
    stopping_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    signals_.cancel(ignored);
    page_timer_.cancel();
    service_.stop_all();
    for (auto& weak : sessions_)
      if (auto session = weak.lock()) session->evict();
    io_.stop();
  }

 private:
  void arm_page_timer(std::chrono::steady_clock::duration wait) {
    page_timer_.expires_after(wait);
    page_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && self->event_streams_ == 0) self->shut_down();
    });
  }

  void accept() {
    acceptor_.async_accept(
        [self = shared_from_this()](beast::error_code error, tcp::socket socket) {
          if (self->stopping_) return;
          if (!error) {
            keep_from_children(static_cast<std::uint64_t>(socket.native_handle()));
            // Small writes (an event line, a status) go out at once.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            self->admit(std::move(socket));
          }
          self->accept();
        });
  }

  // Makes room for a new connection when the limit is reached: the oldest
  // idle one goes first, then the oldest one that is neither idle nor a
  // stream; when only streams are left, the new connection is refused.
  void admit(tcp::socket socket) {
    sessions_.remove_if([](const std::weak_ptr<Session>& weak) {
      auto session = weak.lock();
      return !session || session->evicted();
    });
    if (sessions_.size() >= connection_limit) {
      std::shared_ptr<Session> victim;
      for (const auto state : {Session::State::idle, Session::State::busy}) {
        for (auto& weak : sessions_) {
          auto session = weak.lock();
          if (session && session->state() == state) {
            victim = session;
            break;
          }
        }
        if (victim) break;
      }
      if (!victim) return;  // the socket closes as it goes out of scope
      victim->evict();
    }
    auto session = std::make_shared<Session>(std::move(socket), shared_from_this());
    sessions_.push_back(session);
    session->start();
  }

  net::io_context& io_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  net::steady_timer page_timer_;
  std::string secret_;
  Service service_;
  bool wait_for_page_;
  bool stopping_ = false;
  std::size_t event_streams_ = 0;
  std::list<std::weak_ptr<Session>> sessions_;
};

Session::~Session() {
  if (events_) server_->events_closed();
}

void Session::evict() {
  evicted_ = true;
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
  if (event_timer_) event_timer_->cancel();
}

void Session::wait_for_request() {
  state_ = State::idle;
  if (buffer_.size() > 0) {
    read_header();
    return;
  }
  stream_.expires_after(idle_timeout);
  stream_.async_read_some(buffer_.prepare(4096),
                          [self = shared_from_this()](beast::error_code error, std::size_t got) {
                            if (error) return;
                            self->buffer_.commit(got);
                            self->read_header();
                          });
}

void Session::read_header() {
  state_ = State::busy;
  parser_.emplace();
  parser_->header_limit(header_limit);
  parser_->body_limit(body_limit);
  // The whole request, header and body, must come within the request timeout
  // once its first byte has come: a header dripped a byte at a time is cut off.
  stream_.expires_after(request_timeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                            self->on_header(error);
                          });
}

void Session::on_header(beast::error_code error) {
  if (error == http::error::header_limit)
    return refuse(http::status::request_header_fields_too_large,
                  "The request's header is too large.");
  if (error == http::error::body_limit)
    return refuse(http::status::payload_too_large, "The request's body is too large.");
  if (error) return;
  const auto& request = parser_->get();
  if (!host_is_ours(view(request[http::field::host]), server_->port()))
    return refuse(http::status::forbidden, "This server answers only to its own address.");
  if (parser_->is_done()) return on_request();
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code read_error, std::size_t) {
                     if (read_error == http::error::body_limit)
                       return self->refuse(http::status::payload_too_large,
                                           "The request's body is too large.");
                     if (read_error) return;
                     self->on_request();
                   });
}

void Session::on_request() {
  const auto& request = parser_->get();
  keep_alive_ = request.keep_alive();
  const std::string_view host = view(request[http::field::host]);
  const Target target = split_target(view(request.target()));
  const auto offered = query_value(target.query, "secret");
  const auto cookie = cookie_value(view(request[http::field::cookie]), cookie_name);
  const bool by_query = offered && secrets_equal(*offered, server_->secret());
  const bool by_cookie = cookie && secrets_equal(*cookie, server_->secret());
  if ((offered && !by_query) || (!by_query && !by_cookie))
    return refuse(http::status::forbidden,
                  "Open the address that spacemap printed, with its secret.");

  if (by_query && request.method() == http::verb::get && target.path == "/") {
    // The secret is exchanged for a cookie, and the address loses it.
    std::string location = "/";
    if (const auto scan = query_value(target.query, "scan"); scan && is_plain_id(*scan))
      location += "#scan=" + std::string(*scan);
    auto reply = response(http::status::see_other, "", "text/plain; charset=utf-8");
    reply.set(http::field::location, location);
    reply.set(http::field::set_cookie, std::string(cookie_name) + "=" + server_->secret() +
                                           "; HttpOnly; SameSite=Strict; Path=/");
    return send(std::move(reply), false);
  }

  if (target.path.starts_with("/api/")) {
    if (request.method() != http::verb::post)
      return refuse(http::status::method_not_allowed, "The API takes POST requests only.");
    if (!origin_is_ours(view(request[http::field::origin]), host, server_->port()))
      return refuse(http::status::forbidden, "Requests from other pages are refused.");
    const std::string& text = request.body();
    auto body = text.empty() ? std::expected<FlatObject, std::string>(FlatObject{})
                             : parse_flat_object(text);
    if (!body) return refuse(http::status::bad_request, "The request's body: " + body.error());
    origin_host_ = std::string(host);
    return handle_api(target.path, *body);
  }

  if (request.method() != http::verb::get)
    return refuse(http::status::method_not_allowed, "Files are read with GET.");
  serve_static(target.path);
}

void Session::handle_api(std::string_view path, const FlatObject& body) {
  Service& service = server_->service();
  auto id_of = [&]() -> std::string {
    const auto found = body.find("id");
    return found != body.end() && found->second ? *found->second : std::string();
  };
  if (path == "/api/state") return send_json(service.state());
  if (path == "/api/scan") return send_json(service.start_scan(body));
  if (path == "/api/scan/status") return send_json(service.scan_status(body));
  if (path == "/api/scan/stop") {
    // The answer waits for the child's end without holding up other requests.
    auto scan = service.find_scan(id_of());
    if (!scan) return refuse(http::status::not_found, "There is no such scan.");
    return scan->stop_then([self = shared_from_this(), scan]() mutable {
      auto& io = self->server_->io();
      net::post(io, [self = std::move(self), scan = std::move(scan)] {
        self->send_json({200, status_json(scan->status(), false)});
      });
    });
  }
  if (path == "/api/show") return send_json(service.show(body));
  if (path == "/api/hand-over") return send_json(service.hand_over(body));
  if (path == "/api/events") return stream_events();
  if (path == "/api/scan/records") {
    auto scan = service.find_scan(id_of());
    if (!scan) return refuse(http::status::not_found, "There is no such scan.");
    auto feed = std::make_shared<Feed>();
    feed->file.open(scan->records_file(), std::ios::binary);
    feed->scan = std::move(scan);
    return stream_feed(std::move(feed), "text/plain; charset=utf-8");
  }
  if (path == "/api/history/records") {
    auto entry = service.history_entry(id_of());
    if (!entry || !entry->facts)
      return refuse(http::status::not_found, "There is no such kept scan.");
    auto feed = std::make_shared<Feed>();
    feed->file.open(entry->file, std::ios::binary);
    std::error_code error;
    feed->size = std::filesystem::file_size(entry->file, error);
    if (!feed->file || error)
      return refuse(http::status::not_found, "The kept scan cannot be read.");
    // A browser inflates a gzip-coded body itself, beside the page's thread,
    // which then reads plain records; any other client gets the file as it
    // is kept.
    if (accepts_gzip(view(parser_->get()[http::field::accept_encoding])))
      return stream_feed(std::move(feed), "text/plain; charset=utf-8", "gzip");
    return stream_feed(std::move(feed), "application/gzip");
  }
  refuse(http::status::not_found, "There is no such request.");
}

void Session::serve_static(std::string_view path) {
  const StaticFile* file = find_static_file(path);
  if (!file) return refuse(http::status::not_found, "There is no such file.");
  auto reply =
      response(http::status::ok,
               std::string(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()),
               file->content_type);
  // The page's own files may be kept by the browser; it asks again each time.
  reply.set(http::field::cache_control, "no-cache");
  send(std::move(reply), false);
}

http::response<http::string_body> Session::response(http::status status, std::string body,
                                                    std::string_view content_type) {
  http::response<http::string_body> reply(status, 11);
  set_headers(reply, content_type);
  reply.body() = std::move(body);
  return reply;
}

void Session::send(http::response<http::string_body> reply, bool close) {
  close = close || !keep_alive_;
  reply.keep_alive(!close);
  reply.prepare_payload();
  auto shared = std::make_shared<http::response<http::string_body>>(std::move(reply));
  stream_.expires_after(stream_write_timeout);
  http::async_write(
      stream_, *shared,
      [self = shared_from_this(), shared, close](beast::error_code error, std::size_t) {
        if (error) return;
        if (close) {
          beast::error_code ignored;
          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
          return;
        }
        self->wait_for_request();
      });
}

void Session::send_json(const Reply& reply) {
  send(response(static_cast<http::status>(reply.status), reply.body, "application/json"),
       reply.status >= 400);
}

void Session::refuse(http::status status, std::string_view message) {
  keep_alive_ = false;
  send_json(refusal(static_cast<unsigned>(status), message));
}

// Writes the header of a chunked response, then calls next.
void Session::start_stream(std::string_view content_type, std::function<void()> next,
                           std::string_view content_encoding) {
  state_ = State::streaming;
  auto reply = std::make_shared<http::response<http::empty_body>>(http::status::ok, 11);
  set_headers(*reply, content_type);
  if (!content_encoding.empty()) {
    reply->set(http::field::content_encoding,
               beast::string_view(content_encoding.data(), content_encoding.size()));
    reply->set(http::field::vary, "Accept-Encoding");
  }
  reply->keep_alive(keep_alive_);
  reply->chunked(true);
  auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*reply);
  stream_.expires_after(stream_write_timeout);
  http::async_write_header(stream_, *serializer,
                           [self = shared_from_this(), reply, serializer, next = std::move(next)](
                               beast::error_code error, std::size_t) {
                             if (!error) next();
                           });
}

void Session::stream_feed(std::shared_ptr<Feed> feed, std::string_view content_type,
                          std::string_view content_encoding) {
  feed->chunk.resize(stream_chunk);
  feed_ = std::move(feed);
  start_stream(
      content_type, [this] { send_feed(); }, content_encoding);
}

// Sends what the feed's file holds beyond what was sent; at the end of what
// is written so far it waits for the scan to write more, without polling.
void Session::send_feed() {
  Feed& feed = *feed_;
  const auto written = feed.scan ? feed.scan->written() : Scan::Written{feed.size, true};
  if (feed.sent < written.bytes) {
    const std::uint64_t want =
        std::min<std::uint64_t>(feed.chunk.size(), written.bytes - feed.sent);
    feed.file.clear();
    feed.file.seekg(static_cast<std::streamoff>(feed.sent));
    feed.file.read(feed.chunk.data(), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(feed.file.gcount());
    if (got == 0) return evict();  // the file went away under us
    feed.sent += got;
    stream_.expires_after(stream_write_timeout);
    net::async_write(stream_, http::make_chunk(net::buffer(feed.chunk.data(), got)),
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (!error) self->send_feed();
                     });
    return;
  }
  if (written.ended) return finish_stream();
  feed.scan->when_beyond(feed.sent, [self = shared_from_this()]() mutable {
    auto& io = self->server_->io();
    net::post(io, [self = std::move(self)] { self->send_feed(); });
  });
}

void Session::finish_stream() {
  stream_.expires_after(stream_write_timeout);
  net::async_write(stream_, http::make_chunk_last(),
                   [self = shared_from_this()](beast::error_code error, std::size_t) {
                     if (error) return;
                     self->feed_.reset();
                     if (!self->keep_alive_) {
                       beast::error_code ignored;
                       self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                       return;
                     }
                     self->wait_for_request();
                   });
}

void Session::stream_events() {
  events_ = true;
  server_->events_opened();
  event_timer_ = std::make_unique<net::steady_timer>(server_->io());
  history_seen_ = server_->service().history_changes();
  start_stream("text/plain; charset=utf-8", [this] {
    watch_for_close();
    send_events(true);
  });
}

// A page sends nothing more on its event stream: any byte, or the end, means
// the page has gone.
void Session::watch_for_close() {
  stream_.socket().async_read_some(
      net::buffer(probe_),
      [self = shared_from_this()](beast::error_code, std::size_t) { self->evict(); });
}

void Session::send_events(bool first) {
  if (evicted_) return;
  std::string lines;
  if (first) lines = "{\"type\":\"hello\"}\n";
  for (const auto& scan : server_->service().scans()) {
    std::string line = status_json(scan->status(), true);
    auto& sent = events_sent_[scan->id()];
    if (sent != line) {
      lines += line + "\n";
      sent = std::move(line);
    }
  }
  const auto history = server_->service().history_changes();
  if (history != history_seen_) {
    history_seen_ = history;
    lines += "{\"type\":\"history\"}\n";
  }
  const auto now = std::chrono::steady_clock::now();
  if (lines.empty() && now - last_event_write_ >= ping_interval) lines = "{\"type\":\"ping\"}\n";
  auto next = [self = shared_from_this()] {
    self->event_timer_->expires_after(event_interval);
    self->event_timer_->async_wait([self](beast::error_code error) {
      if (!error) self->send_events(false);
    });
  };
  if (lines.empty()) return next();
  last_event_write_ = now;
  events_text_ = std::move(lines);
  stream_.expires_after(stream_write_timeout);
  net::async_write(stream_, http::make_chunk(net::buffer(events_text_)),
                   [self = shared_from_this(), next](beast::error_code error, std::size_t) {
                     if (error) return self->evict();
                     next();
                   });
}

std::filesystem::path live_folder_for(const std::string& secret) {
  std::error_code error;
  auto base = std::filesystem::temp_directory_path(error);
  if (error) base = std::filesystem::current_path(error);
  return base /
         ("spacemap-" + std::to_string(common::own_process_id()) + "-" + secret.substr(0, 8));
}

void print(std::string_view text) {
  auto& out = common::standard_output();
  out.write(text);
  out.flush();
}

void print_error(std::string_view text) { common::standard_error().write(text); }

}  // namespace

namespace {

// Serves on the bound acceptor until the server shuts down; everything of
// the run (sessions, scans and their threads) is gone when it returns.
int serve(const RunSettings& settings, tcp::acceptor acceptor, net::io_context& io,
          ServiceSettings service, const std::filesystem::path& server_file,
          const std::string& server_file_text) {
  const Options& options = settings.options;
  auto server =
      std::make_shared<Server>(io, std::move(acceptor), std::move(service), options.open_browser);
  std::optional<std::string> first_scan;
  if (options.folder) {
    auto id = server->service().scan_folder(fsaccess::path_text(*options.folder));
    if (!id) {
      const auto why = parse_flat_object(id.error().body);
      const auto message = why ? why->find("error") : FlatObject::const_iterator{};
      print_error("Error: " + (why && message != why->end() ? message->second.value_or("") : "") +
                  "\n");
      server->shut_down();
      return 1;
    }
    first_scan = *id;
  }

  if (auto written = common::write_private_file(server_file.native(), server_file_text); !written)
    print_error("Warning: a second spacemap cannot find this one: " +
                common::os_error_text(written.error()) + "\n");

  const std::string url = server->service().entry_url(first_scan);
  print(url + "\nPress Ctrl+C to stop\n");
  if (options.open_browser)
    if (auto opened = common::open_in_browser(url); !opened)
      print_error("The browser could not be opened (" + common::os_error_text(opened.error()) +
                  "); open the address above.\n");

  server->start();
  io.run();
  server->shut_down();
  return 0;
}

}  // namespace

int run_server(const RunSettings& settings) {
  const Options& options = settings.options;
  beast::error_code error;
  std::error_code file_error;
  ServiceSettings service;
  std::filesystem::path server_file = settings.data_folder / "server.json";
  std::string server_file_text;
  std::filesystem::path live_folder;
  int status = 0;
  {
    net::io_context io;
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), options.port);
    acceptor.open(endpoint.protocol(), error);
    if (!error) keep_from_children(static_cast<std::uint64_t>(acceptor.native_handle()));
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) {
      print_error("Error: cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                  error.message() + "\n");
      return 1;
    }
    service.port = acceptor.local_endpoint().port();
    service.secret = secret_from_seeds(common::random_seed(), common::random_seed());
    service.version = settings.version;
    service.vorlith = settings.vorlith;
    service.live_folder = live_folder_for(service.secret);
    service.keep = options.keep;
    if (options.keep_history) service.history_folder = settings.data_folder / "scans";
    std::filesystem::create_directories(service.live_folder, file_error);
    std::filesystem::permissions(service.live_folder, std::filesystem::perms::owner_all,
                                 file_error);
    server_file_text = server_file_json({service.port, service.secret, common::own_process_id()});
    live_folder = service.live_folder;
    status =
        serve(settings, std::move(acceptor), io, std::move(service), server_file, server_file_text);
  }

  // The file is ours to remove only while it still names this server.
  std::ifstream current(server_file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(current)),
                         std::istreambuf_iterator<char>());
  current.close();
  if (text == server_file_text) std::filesystem::remove(server_file, file_error);
  std::filesystem::remove_all(live_folder, file_error);
  return status;
}

}  // namespace server
