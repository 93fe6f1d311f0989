// expparse_t: the compiler. Tokenizes a source (tokenizer.cpp), then links
// the tokens bracket by bracket, innermost first, each operator to its
// nearest neighbours in binding order (expparse.cpp). No grammar, no
// recursive descent; the evaluator lives in expctx.h.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/strmap.h"
#include "common/core/string.h"
#include "common/script/expnode.h"

struct expctx_t;

struct expparse_t {
    expctx_t* context = nullptr;          // error log and user functions; null for queries
    string_t text;                        // the cleaned text, rewritten pass by pass
    array_t<expnode_t*> nodes;            // one entry per byte of text: the token or sub-tree there
    strmap_t<int32_t> keywords;           // lower-case word -> opcode
    strmap_t<expnode_t*> called;          // user function names the source calls -> first call

    expparse_t();
    ~expparse_t();
    expparse_t(const expparse_t&) = delete;
    expparse_t& operator=(const expparse_t&) = delete;

    // The root of the tree (owned by the caller), or null on an error or
    // when the source holds no statement.
    expnode_t* compile(const char* source, int length);

    // Tokenizer passes. clean() fails only on an unterminated quoted string.
    bool clean(const char* source, int length);
    void scan_operators();
    void scan_words(int a, int b);

private:
    array_t<expnode_t*> _Created;   // every node of this compilation, freed if it fails
    array_t<int32_t> _Close;        // at an opening bracket: its closing bracket, once handled
    array_t<int32_t> _Prev, _Next;  // the nodes of the range being parsed, chained in order
    bool _Failed = false;

    expnode_t* new_node(int32_t opcode, int32_t position);
    void fail(const char* english, const char* chinese);
    void discard();
    bool process_brackets(int a, int b);
    expnode_t* parse(int a, int b);
    void chain(int a, int b);
    int nearest_left(int p, int a) const;
    int nearest_right(int p, int b) const;
    expnode_t* take(int p, int32_t position);
};
