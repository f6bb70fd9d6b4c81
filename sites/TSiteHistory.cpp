/*
 * Keeps a site's run history in history.txt in its config folder, one tab-separated line of nine
 * fields per run. Runs parses the whole file and skips lines it cannot read. Last and LastDone
 * pick from that list. Append reads the file again, adds the run, keeps the newest cKept entries
 * and replaces the file atomically. Text fields are escaped on write and unescaped on read, so no
 * field can split a line.
 */
#include "sites/TSiteHistory.h"

#include <charconv>
#include <sstream>

#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TAtomicFile.h"
#include "common/Texts.h"
#include "settings/TFileContent.h"

namespace {

constexpr const char* cFile = "history.txt";
constexpr char cSeparator = '\t';

const char* ResultWord(TSiteResult result) {
    switch (result) {
        case TSiteResult::Done:
            return "done";
        case TSiteResult::Incomplete:
            return "incomplete";
        case TSiteResult::Failed:
            return "failed";
    }
    return "failed";
}

// Matches only the exact lower-case words that ResultWord writes.
bool ResultFromWord(const std::string& word, TSiteResult& result) {
    for (const TSiteResult r : {TSiteResult::Done, TSiteResult::Incomplete, TSiteResult::Failed}) {
        if (word == ResultWord(r)) {
            result = r;
            return true;
        }
    }
    return false;
}

// Tabs, new lines and backslashes in a field are escaped, so every run stays one line.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // A backslash followed by t, n or r gives a tab, a new line or a carriage return; any
        // other following character, including a second backslash, is kept without the backslash.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

bool Number(const std::string& text, int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be a non-negative decimal number, so "", "12x" and "-1" all fail.
    return ec == std::errc() && ptr == end && value >= 0;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    // There is always one more field than there are tabs, so "a", tab, "b", tab gives three
    // fields, the last one empty.
    for (size_t tab = line.find(cSeparator); tab != std::string::npos;
         tab = line.find(cSeparator, start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

bool Parse(const std::string& line, TSiteRun& run) {
    const std::vector<std::string> f = Fields(line);
    // Requires exactly nine fields, with the first six being numbers or the result word; Runs
    // drops any line that fails this check.
    if (f.size() != 9 || !Number(f[0], run.Time) || !ResultFromWord(f[1], run.Result) ||
        !Number(f[2], run.Files) || !Number(f[3], run.Bytes) || !Number(f[4], run.ArchiveBytes) ||
        !Number(f[5], run.DurationMs)) {
        return false;
    }
    run.ArchivePath = Unescaped(f[6]);
    run.RecordPath = Unescaped(f[7]);
    run.Reason = Unescaped(f[8]);
    return true;
}

std::string Line(const TSiteRun& run) {
    // Field order is time, result, files, bytes, archive bytes, duration, archive path, record
    // path and reason, the same order Parse reads.
    std::string line = std::to_string(run.Time) + cSeparator + ResultWord(run.Result);
    for (const int64_t n : {run.Files, run.Bytes, run.ArchiveBytes, run.DurationMs}) {
        line += cSeparator + std::to_string(n);
    }
    for (const std::string* text : {&run.ArchivePath, &run.RecordPath, &run.Reason}) {
        line += cSeparator + Escaped(*text);
    }
    return line + '\n';
}

}  // namespace

TSiteHistory::TSiteHistory(const std::string& configDir)
    : FPath(IncludeTrailingDelimiter(configDir) + cFile) {}

std::vector<TSiteRun> TSiteHistory::Runs() const {
    std::vector<TSiteRun> runs;
    std::string text;
    // The text stays empty when nothing is read, which yields no runs.
    TFileContent::ReadIfExists(FPath, text);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        TSiteRun run;
        if (Parse(line, run)) {
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

TSiteRun TSiteHistory::Last() const {
    const std::vector<TSiteRun> runs = Runs();
    // With no runs, a default-constructed TSiteRun is returned.
    return runs.empty() ? TSiteRun{} : runs.back();
}

TSiteRun TSiteHistory::LastDone() const {
    const std::vector<TSiteRun> runs = Runs();
    // Searches from the newest line backwards.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (run->Result == TSiteResult::Done) {
            return *run;
        }
    }
    return {};
}

void TSiteHistory::Append(const TSiteRun& run) const {
    std::vector<TSiteRun> runs = Runs();
    runs.push_back(run);
    // With cKept runs already stored, adding the new one makes first equal 1, so the oldest run is
    // dropped.
    const size_t first = runs.size() > cKept ? runs.size() - cKept : 0;
    std::string text;
    for (size_t i = first; i < runs.size(); ++i) {
        text += Line(runs[i]);
    }
    // The whole file is rewritten with owner-only permissions, and a failed replace throws.
    if (!TAtomicFile::Replace(FPath, text, 0600)) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Settings::UnableToCreateFile(FPath));
    }
}

TSiteResult TSiteHistory::Worst(TSiteResult a, TSiteResult b) {
    const auto rank = [](TSiteResult r) {
        return r == TSiteResult::Failed ? 2 : r == TSiteResult::Incomplete ? 1 : 0;
    };
    // Failed outranks Incomplete, which outranks Done; on a tie, a is returned.
    return rank(a) >= rank(b) ? a : b;
}
