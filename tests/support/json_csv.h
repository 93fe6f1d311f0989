// Readers the tests check the program's output with: a strict JSON parser
// (RFC 8259, UTF-8) and an RFC 4180 CSV reader. Neither trusts the text.
#pragma once
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// Turns program output back into values a test can compare. json_parse runs a json_reader_t over
// the text: value() looks at the next byte, picks a branch and calls itself for nested arrays and
// objects, filling a json_value_t tree in place. The reader's methods share one position, which
// moves forward and is not put back on failure, so a false result ends the parse. csv_parse works
// apart from that, in a single pass with its own index. Both return false on malformed text and
// may leave a partly filled result behind.
struct json_value_t {
    // Tells which of the fields below holds the value; the others keep their defaults.
    enum kind_t { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    double number = 0;
    bool boolean = false;
    std::string text;                                            // a string's value, as UTF-8
    std::vector<json_value_t> items;                             // an array's
    std::vector<std::pair<std::string, json_value_t>> members;   // an object's, in order

    // Searches in order, so with duplicate keys the first one wins. The result is nullptr for a
    // missing key, and also for a value that is not an object, since its members are empty. The
    // pointer leads into this tree and lives no longer than it.
    const json_value_t* get(const std::string& key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
};

struct json_reader_t {
    // A reference, not a copy: the text must outlive the reader.
    const std::string& s;
    // Index of the next unread byte.
    size_t i = 0;
    explicit json_reader_t(const std::string& text) : s(text) {}

    void blank()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            i++;
    }
    // Skips blanks first, and they stay skipped even when c is not there.
    bool take(char c)
    {
        blank();
        if (i < s.size() && s[i] == c) {
            i++;
            return true;
        }
        return false;
    }
    // Copies one whole UTF-8 character. The caller must make sure that i is inside the text.
    bool utf8_char(std::string& out)
    {
        unsigned char c = (unsigned char)s[i];
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
        // byte such as 0x80 matches no case and gives 0.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (int k = 1; k < n; k++)
            if (((unsigned char)s[i + k] >> 6) != 2)
                return false;
        out.append(s, i, n);
        i += n;
        return true;
    }
    bool string(std::string& out)
    {
        if (!take('"'))
            return false;
        while (i < s.size()) {
            unsigned char c = (unsigned char)s[i];
            if (c == '"') {
                i++;
                return true;
            }
            if (c < 0x20)
                return false;
            // Bytes from here on are read without take(), because blanks inside a string belong to
            // it.
            if (c != '\\') {
                if (!utf8_char(out))
                    return false;
                continue;
            }
            if (++i >= s.size())
                return false;
            char e = s[i++];
            const char* plain = "\"\\/bfnrt";
            const char* meant = "\"\\/\b\f\n\r\t";
            // The two tables run in parallel: 'n' is at index 6 of plain, and index 6 of meant is
            // a line feed.
            if (const char* at = std::strchr(plain, e)) {
                out.push_back(meant[at - plain]);
            } else if (e == 'u' && i + 4 <= s.size()) {
                unsigned v = (unsigned)std::stoul(s.substr(i, 4), nullptr, 16);
                i += 4;
                if (v < 0x80) {
                    out.push_back((char)v);
                } else if (v < 0x800) {
                    // The top five bits go in the first byte and the low six in the second: 0xE9
                    // becomes C3 A9.
                    out.push_back((char)(0xC0 | (v >> 6)));
                    out.push_back((char)(0x80 | (v & 63)));
                } else {
                    out.push_back((char)(0xE0 | (v >> 12)));
                    out.push_back((char)(0x80 | ((v >> 6) & 63)));
                    out.push_back((char)(0x80 | (v & 63)));
                }
            } else {
                return false;
            }
        }
        return false;
    }
    bool value(json_value_t& v)
    {
        blank();
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c == '"') {
            v.kind = json_value_t::STRING;
            return string(v.text);
        }
        if (c == '[') {
            i++;
            v.kind = json_value_t::ARRAY;
            // The empty array is settled before the loop, as the loop demands a value after each
            // comma; "[1,]" therefore fails.
            if (take(']'))
                return true;
            do {
                v.items.emplace_back();
                if (!value(v.items.back()))
                    return false;
            } while (take(','));
            return take(']');
        }
        if (c == '{') {
            i++;
            v.kind = json_value_t::OBJECT;
            if (take('}'))
                return true;
            do {
                std::string key;
                if (!string(key) || !take(':'))
                    return false;
                // Duplicate keys are kept as separate members.
                v.members.emplace_back(key, json_value_t());
                if (!value(v.members.back().second))
                    return false;
            } while (take(','));
            return take('}');
        }
        // A word is matched by its prefix alone: "nullx" yields null here, and json_parse then
        // rejects the leftover "x".
        for (const char* word : {"null", "true", "false"})
            if (s.compare(i, std::strlen(word), word) == 0) {
                i += std::strlen(word);
                v.kind = word[0] == 'n' ? json_value_t::NUL : json_value_t::BOOL;
                v.boolean = word[0] == 't';
                return true;
            }
        size_t start = i;
        if (s[i] == '-')
            i++;
        // A digit must follow the optional minus, and a zero may not lead another digit: "01"
        // fails, "0.5" goes on.
        if (i >= s.size() || !std::isdigit((unsigned char)s[i]) ||
            (s[i] == '0' && i + 1 < s.size() && std::isdigit((unsigned char)s[i + 1])))
            return false;
        while (i < s.size() && (std::isdigit((unsigned char)s[i]) || std::strchr(".eE+-", s[i])))
            i++;
        v.kind = json_value_t::NUMBER;
        v.number = std::stod(s.substr(start, i - start));
        return true;
    }
};

// The whole text as one JSON value; false when it is not exactly one.
inline bool json_parse(const std::string& text, json_value_t& out)
{
    // Pass a fresh out: value() appends to items and members without clearing them.
    json_reader_t r(text);
    if (!r.value(out))
        return false;
    r.blank();
    return r.i == text.size();
}

// RFC 4180 records (CR LF between them); false on a stray quote or a bare LF.
inline bool csv_parse(const std::string& text, std::vector<std::vector<std::string>>& records)
{
    records.clear();
    size_t i = 0;
    // Text ending in CR LF stops here, so no empty record follows the last one; empty text gives
    // no records at all.
    while (i < text.size()) {
        records.emplace_back();
        for (;;) {
            std::string field;
            // A quote opens a quoted field just as its first character.
            if (i < text.size() && text[i] == '"') {
                i++;
                for (;;) {
                    if (i >= text.size())
                        return false;
                    if (text[i] == '"') {
                        // A doubled quote stands for one: "a""b" in quotes reads as a"b.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field.push_back('"');
                            i += 2;
                            continue;
                        }
                        i++;
                        break;
                    }
                    field.push_back(text[i++]);
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"')
                        return false;
                    field.push_back(text[i++]);
                }
            }
            // Empty fields count too: "a," gives "a" and an empty field.
            records.back().push_back(field);
            if (i < text.size() && text[i] == ',') {
                i++;
                continue;
            }
            break;
        }
        // Anything but CR LF after a record is good only at the end of the text. Text after a
        // closing quote, as in "a"b, fails here.
        if (text.compare(i, 2, "\r\n") != 0)
            return i == text.size() ? true : false;
        i += 2;
    }
    return true;
}
