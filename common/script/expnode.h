// expnode_t: one token of the script language and, once the compiler has
// linked it, one node of the expression tree. The opcode numbers double as
// the operators' binding order (smaller binds tighter).
#pragma once
#include <cstdint>

#include "common/core/string.h"
#include "common/script/value.h"

enum opcode_t : int32_t {
    OP_VAR = 1,        // identifier
    OP_LINK = 2,       // statement sequence (made by the compiler)
    OP_NUMBER = 3,
    OP_STRING = 4,
    OP_FUNCTION = 5,   // user function call or definition
    OP_IF = 100,
    OP_FOR = 101,
    OP_WHILE = 102,
    OP_CASEWHEN = 103,
    OP_SQRT = 118,
    OP_COUNT = 200,
    OP_SUM = 201,
    OP_AVG = 202,
    OP_MIN = 203,
    OP_MAX = 204,
    OP_MERGE = 205,
    OP_STDEV = 206,
    OP_STVAR = 207,
    OP_NOT = 1000,
    OP_MUL = 1001,
    OP_DIV = 1002,
    OP_EQ = 1003,
    OP_NE = 1004,
    OP_LT = 1005,
    OP_LE = 1006,
    OP_GT = 1007,
    OP_GE = 1008,
    OP_ADD = 1009,
    OP_SUB = 1010,
    OP_AND = 1011,
    OP_OR = 1012,
    OP_COMMA = 1015,
    OP_ASSIGN = 1016,
    OP_ADD_ASSIGN = 1017,
    OP_SUB_ASSIGN = 1018,
    OP_MUL_ASSIGN = 1019,
    OP_DIV_ASSIGN = 1020,
    OP_RETURN = 1021
};

inline bool op_is_operator(int32_t op) { return op >= OP_NOT; }
inline bool op_is_statement_keyword(int32_t op) { return op >= OP_IF && op <= OP_CASEWHEN; }
inline bool op_is_aggregate(int32_t op) { return op >= OP_COUNT && op <= OP_STVAR; }
inline bool op_is_assignment(int32_t op) { return op >= OP_ASSIGN && op <= OP_DIV_ASSIGN; }
inline bool op_is_comparison(int32_t op) { return op >= OP_EQ && op <= OP_GE; }

// The name the evaluation trace prints ("" for the opcodes that have none).
const char* opcode_trace_name(int32_t op);

struct expnode_t {
    string_t name;             // the word as written, a string's text; empty for operators
    int32_t opcode = 0;        // opcode_t
    int32_t position = 0;      // byte of the cleaned text where the node sits
    expnode_t* left = nullptr; // first link (operand, body, earlier statements)
    expnode_t* right = nullptr;// second link (operand, bracket content, next statement)
    value_t value;             // set at creation for numbers and strings, by evaluation otherwise

    expnode_t() = default;
    expnode_t(const expnode_t&) = delete;
    expnode_t& operator=(const expnode_t&) = delete;
};

// Destroys a whole tree (left sub-tree, right sub-tree, node) without native
// recursion, so that trees as deep as the source is long are safe.
void expnode_destroy_tree(expnode_t* root);
