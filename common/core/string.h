// string_t: the byte string of the whole program (code page 936 text).
// A 20-byte inline buffer holds up to 19 bytes; longer text lives in a
// counted heap block. The byte at _Len is always NUL.
#pragma once
#include <cstdarg>
#include <cstdint>

struct string_t {
    char* _Ptr;        // the characters: _Local or a heap block of _Cap + 1 bytes
    int32_t _Len;      // bytes, not counting the terminator
    int32_t _Cap;      // bytes the storage holds, not counting the terminator; 0 when new
    char _Local[20];   // inline storage: 19 bytes plus the terminator

    string_t();
    string_t(const char* text);                       // capacity max(length, 16)
    string_t(const char* bytes, int count);           // the first count bytes
    string_t(const string_t& other);                  // capacity max(length, 16)
    string_t(const char* a, const char* b);           // concatenation, capacity exactly the sum
    explicit string_t(uint32_t hex_of);               // eight lowercase hex digits
    ~string_t();
    string_t& operator=(const string_t& other) { assign(other); return *this; }
    string_t& operator=(const char* text) { assign(text); return *this; }

    const char* c_str() const { return _Ptr; }
    int length() const { return _Len; }
    int capacity() const { return _Cap; }
    bool empty() const { return _Len == 0; }
    bool is_inline() const { return _Ptr == _Local; }
    char operator[](int i) const { return _Ptr[i]; }
    char* data() { return _Ptr; }

    void assign(const char* text);
    void assign(const string_t& other);
    void assign(const char* bytes, int count);
    void append(const char* bytes, int count);
    void append(const char* text);
    void append(const string_t& other) { append(other._Ptr, other._Len); }
    void append(char byte) { append(&byte, 1); }
    void insert(int pos, const char* text);
    void format(const char* fmt, ...);
    void vformat(const char* fmt, va_list args);
    void append_format(const char* fmt, ...);
    void clear();
    void swap(string_t& other);
    void reserve(int n);
    // Shortens to n bytes (n within _Len); the storage stays.
    void truncate(int n);

    bool equals(const char* text) const;
    bool equals(const string_t& other) const;
    bool starts_with(const char* text) const;
    bool ends_with(const char* text) const;
    int find_char(char byte, int start = 0) const;   // double-byte aware
    int find(const char* text, int start = 0) const;
    string_t substr(int start, int end) const;
    void erase(int start, int end);
    void trim(const char* set);
    void replace(const char* find_text, const char* replacement);
    uint32_t hex_value() const;

private:
    void set_storage(int cap);   // new storage of that capacity; contents carried over
};

// Equality of a string and a text, for the many call sites that compare.
inline bool operator==(const string_t& a, const char* b) { return a.equals(b); }
inline bool operator!=(const string_t& a, const char* b) { return !a.equals(b); }
inline bool operator==(const string_t& a, const string_t& b) { return a.equals(b); }
inline bool operator!=(const string_t& a, const string_t& b) { return !a.equals(b); }

// A byte of 0x80 or above starts a two-byte character.
inline bool is_lead_byte(unsigned char b) { return b >= 0x80; }

// Bytes that never complete a two-byte character: a lead byte before one of
// them stands alone, so a name cut after its lead byte keeps the field or
// line break that follows it.
inline bool is_break_byte(unsigned char b) { return b == '\t' || b == '\r' || b == '\n' || b == 0; }

// The width of the character at s[i] in a text of len bytes: 2 for a lead
// byte followed by a trail byte, 1 otherwise.
inline int char_width(const char* s, int i, int len)
{
    return is_lead_byte((unsigned char)s[i]) && i + 1 < len && !is_break_byte((unsigned char)s[i + 1]) ? 2 : 1;
}
