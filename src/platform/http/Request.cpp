#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>

#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/http/Http.h"
#include "platform/http/Internal.h"
#include "platform/http/Transport.h"

namespace Engine::Http {

const char* resultName(Result result) {
    switch (result) {
        case Result::InProgress: return "InProgress";
        case Result::Success: return "Success";
        case Result::NetworkError: return "NetworkError";
        case Result::HttpError: return "HttpError";
    }
    return "InProgress";
}

// ---- escaping ----

namespace {
constexpr char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool safeHeaderText(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}
}  // namespace

std::string formEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) && c < 128) {
            out += ch;
        } else if (c == '*' || c == '-' || c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::string pathEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if ((std::isalnum(c) && c < 128) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::string unescape(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    return out;
}

std::string fileUrl(std::string_view absolutePath) { return "file://" + pathEscape(absolutePath); }

Form& Form::add(std::string name, std::string value) {
    fields_.push_back(Field{std::move(name), std::move(value)});
    return *this;
}

std::string Form::encode() const {
    std::string out;
    for (const Field& f : fields_) {
        if (!out.empty()) out += '&';
        out += formEscape(f.name);
        out += '=';
        out += formEscape(f.value);
    }
    return out;
}

// ---- transfer state ----

std::string standardStatusLine(long code) {
    const char* reason = "";
    switch (code) {
        case 100: reason = "Continue"; break;
        case 200: reason = "OK"; break;
        case 201: reason = "Created"; break;
        case 202: reason = "Accepted"; break;
        case 204: reason = "No Content"; break;
        case 206: reason = "Partial Content"; break;
        case 301: reason = "Moved Permanently"; break;
        case 302: reason = "Found"; break;
        case 303: reason = "See Other"; break;
        case 304: reason = "Not Modified"; break;
        case 307: reason = "Temporary Redirect"; break;
        case 308: reason = "Permanent Redirect"; break;
        case 400: reason = "Bad Request"; break;
        case 401: reason = "Unauthorized"; break;
        case 403: reason = "Forbidden"; break;
        case 404: reason = "Not Found"; break;
        case 405: reason = "Method Not Allowed"; break;
        case 408: reason = "Request Timeout"; break;
        case 409: reason = "Conflict"; break;
        case 410: reason = "Gone"; break;
        case 413: reason = "Payload Too Large"; break;
        case 415: reason = "Unsupported Media Type"; break;
        case 422: reason = "Unprocessable Entity"; break;
        case 426: reason = "Upgrade Required"; break;
        case 429: reason = "Too Many Requests"; break;
        case 500: reason = "Internal Server Error"; break;
        case 501: reason = "Not Implemented"; break;
        case 502: reason = "Bad Gateway"; break;
        case 503: reason = "Service Unavailable"; break;
        case 504: reason = "Gateway Timeout"; break;
        default: break;
    }
    std::string line = "HTTP/1.1 " + std::to_string(code);
    if (*reason) {
        line += ' ';
        line += reason;
    }
    return line;
}

void Transfer::finishResponse(long code) {
    status = code;
    done = true;
    progress = 1.0f;
    transport = nullptr;
    handle = nullptr;
    if (code >= 400) {
        result = Result::HttpError;
        error = statusLine.empty() ? standardStatusLine(code) : statusLine;
    } else {
        result = Result::Success;
        error.clear();
    }
}

void Transfer::finishNetworkError(std::string message) {
    done = true;
    result = Result::NetworkError;
    error = message.empty() ? std::string("Network error") : std::move(message);
    transport = nullptr;
    handle = nullptr;
    updateProgress();
}

void Transfer::updateProgress() {
    if (expectedBytes > 0) {
        progress = std::min(1.0f, static_cast<float>(arrivedBytes()) / static_cast<float>(expectedBytes));
    }
}

// ---- settings and the transport registry ----

namespace {
struct Registry {
    std::vector<Transport*> transports;
    Transport* installed = nullptr;
    std::string caBundle;
    std::chrono::microseconds budget{2000};
    long maxRedirects = 10;
    bool hooked = false;
    std::vector<Transfer*> timed;  // running transfers with a time-out
};
Registry& registry() {
    static Registry r;
    return r;
}

void ensureHook() {
    Registry& r = registry();
    if (r.hooked) return;
    r.hooked = true;
    Engine::FrameHooks::add(Engine::Phase::Input, [] { pollOnce(); });
}
}  // namespace

void setCaBundle(std::string path) { registry().caBundle = std::move(path); }
const std::string& caBundle() { return registry().caBundle; }
void setPollBudget(std::chrono::microseconds budget) { registry().budget = budget; }
std::chrono::microseconds pollBudget() { return registry().budget; }
void setMaxRedirects(long count) { registry().maxRedirects = count; }
long maxRedirects() { return registry().maxRedirects; }

void installTransport(Transport* transport) { registry().installed = transport; }
Transport* installedTransport() { return registry().installed; }

void registerTransport(Transport* transport) {
    auto& list = registry().transports;
    if (std::find(list.begin(), list.end(), transport) == list.end()) list.push_back(transport);
}

void unregisterTransport(Transport* transport) {
    Registry& r = registry();
    std::erase(r.transports, transport);
    if (r.installed == transport) r.installed = nullptr;
}

namespace {
void forgetTimed(Transfer* t) {
    if (t && t->timeout > 0) std::erase(registry().timed, t);
}

std::string seconds(double s) {
    std::string text = std::to_string(s);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Ends the transfers whose time is up; finished ones leave the list.
void expireTimed() {
    auto& timed = registry().timed;
    if (timed.empty()) return;
    const double now = Engine::Time::realtimeSinceStartup();
    std::erase_if(timed, [now](Transfer* t) {
        if (t->done) return true;
        if (now < t->deadline) return false;
        if (t->transport) t->transport->cancel(*t);
        t->finishNetworkError("No answer within " + seconds(t->timeout) + " s");
        t->timedOut = true;
        return true;
    });
}
}  // namespace

void pollOnce() {
    expireTimed();
    auto deadline = std::chrono::steady_clock::now() + registry().budget;
    // The list may change while polling (a test transport destroyed from a frame hook): walk a
    // snapshot kept between frames, so a steady poll allocates nothing.
    static std::vector<Transport*> snapshot;
    snapshot.assign(registry().transports.begin(), registry().transports.end());
    for (Transport* t : snapshot) {
        auto& live = registry().transports;
        if (std::find(live.begin(), live.end(), t) != live.end()) t->poll(deadline);
    }
}

std::size_t activeTransfers() {
    std::size_t n = 0;
    for (Transport* t : registry().transports) n += t->active();
    return n;
}

bool waitForNetwork(std::chrono::microseconds timeout) { return Internal::waitForCurl(timeout); }

bool pollUntilDone(const Request& request, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!request.isDone()) {
        if (!request.isSent() || std::chrono::steady_clock::now() >= end) return false;
        pollOnce();
        if (request.isDone()) break;
        if (!Internal::waitForCurl(std::chrono::milliseconds(5))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// ---- Request ----

Request::Request(std::string method, std::string url) : t_(std::make_unique<Transfer>()) {
    t_->method = std::move(method);
    t_->url = std::move(url);
}

Request::Request() = default;
// A finished transfer may still be on the time-out list until the next poll: it leaves with its request.
Request::~Request() {
    abort();
    forgetTimed(t_.get());
}

Request::Request(Request&& other) noexcept = default;

Request& Request::operator=(Request&& other) noexcept {
    if (this != &other) {
        abort();
        forgetTimed(t_.get());
        t_ = std::move(other.t_);
    }
    return *this;
}

Request Request::get(std::string url) { return Request("GET", std::move(url)); }
Request Request::head(std::string url) { return Request("HEAD", std::move(url)); }
Request Request::options(std::string url) { return Request("OPTIONS", std::move(url)); }
Request Request::del(std::string url) { return Request("DELETE", std::move(url)); }

Request Request::post(std::string url, const Form& form) {
    Request r("POST", std::move(url));
    r.setBody(form.encode());
    r.setHeader("Content-Type", "application/x-www-form-urlencoded");
    return r;
}

namespace {
Request withBody(const char* method, std::string url, std::string body, std::string_view contentType) {
    Request r(method, std::move(url));
    r.setBody(std::move(body));
    if (!contentType.empty()) r.setHeader("Content-Type", contentType);
    return r;
}
}  // namespace

Request Request::post(std::string url, std::string body, std::string_view contentType) {
    return withBody("POST", std::move(url), std::move(body), contentType);
}
Request Request::put(std::string url, std::string body, std::string_view contentType) {
    return withBody("PUT", std::move(url), std::move(body), contentType);
}
Request Request::patch(std::string url, std::string body, std::string_view contentType) {
    return withBody("PATCH", std::move(url), std::move(body), contentType);
}

void Request::setHeader(std::string_view name, std::string_view value) {
    if (!t_) return;
    if (t_->sent) {
        Engine::Log::error("HTTP header set after the request was sent: " + std::string(name));
        return;
    }
    if (name.empty() || !safeHeaderText(name) || name.find(':') != std::string_view::npos ||
        name.find_first_of(" \t") != std::string_view::npos || !safeHeaderText(value)) {
        Engine::Log::error("HTTP header refused (invalid characters in name or value): " +
                           std::string(safeHeaderText(name) ? name : "?"));
        return;
    }
    for (Header& h : t_->headers) {
        if (h.name == name) {
            h.value = std::string(value);
            return;
        }
    }
    t_->headers.push_back(Header{std::string(name), std::string(value)});
}

const std::string* Request::header(std::string_view name) const {
    if (!t_) return nullptr;
    for (const Header& h : t_->headers) {
        if (h.name == name) return &h.value;
    }
    return nullptr;
}

namespace {
const std::string& emptyString() {
    static const std::string s;
    return s;
}
const std::vector<Header>& emptyHeaders() {
    static const std::vector<Header> h;
    return h;
}
}  // namespace

const std::vector<Header>& Request::headers() const { return t_ ? t_->headers : emptyHeaders(); }

void Request::setBody(std::string body) {
    if (!t_) return;
    if (t_->sent) {
        Engine::Log::error("HTTP body set after the request was sent");
        return;
    }
    t_->body = std::move(body);
}

const std::string& Request::body() const { return t_ ? t_->body : emptyString(); }
const std::string& Request::method() const { return t_ ? t_->method : emptyString(); }
const std::string& Request::url() const { return t_ ? t_->url : emptyString(); }

void Request::setTimeout(double seconds) {
    if (!t_) return;
    if (t_->sent) {
        Engine::Log::error("HTTP time-out set after the request was sent");
        return;
    }
    t_->timeout = seconds > 0 ? seconds : 0;
}

double Request::timeout() const { return t_ ? t_->timeout : 0; }
bool Request::timedOut() const { return t_ && t_->timedOut; }

Request& Request::send() {
    if (!t_ || t_->sent) return *this;
    ensureHook();
    t_->sent = true;
    if (t_->timeout > 0) {
        t_->deadline = Engine::Time::realtimeSinceStartup() + t_->timeout;
        registry().timed.push_back(t_.get());
    }
    if (Internal::isFileUrl(t_->url)) {
        Internal::fileTransport().start(*t_);
        return *this;
    }
    if (t_->method.empty() || !safeHeaderText(t_->method) ||
        t_->method.find_first_of(" \t") != std::string::npos) {
        t_->finishNetworkError("Invalid HTTP method");
        return *this;
    }
    Transport* transport = registry().installed;
    if (!transport) transport = &Internal::curlTransport();
    transport->start(*t_);
    return *this;
}

void Request::abort() {
    if (!t_ || !t_->sent || t_->done) return;
    if (t_->transport) t_->transport->cancel(*t_);
    t_->finishNetworkError("Request aborted");
}

bool Request::isSent() const { return t_ && t_->sent; }
bool Request::isDone() const { return t_ && t_->done; }
float Request::downloadProgress() const { return t_ ? t_->progress : 0.0f; }
std::uint64_t Request::downloadedBytes() const { return t_ ? t_->arrivedBytes() : 0; }
Result Request::result() const { return t_ ? t_->result : Result::InProgress; }
long Request::responseCode() const { return t_ ? t_->status : 0; }
const std::string& Request::error() const { return t_ ? t_->error : emptyString(); }

const std::string& Request::text() const { return t_ && t_->done ? t_->responseBody : emptyString(); }

std::span<const std::uint8_t> Request::bytes() const {
    const std::string& s = text();
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Request::takeBody() {
    if (!t_ || !t_->done) return {};
    return std::exchange(t_->responseBody, std::string());
}

std::optional<std::string> Request::responseHeader(std::string_view name) const {
    if (!t_ || !t_->done) return std::nullopt;
    for (const Header& h : t_->responseHeaders) {
        if (equalsIgnoreCase(h.name, name)) return h.value;
    }
    return std::nullopt;
}

const std::vector<Header>& Request::responseHeaders() const {
    return t_ && t_->done ? t_->responseHeaders : emptyHeaders();
}

}  // namespace Engine::Http
