// expctx_t: the runtime context of the evaluator (evaluator.cpp): variables,
// user and native functions, the record that identifiers and aggregates
// read, and optional limits for callers that run text typed by a user.
#pragma once
#include <cstdint>

#include "common/core/array.h"
#include "common/core/strmap.h"
#include "common/core/string.h"
#include "common/core/xmlnode.h"
#include "common/script/expnode.h"

struct expctx_t;
struct table_read_t;

// Writes its result into call->value; args are evaluated already.
typedef bool (*native_fn_t)(expctx_t& ctx, expnode_t* call, const array_t<expnode_t*>& args);

// Bounds for evaluating outside text. Zero means unbounded, except depth:
// native recursion always has a ceiling so that no script can overflow the
// stack (kMaxDepth).
struct evallimits_t {
    // Nested runs. A level of nested if bodies measured 112 bytes of stack
    // optimised and 385 under ASan, so this stays far below an 8 MB stack.
    static const int32_t kMaxDepth = 1000;
    int64_t steps = 0;        // node evaluations (plus one per 64 bytes of names built)
    int64_t bytes = 0;        // bytes stored into variables and built by concatenation or merge
    int32_t depth = kMaxDepth;
    int64_t cells = 0;        // cells a query may create (query_select only)
};

struct expctx_t {
    strmap_t<string_t> variables;        // name -> display text
    strmap_t<expnode_t*> user_functions; // name -> definition node (owned by its tree)
    strmap_t<native_fn_t> natives;       // sin, cos, exp, pow, digital
    array_t<expnode_t*> scope;           // definitions being executed, outermost first
    xmlnode_t* record = nullptr;         // row, group of rows or dataset; null for scripts
    // Rows of a column table in place of records. With record null,
    // identifiers read table row `row` (when >= 0); with rows_count >= 0,
    // aggregates read the rows listed in `rows` (a group, or the source).
    const table_read_t* table = nullptr;
    int32_t row = -1;
    const int32_t* rows = nullptr;
    int32_t rows_count = -1;
    value_t return_value;                // set by return
    string_t error;                      // compiler messages, each "English  |  Chinese"
    string_t error_english;              // the first failure of a compile, alone
    string_t error_chinese;              // the same in code page 936

    evallimits_t limits;
    int64_t steps_used = 0;
    int64_t bytes_used = 0;
    int32_t depth = 0;
    bool exhausted = false;              // a limit was hit: every further evaluation fails

    expctx_t();
    expctx_t(const expctx_t&) = delete;
    expctx_t& operator=(const expctx_t&) = delete;

    // Starts the counters again (limits stay); used between independent runs.
    void reset_usage();
    // Counts work against the limits; false (and exhausted) once one is passed.
    bool charge_steps(int64_t n)
    {
        steps_used += n;
        if (limits.steps > 0 && steps_used > limits.steps)
            exhausted = true;
        return !exhausted;
    }
    bool charge_bytes(int64_t n);

    // Set by callers whose trees outlive the context (query_select): the
    // post-order list of each root is then built once, not once per row.
    bool keep_lists = false;

    struct listcache_t {
        expnode_t* root;
        int32_t start, count;   // a stretch of _Kept
    };
    static const int kKeptRoots = 32;
    array_t<listcache_t> _KeptRoots;
    array_t<expnode_t*> _Kept;

    array_t<expnode_t*> _List;   // post-order lists of the runs in progress, stacked
    array_t<expnode_t*> _Walk;   // traversal scratch while a list is built
    array_t<int8_t> _WalkState;
};

// The evaluation trace: each node's opcode written to the log as it runs.
// A grouping writes some 16 KB of it, so it is written only when asked for
// ("-verbose") and only while the log is on.
extern bool g_eval_trace;

// Evaluates a statement tree; the entry point for every caller.
bool run(expnode_t* node, expctx_t& ctx);
// Evaluates one node whose operands have been evaluated.
bool eval_node(expnode_t* node, expctx_t& ctx);
// The value rules of the binary operators.
bool apply_operator(const value_t& left, const value_t& right, value_t& result, int32_t opcode);
// count, sum, avg, merge over the children of the current record.
bool aggregate(expnode_t* node, expctx_t& ctx);

// The top-level comma operands of a bracket's tree, in source order.
void collect_arguments(expnode_t* bracket, array_t<expnode_t*>& out);
