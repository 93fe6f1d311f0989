// The tokenizer: three passes over the source that leave a cleaned text of
// spaces, brackets, braces and semicolons, with every token stored in the
// node table at the byte where it starts. Double-byte characters are kept
// whole; nothing is recognised in their second byte.
#include "common/core/array.h"
#include "common/script/expparse.h"

#include <cstring>

namespace {

// Words are matched after scan_words has lower-cased them, so entries here must be lower case.
// "not", "and" and "or" share their opcodes with '!', "&&" and '|', which scan_operators stores.
const struct {
    const char* word;
    int32_t opcode;
} kKeywords[] = {
    {"if", OP_IF},       {"for", OP_FOR},     {"while", OP_WHILE}, {"casewhen", OP_CASEWHEN},
    {"sqrt", OP_SQRT},   {"return", OP_RETURN}, {"count", OP_COUNT}, {"sum", OP_SUM},
    {"avg", OP_AVG},     {"min", OP_MIN},     {"max", OP_MAX},     {"merge", OP_MERGE},
    {"stdev", OP_STDEV}, {"stvar", OP_STVAR}, {"not", OP_NOT},     {"and", OP_AND},
    {"or", OP_OR},
};

// Declarations of C types that scripts may carry; they mean nothing here.
const char* const kTypeWords[] = {"unsigned", "char",  "byte",  "short", "ushort", "int",
                                  "uint",     "long",  "ulong", "dword", "float",  "double",
                                  "class",    "struct", "inline", "const"};

bool is_white(char c) { return c == '\t' || c == ' ' || c == '\r' || c == '\n'; }
// A space is the only white byte tested because clean has already turned tabs and line breaks into
// spaces. Operators need no test either: scan_operators blanks them before words are read.
bool is_word_end(char c) { return c == ' ' || c == '(' || c == ')' || c == '{' || c == '}' || c == ';'; }

}   // namespace

// Both spellings of an operator give one name, since only the opcode is left: "&&" and "and" both
// come out as "and". An opcode without a case gives the empty string, never null.
const char* opcode_trace_name(int32_t op)
{
    switch (op) {
    case OP_VAR: return "var";
    case OP_LINK: return "link";
    case OP_NUMBER: return "number";
    case OP_STRING: return "string";
    case OP_FUNCTION: return "function";
    case OP_IF: return "if";
    case OP_FOR: return "for";
    case OP_WHILE: return "while";
    case OP_COUNT: return "count";
    case OP_SUM: return "sum";
    case OP_AVG: return "avg";
    case OP_MIN: return "min";
    case OP_MAX: return "max";
    case OP_MERGE: return "merge";
    case OP_STDEV: return "stdev";
    case OP_STVAR: return "stvar";
    case OP_NOT: return "!";
    case OP_MUL: return "*";
    case OP_DIV: return "/";
    case OP_EQ: return "==";
    case OP_NE: return "!=";
    case OP_LT: return "<";
    case OP_LE: return "<=";
    case OP_GT: return ">";
    case OP_GE: return ">=";
    case OP_ADD: return "+";
    case OP_SUB: return "-";
    case OP_AND: return "and";
    case OP_OR: return "or";
    case OP_COMMA: return ",";
    case OP_ASSIGN: return "=";
    case OP_ADD_ASSIGN: return "+=";
    case OP_SUB_ASSIGN: return "-=";
    case OP_MUL_ASSIGN: return "*=";
    case OP_DIV_ASSIGN: return "/=";
    case OP_RETURN: return "return";
    default: return "";
    }
}

// Frees every node reachable from root through left and right; a null root is accepted. Each node
// must hang under one parent only, or it would be deleted twice.
void expnode_destroy_tree(expnode_t* root)
{
    if (!root)
        return;
    // An explicit stack replaces recursion, so a deeply nested expression cannot exhaust the call
    // stack.
    array_t<expnode_t*> stack;
    stack.push_back(root);
    while (!stack.empty()) {
        expnode_t* n = stack.back();
        stack.pop_back();
        if (n->left)
            stack.push_back(n->left);
        if (n->right)
            stack.push_back(n->right);
        delete n;
    }
}

// Fills the word-to-opcode lookup once per parser; scan_words then finds a keyword with a single
// search.
expparse_t::expparse_t()
{
    for (const auto& k : kKeywords)
        keywords.get(k.word) = k.opcode;
}

expparse_t::~expparse_t() { discard(); }

// First pass: copies source into text, drops comments, squeezes white space and lifts string
// literals out as tokens. It fails only on a quote that is never closed. A null source or a
// negative length counts as an empty script and succeeds.
bool expparse_t::clean(const char* source, int length)
{
    text.clear();
    nodes.clear();
    discard();
    if (!source || length < 0)
        length = 0;
    text.reserve(length);
    // String tokens wait here until the node table exists.
    array_t<expnode_t*> strings;
    int i = 0;
    while (i < length) {
        unsigned char c = (unsigned char)source[i];
        // Both bytes of a double-byte character are copied together, so a second byte that equals
        // a quote, slash or star is not taken for one. A lead byte at the very end is copied
        // alone.
        if (is_lead_byte(c)) {
            text.append(source + i, i + 1 < length ? 2 : 1);
            i += 2;
            continue;
        }
        // A literal runs to the next quote of the same kind, so "it's" in double quotes is one
        // string. There are no escape sequences: a backslash is an ordinary byte.
        if (c == '\'' || c == '"') {
            // The literal takes exactly one byte of text, and that byte's offset becomes the
            // token's position. Two adjacent literals therefore still get different slots in
            // nodes.
            int pos = text.length();
            text.append((char)c);
            string_t quoted;
            int j = i + 1;
            bool closed = false;
            while (j < length) {
                unsigned char q = (unsigned char)source[j];
                if (is_lead_byte(q)) {
                    quoted.append(source + j, j + 1 < length ? 2 : 1);
                    j += 2;
                } else if (q == c) {
                    closed = true;
                    j++;
                    break;
                } else {
                    quoted.append((char)q);
                    j++;
                }
            }
            // The waiting tokens have not reached _Created yet, so this exit has to delete them
            // itself.
            if (!closed) {
                for (expnode_t* s : strings)
                    delete s;
                return false;
            }
            expnode_t* s = new expnode_t;
            s->opcode = OP_STRING;
            s->position = pos;
            // The value copies the bytes before the swap below hands them to name; the other way
            // round it would be set from an empty string.
            value_set_string(s->value, quoted.c_str(), quoted.length());
            s->name.swap(quoted);
            strings.push_back(s);
            // The quote becomes a space, so later passes see a gap here and find the literal only
            // through nodes.
            text.data()[pos] = ' ';
            i = j;
            continue;
        }
        // A run of white space, even across a comment, leaves one space: "a \t\n b" becomes "a b".
        if (is_white((char)c)) {
            if (text.empty() || text[text.length() - 1] != ' ')
                text.append(' ');
            i++;
            continue;
        }
        // The line break itself is left for the white space branch, so the words before and after
        // the comment stay apart.
        if (c == '/' && i + 1 < length && source[i + 1] == '/') {
            while (i < length && source[i] != '\r' && source[i] != '\n')
                i++;
            continue;
        }
        if (c == '/' && i + 1 < length && source[i + 1] == '*') {
            // The scan starts at the opening '/', so "/*/" is a whole comment.
            int j = i;
            while (j + 1 < length && !(source[j] == '*' && source[j + 1] == '/'))
                j++;
            // A block comment that is never closed swallows the rest of the source without an
            // error.
            i = j + 1 < length ? j + 2 : length;
            continue;
        }
        text.append((char)c);
        i++;
    }
    // The table gets one slot per byte of the cleaned text, so it can be sized only now that text
    // has its final length. The later passes overwrite bytes in place and never change that
    // length, which keeps every position valid.
    nodes.resize(text.length());
    for (expnode_t* s : strings) {
        nodes[s->position] = s;
        _Created.push_back(s);
    }
    return true;
}

// Second pass: stores a node for each operator at its first byte and blanks its bytes in text. It
// must run before scan_words, which does not stop at operator characters and would read "a+b" as
// one word.
void expparse_t::scan_operators()
{
    char* t = text.data();
    int n = text.length();
    for (int i = 0; i < n;) {
        unsigned char c = (unsigned char)t[i];
        if (is_lead_byte(c)) {
            i += 2;
            continue;
        }
        // '!' is 33 and '|' is 124, the lowest and highest operator characters, so other bytes
        // skip the switch.
        if (c < 33 || c > 124) {
            i++;
            continue;
        }
        char next = i + 1 < n ? t[i + 1] : 0;
        int32_t op = 0;
        int width = 1;            // bytes that become spaces
        // Set for "++" and "--", which are rewritten as "+= 1" and "-= 1".
        bool second_is_one = false;
        switch (c) {
        case '!':
            op = next == '=' ? OP_NE : OP_NOT;
            width = next == '=' ? 2 : 1;
            break;
        case '&':
            if (next == '&') {
                op = OP_AND;
                width = 2;
            }
            break;
        case '*':
            op = next == '=' ? OP_MUL_ASSIGN : OP_MUL;
            width = next == '=' ? 2 : 1;
            break;
        case '+':
            if (next == '+') {
                op = OP_ADD_ASSIGN;
                second_is_one = true;
            } else {
                op = next == '=' ? OP_ADD_ASSIGN : OP_ADD;
                width = next == '=' ? 2 : 1;
            }
            break;
        case ',':
            op = OP_COMMA;
            break;
        case '-':
            if (next == '-') {
                op = OP_SUB_ASSIGN;
                second_is_one = true;
            } else if (next == '>') {
                // Skipping both bytes keeps the '>' from being read as a comparison; scan_words
                // later takes "a->b" as a single name.
                i += 2;   // "->" stays inside the word it belongs to
                continue;
            } else {
                op = next == '=' ? OP_SUB_ASSIGN : OP_SUB;
                width = next == '=' ? 2 : 1;
            }
            break;
        case '/':
            op = next == '=' ? OP_DIV_ASSIGN : OP_DIV;
            width = next == '=' ? 2 : 1;
            break;
        case '<':
            op = next == '>' ? OP_NE : next == '=' ? OP_LE : OP_LT;
            width = next == '>' || next == '=' ? 2 : 1;
            break;
        case '=':
            op = next == '=' ? OP_EQ : OP_ASSIGN;
            width = next == '=' ? 2 : 1;
            break;
        case '>':
            op = next == '=' ? OP_GE : OP_GT;
            width = next == '=' ? 2 : 1;
            break;
        case '|':
            op = OP_OR;
            break;
        default:
            i++;
            continue;
        }
        // The space still separates: "a&b" leaves the two words a and b with no operator between
        // them.
        if (c == '&' && !op) {
            t[i] = ' ';   // a lone '&' is dropped
            i++;
            continue;
        }
        expnode_t* node = new_node(op, i);
        nodes[i] = node;
        // In "i++" the node += lands at offset 1 and the digit '1' replaces the second plus at
        // offset 2, where scan_words picks it up as a number. Stepping over both bytes keeps the
        // digit out of this pass.
        if (second_is_one) {
            t[i] = ' ';
            t[i + 1] = '1';
            i += 2;
            continue;
        }
        // Both bytes of a two-byte operator are blanked and skipped; otherwise the '=' of "<="
        // would be stored again as an assignment.
        for (int k = 0; k < width; k++)
            t[i + k] = ' ';
        i += width;
    }
}

// Third pass, over bytes a to b of text: turns each remaining word into a keyword, number or
// variable node at the word's first byte, and blanks it. Brackets, braces and semicolons are left
// in place.
void expparse_t::scan_words(int a, int b)
{
    char* t = text.data();
    if (b > text.length())
        b = text.length();
    for (int i = a; i < b;) {
        if (is_word_end(t[i])) {
            i++;
            continue;
        }
        int start = i;
        while (i < b && !is_word_end(t[i]))
            i += is_lead_byte((unsigned char)t[i]) ? 2 : 1;
        // A double-byte step can overshoot the end by one, so i is pulled back before it is used
        // as a length.
        if (i > b)
            i = b;
        string_t word(t + start, i - start);
        string_t lower(word);
        for (int k = 0; k < lower.length(); k++) {
            unsigned char ch = (unsigned char)lower[k];
            // The second byte of a double-byte character can fall in 'A' to 'Z'; lowering it would
            // change the character.
            if (is_lead_byte(ch))
                k++;
            else if (ch >= 'A' && ch <= 'Z')
                lower.data()[k] = (char)(ch + 32);
        }
        // Blanking comes before the type test, so a type word disappears from text without leaving
        // a node: "int x" yields only x.
        std::memset(t + start, ' ', (size_t)(i - start));
        bool type_word = false;
        for (const char* w : kTypeWords)
            type_word = type_word || lower.equals(w);
        if (type_word)
            continue;
        // Keywords are found by the lower-case copy, while the node's name keeps the script's own
        // spelling: "Sum" gets OP_SUM and the name "Sum".
        int k = keywords.find(lower);
        expnode_t* node;
        if (k >= 0) {
            node = new_node(keywords.value(k), start);
        } else if (is_number(lower)) {
            node = new_node(OP_NUMBER, start);
            value_set_number(node->value, text_to_number(lower.c_str()));
        } else {
            node = new_node(OP_VAR, start);
        }
        node->name.swap(word);
        nodes[start] = node;
    }
}
