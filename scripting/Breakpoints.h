#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine {

class Bank;

// The script debugger's breakpoints: 0-based lines, each with the file keys that stop there.
// A file key is a chunk's source in lower case with every "/" turned into "\"; keys are
// stored exactly as given, so whoever sets them must use that form.
class Breakpoints {
public:
    // One edit of the debugger's breakpoint message.
    struct Edit {
        // 1 adds, anything else removes.
        int operation = 0;
        std::string key;
        int line = 0;
    };

    static constexpr int AddOperation = 1;

    // The key a chunk's source matches.
    static std::string Key(const std::string& source);
    // The edits of a breakpoint message: a count, then per edit an operation, a key ended by a
    // NUL and a line, little-endian. A message from a broken or hostile debugger gives the
    // edits that fit whole in it: a count that cannot fit or a key without its end is never
    // read past the payload.
    static std::vector<Edit> ReadEdits(Bank* payload);

    void Add(const std::string& key, int line);
    void Remove(const std::string& key, int line);
    // currentline is 1-based, as the running chunk reports it.
    bool Has(const std::string& source, int currentline) const;
    // True when some key stops at the 1-based line; cheaper than Has.
    bool AnyAt(int currentline) const;
    void Apply(const std::vector<Edit>& edits);
    // Pairs of lines: a key, then its line numbers separated by ","; adds, never removes.
    // False when the file cannot be opened.
    bool Load(const std::string& path);
    void Clear();

    const std::map<int, std::map<std::string, int>>& Lines() const { return lines; }

private:
    // 0-based line -> keys; the value stored with a key means nothing.
    std::map<int, std::map<std::string, int>> lines;
};

}  // namespace engine
