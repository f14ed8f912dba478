#pragma once
// HTTP requests for every module: one Request type for GET, form POST, raw-body POST/PUT/PATCH,
// DELETE, HEAD, OPTIONS or any method name, and for file:// URLs (local files read in chunks).
//
// A request is built, given headers, then sent. http(s) transfers run on a network thread of this
// layer; the request itself changes only on the main thread, at the start of a frame (the engine's
// Input phase polls all transfers), where progress, completion and the body become visible. No
// frame ever waits on the network. `isDone()` makes a request awaitable by a routine. Destroying a
// request aborts its transfer.
//
//     auto req = Engine::Http::Request::get(url);
//     req.setHeader("Accept", "application/json");
//     co_await req.send();
//     if (req.result() == Engine::Http::Result::Success) use(req.text());
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Http {

struct Header {
    std::string name;
    std::string value;
};

// The outcome of a finished request.
enum class Result {
    InProgress,    // not sent yet, or still running
    Success,       // a response with a status below 400 (or a local file read)
    NetworkError,  // no complete response: refused, reset, truncated, TLS failure, aborted, missing file
    HttpError,     // a complete response with a status of 400 or more
};
const char* resultName(Result result);

// An application/x-www-form-urlencoded body: fields in the order added, names may repeat.
class Form {
public:
    struct Field {
        std::string name;
        std::string value;
    };
    Form& add(std::string name, std::string value);
    const std::vector<Field>& fields() const { return fields_; }
    std::string encode() const;

private:
    std::vector<Field> fields_;
};

// Form-URL escaping of one name or value: letters, digits and "*-._" stay, a blank becomes "+",
// every other byte (UTF-8 included) becomes %XX with upper-case hex digits.
std::string formEscape(std::string_view text);
// Percent-escaping for a URL path: keeps unreserved characters and "/".
std::string pathEscape(std::string_view text);
// Inverse of the escapes above ("+" stays "+" unless plusIsSpace).
std::string unescape(std::string_view text, bool plusIsSpace = false);
// "file://" URL of an absolute local path.
std::string fileUrl(std::string_view absolutePath);

struct Transfer;

class Request {
public:
    Request();  // an empty request: not sent, never done
    Request(std::string method, std::string url);
    ~Request();
    Request(Request&& other) noexcept;
    Request& operator=(Request&& other) noexcept;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    static Request get(std::string url);
    static Request head(std::string url);
    static Request options(std::string url);
    static Request del(std::string url);
    // Form POST; Content-Type application/x-www-form-urlencoded unless a header says otherwise.
    static Request post(std::string url, const Form& form);
    // Raw body; contentType becomes the Content-Type header when not empty.
    static Request post(std::string url, std::string body, std::string_view contentType);
    static Request put(std::string url, std::string body, std::string_view contentType);
    static Request patch(std::string url, std::string body, std::string_view contentType);

    // Before send: sets a request header by its exact name; a later set of the same name replaces
    // the value in place. Names or values holding CR, LF or NUL (or a name with ':') are refused
    // with an error log.
    void setHeader(std::string_view name, std::string_view value);
    // The value of a request header set under exactly this name.
    const std::string* header(std::string_view name) const;
    const std::vector<Header>& headers() const;
    // Before send: the raw request body (any method).
    void setBody(std::string body);
    const std::string& body() const;
    const std::string& method() const;
    const std::string& url() const;

    // Before send: a transfer not finished `seconds` after it was sent ends as a network error
    // ("No answer within N s") with timedOut() true. Measured on the frame clock: virtual time
    // headless and in tests, checked once per frame. 0 (the default): no time-out.
    void setTimeout(double seconds);
    double timeout() const;
    bool timedOut() const;

    // Starts the transfer (once; later calls do nothing). Returns *this so `co_await req.send()`.
    Request& send();
    // Ends a running transfer now: result NetworkError, error "Request aborted".
    void abort();

    bool isValid() const { return t_ != nullptr; }
    bool isSent() const;
    bool isDone() const;
    // 0..1 of the body received, when the size is known; 1 once done.
    float downloadProgress() const;
    std::uint64_t downloadedBytes() const;
    Result result() const;
    bool isNetworkError() const { return result() == Result::NetworkError; }
    bool isHttpError() const { return result() == Result::HttpError; }
    // The status of the last response (0 when none arrived).
    long responseCode() const;
    // Empty on success; the status line ("HTTP/1.1 404 Not Found") on an HTTP error; the transport's
    // message on a network error.
    const std::string& error() const;
    const std::string& text() const;
    std::span<const std::uint8_t> bytes() const;
    // Moves the body out (large downloads); text() is empty afterwards.
    std::string takeBody();
    // The headers of the final response; look-up ignores case.
    std::optional<std::string> responseHeader(std::string_view name) const;
    const std::vector<Header>& responseHeaders() const;

private:
    std::unique_ptr<Transfer> t_;
};

// Settings (the settings module calls these).
// An extra CA bundle file for TLS peer verification, trusted besides the system's; empty: none.
void setCaBundle(std::string path);
const std::string& caBundle();
// How long one frame's poll may keep reading local files (file:// URLs; default 2 ms). http(s)
// transfers do not need it: their poll only collects what the network thread has done.
void setPollBudget(std::chrono::microseconds budget);
std::chrono::microseconds pollBudget();
// At most this many redirects are followed (default 10); more is a network error.
void setMaxRedirects(long count);

// One poll of every transport, as the Input frame hook does.
void pollOnce();
// Transfers still running in all transports.
std::size_t activeTransfers();

// Headless drivers and tools: sleeps until the network thread has finished a transfer that the
// next poll will collect, or `timeout` passes (returns at once when one is waiting already); false
// when no http(s) transfer is running. A frame loop without a display uses it between frames in
// place of spinning.
bool waitForNetwork(std::chrono::microseconds timeout);

// Tests and tools only: polls (waiting on the network between polls) until done or the timeout
// passes; true when done.
bool pollUntilDone(const Request& request, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace Engine::Http
