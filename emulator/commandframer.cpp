/*
 * Cuts a stream of timed bytes into commands. Each byte and its arrival time go into two parallel
 * containers, so every erase must take the same count from both. take works from the front: it
 * emits a command, drops one byte, or stops and leaves a partial command for a later call. With
 * the line dialect on it hands over to takeLines, which splits at LF and checks each line against
 * the same keyword table.
 */
#include "commandframer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// A numeric argument is at most this wide: "12.00" or "1.500".
constexpr std::size_t argumentWidth = 5;

struct Keyword
{
    const char *text;
    bool takesArgument;
};

// No text here is the beginning of another, so at most one matches and the order is free. A new
// entry must keep that.
const Keyword keywords[] = {
    {"VSET1:", true}, {"VSET1?", false},  {"ISET1:", true}, {"ISET1?", false}, {"VOUT1?", false}, {"IOUT1?", false},
    {"*IDN?", false}, {"STATUS?", false}, {"OUT1", false},  {"OUT0", false},   {"BEEP1", false},  {"BEEP0", false},
    {"OCP1", false},  {"OCP0", false},    {"OVP1", false},  {"OVP0", false},   {"SAV1", false},   {"SAV2", false},
    {"SAV3", false},  {"SAV4", false},    {"SAV5", false},  {"RCL1", false},   {"RCL2", false},   {"RCL3", false},
    {"RCL4", false},  {"RCL5", false},
};

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

void CommandFramer::add(char byte, Clock::time_point at)
{
    bytes.push_back(byte);
    times.push_back(at);
}

void CommandFramer::clear()
{
    bytes.clear();
    times.clear();
}

// Whether a line holds exactly one command: a known text, and for a set its
// argument of digits and at most one point, no wider than a set allows.
bool oneCommand(const std::string &line)
{
    for (const Keyword &keyword : keywords) {
        if (!startsWith(line, keyword.text))
            continue;
        const std::string rest = line.substr(std::strlen(keyword.text));
        if (!keyword.takesArgument)
            return rest.empty();
        const bool digits = !rest.empty() && rest.size() <= argumentWidth
            && rest.find_first_not_of("0123456789.") == std::string::npos
            && std::count(rest.begin(), rest.end(), '.') <= 1;
        return digits;
    }
    return false;
}

std::vector<CommandFramer::Command> CommandFramer::takeLines(Clock::time_point now)
{
    std::vector<Command> found;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string::npos) {
            // Counted from the oldest byte, so more bytes without LF do not put the timeout off.
            if (now - times.front() >= partialTimeout) {
                found.push_back({bytes, times.front(), times.back(), false});
                clear();
            }
            break;
        }
        std::string line = bytes.substr(0, end);
        // Some hosts end a request with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The last time is that of the LF, though the text leaves it out: "OUT1" with CR LF takes
        // times[5].
        found.push_back({line, times.front(), times[end], oneCommand(line)});
        bytes.erase(0, end + 1);
        times.erase(times.begin(), times.begin() + static_cast<long>(end + 1));
    }
    return found;
}

std::vector<CommandFramer::Command> CommandFramer::take(bool quiet, Clock::time_point now)
{
    if (lineDialect)
        return takeLines(now);
    std::vector<Command> found;
    while (!bytes.empty()) {
        const Keyword *match = nullptr;
        bool couldGrow = false;
        for (const Keyword &keyword : keywords) {
            if (startsWith(bytes, keyword.text))
                match = &keyword;
            else if (startsWith(keyword.text, bytes))
                couldGrow = true;
        }

        if (!match) {
            // "VSE" may still become a set, so it waits. Once quiet it cannot, and its bytes are
            // dropped one by one.
            if (couldGrow && !quiet)
                break;
            bytes.erase(0, 1);
            times.erase(times.begin());
            continue;
        }

        std::size_t length = std::strlen(match->text);
        if (match->takesArgument) {
            bool point = false;
            std::size_t digits = 0;
            bool ended = false;
            bool mayGoOn = false;
            while (!ended) {
                // The width ends the argument without waiting for another byte: "VSET1:12.005"
                // yields "VSET1:12.00", and the left-over 5 is dropped in the next round.
                if (digits == argumentWidth) {
                    ended = true;
                } else if (length + digits < bytes.size()) {
                    const char c = bytes[length + digits];
                    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && !point)) {
                        point = point || c == '.';
                        ++digits;
                    } else {
                        // A second point lands here as well, so "VSET1:1.2.3" ends as "VSET1:1.2".
                        ended = true;
                    }
                } else if (quiet) {
                    ended = true;
                } else {
                    mayGoOn = true; // the argument may go on
                    break;
                }
            }
            // The inner break left only the digit loop. Nothing has been erased yet, so the next
            // call reads the command again from its start.
            if (mayGoOn)
                break;
            length += digits;
        }

        found.push_back({bytes.substr(0, length), times.front(), times[length - 1], false});
        bytes.erase(0, length);
        times.erase(times.begin(), times.begin() + static_cast<long>(length));
    }
    return found;
}
