// Rewrites LLVM's undecorated text into the Windows undecorator's spelling in one pass, without
// allocating: no blank after commas, "> >" between closing template brackets, no Microsoft
// keywords (also inside function-pointer types), "* const" / "* *" pointer spacing, no this
// qualifiers and no storage class of special tables, "constructor"/"destructor" spelled out.

#include "common/undname/normalise.h"

#include <cstring>

namespace {

struct phrase_t {
    const char* from;
    const char* to;
};

// Special member names LLVM abbreviates; the Windows undecorator's spelling on the right.
const phrase_t k_special_names[] = {
    {"`vbase dtor'", "`vbase destructor'"},
    {"`vector deleting dtor'", "`vector deleting destructor'"},
    {"`scalar deleting dtor'", "`scalar deleting destructor'"},
    {"`default ctor closure'", "`default constructor closure'"},
    {"`copy ctor closure'", "`copy constructor closure'"},
    {"`vector ctor iterator'", "`vector constructor iterator'"},
    {"`vector dtor iterator'", "`vector destructor iterator'"},
    {"`vector vbase ctor iterator'", "`vector vbase constructor iterator'"},
    {"`vector copy ctor iterator'", "`vector copy constructor iterator'"},
    {"`eh vector ctor iterator'", "`eh vector constructor iterator'"},
    {"`eh vector dtor iterator'", "`eh vector destructor iterator'"},
    {"`eh vector vbase ctor iterator'", "`eh vector vbase constructor iterator'"},
    {"`EH vector copy ctor iterator'", "`eh vector copy constructor iterator'"},
    {"`EH vector vbase copy ctor iterator'", "`eh vector vbase copy constructor iterator'"},
    {"`managed vector ctor iterator'", "`managed vector constructor iterator'"},
    {"`managed vector dtor iterator'", "`managed vector destructor iterator'"},
    {"`local vftable ctor closure'", "`local vftable constructor closure'"},
};

// Words the flags leave out wherever they occur: calling conventions, pointer and storage
// modifiers.
const char* const k_dropped_words[] = {
    "__cdecl", "__pascal", "__fortran", "__thiscall", "__stdcall", "__fastcall", "__clrcall",
    "__eabi", "__vectorcall", "__regcall", "__swift_1", "__swift_2", "__swift_3", "__swift_4",
    "__ptr64", "__ptr32", "__restrict", "__unaligned", "__near", "__far", "__huge",
};

// Operator spellings after "operator", longest first so that ">>=" is not read as ">" ">=".
const char* const k_operator_tokens[] = {
    "->*", ">>=", "<<=", "<=>", "()", "[]", "->", "++", "--", "==", "!=", "<=", ">=", "<<", ">>",
    "&&", "||", "*=", "+=", "-=", "/=", "%=", "&=", "|=", "^=", "=", "<", ">", "!", "+", "-", "*",
    "/", "%", "&", "|", "^", "~", ",",
};

bool is_ident_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

bool is_ident_start(char c) { return is_ident_char(c) && !(c >= '0' && c <= '9'); }

bool has_prefix(const char* s, size_t n, const char* prefix, size_t* plen)
{
    size_t k = std::strlen(prefix);
    if (k > n || std::memcmp(s, prefix, k) != 0) return false;
    *plen = k;
    return true;
}

bool equals_word(const char* s, size_t n, const char* word)
{
    return std::strncmp(s, word, n) == 0 && word[n] == '\0';
}

// Every dropped word starts with two underscores, which almost no other word does: the table is
// searched only then, which keeps it off the path of nearly every identifier.
bool is_dropped_word(const char* s, size_t n)
{
    if (n < 5 || s[0] != '_' || s[1] != '_') return false;
    for (const char* d : k_dropped_words)
        if (equals_word(s, n, d)) return true;
    return false;
}

// Bounded writer: keeps the last byte written so that spacing decisions work after truncation too.
struct writer_t {
    char* out;
    size_t cap;   // bytes available before the NUL
    size_t pos = 0;
    bool full = false;

    void put(char c)
    {
        if (pos < cap)
            out[pos++] = c;
        else
            full = true;
    }
    void put(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; i++) put(s[i]);
    }
    char last() const { return pos ? out[pos - 1] : '\0'; }
    void drop_last() { pos--; }
};

// LLVM writes the storage class of vftables and other special tables in front ("const
// A::`vftable'") and the this qualifiers of a member function after its arguments; the flags ask
// for neither. Narrows [b, e) to what remains.
void trim_qualifiers(const char* s, size_t* b, size_t* e)
{
    static const char* const lead[] = {"const ", "volatile "};
    for (bool again = true; again;) {
        again = false;
        for (const char* w : lead) {
            size_t k;
            if (has_prefix(s + *b, *e - *b, w, &k)) {
                *b += k;
                again = true;
            }
        }
    }
    // Everything after the last ')' must be this qualifiers for the tail to go.
    size_t close = *e;
    while (close > *b && s[close - 1] != ')') close--;
    if (close == *b || close == *e) return;
    size_t i = close;
    while (i < *e) {
        if (s[i] != ' ') return;
        size_t j = ++i;
        while (j < *e && s[j] != ' ') j++;
        const char* w = s + i;
        size_t n = j - i;
        bool qualifier = equals_word(w, n, "const") || equals_word(w, n, "volatile") ||
                         equals_word(w, n, "&") || equals_word(w, n, "&&");
        if (!qualifier && !is_dropped_word(w, n)) return;
        i = j;
    }
    *e = close;
}

} // namespace

size_t normalise_undecorated(const char* s, size_t len, char* out, size_t out_size)
{
    size_t b = 0, e = len;
    trim_qualifiers(s, &b, &e);

    writer_t w{out, out_size - 1};
    bool closing_gt = false;   // the last '>' written closed a template argument list
    size_t i = b;
    while (i < e && !w.full) {
        char c = s[i];
        if (c == '`') {
            bool replaced = false;
            for (const phrase_t& p : k_special_names) {
                size_t k;
                if (has_prefix(s + i, e - i, p.from, &k)) {
                    w.put(p.to, std::strlen(p.to));
                    i += k;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) w.put(s[i++]);
            closing_gt = false;
            continue;
        }
        if (is_ident_start(c)) {
            size_t j = i;
            while (j < e && is_ident_char(s[j])) j++;
            const char* word = s + i;
            size_t n = j - i;
            if (is_dropped_word(word, n)) {
                // Take one blank with the word: the following one, else the one before it.
                if (j < e && s[j] == ' ')
                    j++;
                else if (w.last() == ' ')
                    w.drop_last();
                i = j;
                continue;
            }
            w.put(word, n);
            i = j;
            closing_gt = false;
            if (n == 8 && i < e && std::memcmp(word, "operator", 8) == 0) {
                // Copy the operator's own spelling so that "operator>>" keeps its brackets.
                for (const char* t : k_operator_tokens) {
                    size_t k;
                    if (has_prefix(s + i, e - i, t, &k)) {
                        w.put(t, k);
                        i += k;
                        break;
                    }
                }
            }
            continue;
        }
        switch (c) {
        case ',':
            w.put(',');
            i++;
            if (i < e && s[i] == ' ') i++;
            closing_gt = false;
            break;
        case '>':
            if (closing_gt && w.last() == '>') w.put(' ');
            w.put('>');
            i++;
            closing_gt = true;
            break;
        case '*':
            // LLVM puts no blank after a name ending in '_' ("struct HINSTANCE__*").
            if (is_ident_char(w.last())) w.put(' ');
            w.put('*');
            i++;
            // "char * *", "int * &", "char const * const": a blank after a pointer's star unless
            // a bracket or separator follows.
            if (i < e && (s[i] == '*' || s[i] == '&' || is_ident_start(s[i]))) w.put(' ');
            closing_gt = false;
            break;
        case '&':
            if (is_ident_char(w.last())) w.put(' ');
            w.put('&');
            i++;
            if (i < e && s[i] == '&') {
                w.put('&');
                i++;
            }
            closing_gt = false;
            break;
        default:
            w.put(c);
            i++;
            if (c != ' ') closing_gt = false;
            break;
        }
    }
    out[w.pos] = '\0';
    return w.pos;
}
