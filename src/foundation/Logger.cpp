#include "foundation/Logger.h"

#include <algorithm>
#include <ctime>

#include "platform/engine/Log.h"

namespace Ardentix::Util {

namespace {
void number(std::string& out, long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}
}  // namespace

std::string Logger::formatTime(std::string_view format, std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(when);
    auto micros = duration_cast<microseconds>(when.time_since_epoch()).count() % 1000000;
    if (micros < 0) micros += 1000000;
    std::tm tm{};
    localtime_r(&seconds, &tm);

    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'') {
            const std::size_t end = format.find('\'', i + 1);
            out.append(format.substr(i + 1, (end == std::string_view::npos ? format.size() : end) - i - 1));
            i = end == std::string_view::npos ? format.size() : end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < format.size()) {
            out += format[i + 1];
            i += 2;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        const int n = static_cast<int>(run);
        switch (c) {
            case 'y':
                if (n <= 2) number(out, (tm.tm_year + 1900) % 100, n);
                else number(out, tm.tm_year + 1900, n);
                break;
            case 'M': number(out, tm.tm_mon + 1, n >= 2 ? 2 : 1); break;
            case 'd': number(out, tm.tm_mday, n >= 2 ? 2 : 1); break;
            case 'H': number(out, tm.tm_hour, n >= 2 ? 2 : 1); break;
            case 'h': number(out, tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, n >= 2 ? 2 : 1); break;
            case 'm': number(out, tm.tm_min, n >= 2 ? 2 : 1); break;
            case 's': number(out, tm.tm_sec, n >= 2 ? 2 : 1); break;
            case 'f': {
                std::string digits;
                number(digits, static_cast<long>(micros), 6);
                digits.resize(static_cast<std::size_t>(n), '0');
                out += digits;
                break;
            }
            case 't': out += n >= 2 ? (tm.tm_hour < 12 ? "AM" : "PM") : (tm.tm_hour < 12 ? "A" : "P"); break;
            default: out.append(run, c); break;
        }
        i += run;
    }
    return out;
}

void Logger::log(Level level, std::string_view message, const Engine::SceneObject* obj) {
    if (static_cast<std::int32_t>(level) < 0 || level > logLevel) return;
    std::string line = formatTime(dateTimeFormat, std::chrono::system_clock::now());
    line += " - ";
    line += indentation_;
    line += message;
    switch (level) {
        case Level::Error: Engine::Log::error(line, obj); break;
        case Level::Warning: Engine::Log::warning(line, obj); break;
        case Level::Debug: Engine::Log::detail(line, obj); break;  // the console shows it with --verbose
        default: Engine::Log::info(line, obj); break;
    }
}

void Logger::indent() {
    indentation_ += indentationCharacters;
    ++indentationLevel_;
}

void Logger::unIndent() {
    if (indentationLevel_ >= 1) {
        indentation_.resize(indentation_.size() - std::min(indentation_.size(), indentationCharacters.size()));
        --indentationLevel_;
    } else {
        log(Level::Debug, "Cannot unindent logger further, already at indentation level 0.");
    }
}

void Logger::resetIndentation() {
    indentation_.clear();
    indentationLevel_ = 0;
}

void Logger::setIndentationLevel(int level) {
    resetIndentation();
    for (int i = 0; i < level; ++i) indent();
}

}  // namespace Ardentix::Util
