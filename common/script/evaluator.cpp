// The evaluator: run() lists a tree in post order and evaluates node by
// node; statements that decide what to evaluate (if, for, calls) run their
// parts themselves. Failure is a boolean that travels up; nothing is shown.
#include "common/script/expctx.h"

#include "common/core/log.h"
#include "common/script/dataset.h"
#include "common/script/table_read.h"

#include <cmath>
#include <cstdint>

namespace {

// Shared body of the one-argument natives. eval_call has already run the arguments, so only their
// values are read here; any other argument count fails the call.
bool native_unary(const array_t<expnode_t*>& args, expnode_t* call, double (*fn)(double))
{
    if (args.count() != 1)
        return false;
    value_set_number(call->value, fn(value_to_number(args[0]->value)));
    return true;
}

bool native_sin(expctx_t&, expnode_t* call, const array_t<expnode_t*>& args)
{
    return native_unary(args, call, [](double x) { return std::sin(x); });
}

bool native_cos(expctx_t&, expnode_t* call, const array_t<expnode_t*>& args)
{
    return native_unary(args, call, [](double x) { return std::cos(x); });
}

bool native_exp(expctx_t&, expnode_t* call, const array_t<expnode_t*>& args)
{
    return native_unary(args, call, [](double x) { return std::exp(x); });
}

bool native_pow(expctx_t&, expnode_t* call, const array_t<expnode_t*>& args)
{
    if (args.count() != 2)
        return false;
    value_set_number(call->value, std::pow(value_to_number(args[0]->value), value_to_number(args[1]->value)));
    return true;
}

// digital(x[, d]): x as a string with d decimals (2 unless d is a number).
bool native_digital(expctx_t&, expnode_t* call, const array_t<expnode_t*>& args)
{
    if (args.count() < 1)
        return false;
    double x = value_to_number(args[0]->value);
    long long d = 2;
    if (args.count() == 2 && value_is_number(args[1]->value)) {
        // The first character of a value is its type tag, so the number's text starts one
        // character in.
        d = text_to_integer(args[1]->value.c_str() + 1);
        // Clamped while still 64 bits wide, so that the cast to int32_t below cannot change the
        // number.
        if (d > 0x7fffffff)
            d = 0x7fffffff;
        if (d < -0x7fffffff)
            d = -0x7fffffff;
    }
    string_t fmt;
    // Formats twice: d = 2 first gives the format "s%0.2f", and x = 3.14159 then gives "s3.14",
    // where the leading s is the tag of a string value.
    fmt.format("s%%0.%df", (int32_t)d);
    call->value.format(fmt.c_str(), x);
    return true;
}

// Counts one nested run for as long as it lives; the destructor restores the depth on every return
// path of run().
struct depth_guard_t {
    expctx_t& ctx;
    explicit depth_guard_t(expctx_t& c) : ctx(c) { ctx.depth++; }
    ~depth_guard_t() { ctx.depth--; }
};

// Post order: left (not for assignment targets), right, node; the statement
// keywords are listed alone because they evaluate their parts themselves.
// Aggregates are listed alone too: they read their argument's name, never
// its value, and evaluating the bare column name against a group record
// (which has only result cells) would fail "sum(codesize) > 100" in HAVING.
void list_post_order(expnode_t* root, expctx_t& ctx)
{
    // The scratch arrays can be shared by all runs because nothing is evaluated while a list is
    // built, so no nested run can start in the middle of a walk.
    array_t<expnode_t*>& walk = ctx._Walk;
    array_t<int8_t>& state = ctx._WalkState;
    walk.resize(0);
    state.resize(0);
    walk.push_back(root);
    state.push_back(0);
    while (!walk.empty()) {
        int k = walk.count() - 1;
        expnode_t* n = walk[k];
        bool keyword = op_is_statement_keyword(n->opcode) || op_is_aggregate(n->opcode);
        // The state says how far a node has got: 0 untouched, 1 left side dealt with, 2 right side
        // too. It advances before a child is pushed, so the node resumes at the next stage when
        // the child is done. For a + b * 2 the list becomes a, b, 2, *, +.
        if (state[k] == 0) {
            state[k] = 1;
            if (n->left && !keyword && !op_is_assignment(n->opcode)) {
                walk.push_back(n->left);
                state.push_back(0);
                continue;
            }
        }
        if (state[k] == 1) {
            state[k] = 2;
            if (n->right && !keyword) {
                walk.push_back(n->right);
                state.push_back(0);
                continue;
            }
        }
        ctx._List.push_back(n);
        walk.pop_back();
        state.pop_back();
    }
}

bool eval_identifier(expnode_t* node, expctx_t& ctx)
{
    // The sources are tried in a fixed order: record, table row, variables. Once a record or table
    // row is set, a name it lacks is a failure and does not fall back to a variable.
    if (ctx.record) {
        const strmap_t<string_t>& cells = ctx.record->attrs;
        if (cells.count() == 0)
            return false;
        int i = cells.find(node->name);
        if (i < 0)
            return false;
        value_from_stored(cells.value(i), node->value);
        return true;
    }
    if (ctx.table && ctx.row >= 0) {
        if (ctx.table->cell_count() == 0)
            return false;
        int col = ctx.table->find(node->name);
        if (col == -1)
            return false;
        byteview_t cell = ctx.table->cell(ctx.row, col);
        value_from_stored(cell.p, cell.len, node->value);
        return true;
    }
    int i;
    if (ctx.scope.empty()) {
        i = ctx.variables.find(node->name);
    } else {
        // Inside a call the whole chain of running definitions is part of the name: with f calling
        // g, x is looked up as "f::g::x". Only this full name is tried, not that of an outer call
        // or a global.
        string_t scoped;
        for (expnode_t* d : ctx.scope) {
            scoped.append(d->name);
            scoped.append("::", 2);
        }
        scoped.append(node->name);
        // The names grow with call depth, so building them costs steps too: 130 bytes are charged
        // as 2.
        if (!ctx.charge_steps(scoped.length() / 64))
            return false;
        i = ctx.variables.find(scoped);
    }
    // An unknown variable is not an error: it yields a value without even a type tag, and
    // evaluation goes on.
    if (i < 0)
        node->value.truncate(0);
    else
        value_from_stored(ctx.variables.value(i), node->value);
    return true;
}

bool eval_call(expnode_t* node, expctx_t& ctx)
{
    if (node->left)
        return true;   // a definition
    array_t<expnode_t*> args;
    collect_arguments(node->right, args);
    // Natives are looked up first, so a user function with the same name as a native is not
    // reached.
    int native = ctx.natives.find(node->name);
    if (native >= 0) {
        for (expnode_t* a : args)
            if (!run(a, ctx))
                return false;
        return ctx.natives.value(native)(ctx, node, args);
    }
    int user = ctx.user_functions.find(node->name);
    if (user < 0)
        return false;
    expnode_t* def = ctx.user_functions.value(user);
    array_t<expnode_t*> params;
    collect_arguments(def->right, params);
    // Parameters are stored under the name eval_identifier will build once the definition is on
    // the scope stack, so both places must join the names in the same way.
    string_t prefix;
    for (expnode_t* d : ctx.scope) {
        prefix.append(d->name);
        prefix.append("::", 2);
    }
    prefix.append(def->name);
    prefix.append("::", 2);
    if (!ctx.charge_steps(prefix.length() / 64))
        return false;
    // Stops at the shorter list: surplus arguments are not evaluated, and a parameter without an
    // argument is not written. The arguments run before the definition is pushed, so their names
    // are resolved in the caller's scope.
    for (int i = 0; i < args.count() && i < params.count(); i++) {
        if (!run(args[i], ctx))
            return false;
        if (params[i]->opcode != OP_VAR)
            continue;
        string_t key(prefix);
        key.append(params[i]->name);
        string_t& var = ctx.variables.get(key);
        value_display(args[i]->value, var);
        if (!ctx.charge_bytes(key.length() + var.length()))
            return false;
    }
    ctx.scope.push_back(def);
    expnode_t* body = def->left;
    // A body that is a single return expression is evaluated directly, and its value is copied to
    // the call node for the enclosing expression to read.
    if (body && body->opcode == OP_RETURN && body->right && run(body->right, ctx)) {
        node->value = body->right->value;
        ctx.scope.pop_back();
        return true;
    }
    // The outcome is held until the scope is popped, so a failed call also leaves the scope stack
    // as it found it.
    bool ok = run(body, ctx);
    ctx.scope.pop_back();
    return ok;
}

bool eval_for(expnode_t* node, expctx_t& ctx)
{
    // The header has the shape LINK(LINK(init, condition), step), and all three parts are
    // required. The loop body hangs on the node's left and may be absent.
    expnode_t* parts = node->right;
    if (!parts || parts->opcode != OP_LINK || !parts->left || parts->left->opcode != OP_LINK)
        return false;
    expnode_t* init = parts->left->left;
    expnode_t* cond = parts->left->right;
    expnode_t* step = parts->right;
    if (!init || !cond || !step || !run(init, ctx))
        return false;
    // The loop has no iteration limit of its own. When a step limit is set, the nodes evaluated in
    // each round use it up, and run() then fails and ends the loop.
    for (;;) {
        if (!run(cond, ctx))
            return false;
        // Only the boolean false ends the loop; a condition whose value is the number 0 is not
        // "b0" and keeps it going.
        if (cond->value == "b0")
            return true;
        if (node->left && !run(node->left, ctx))
            return false;
        if (!run(step, ctx))
            return false;
    }
}

bool eval_assignment(expnode_t* node, expctx_t& ctx)
{
    if (!node->left || !node->right)
        return false;
    // The right side was evaluated earlier in the post-order list, so nothing runs while this
    // reference into the map is held.
    string_t& var = ctx.variables.get(node->left->name);
    if (node->opcode == OP_ASSIGN) {
        value_display(node->right->value, var);
    } else {
        // Indexed by distance from OP_ADD_ASSIGN, so the four compound opcodes must stay
        // consecutive in the order add, subtract, multiply, divide: OP_MUL_ASSIGN is 2 further on
        // and picks OP_MUL.
        static const int32_t base[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV};
        value_t current, result;
        value_from_stored(var, current);
        // The result goes to a separate value, so a failing operator leaves the variable's text
        // unchanged.
        if (!apply_operator(current, node->right->value, result, base[node->opcode - OP_ADD_ASSIGN]))
            return false;
        value_display(result, var);
    }
    // Every assignment is charged in full, also when it overwrites an old value: the limit bounds
    // the bytes written in total, not the bytes held.
    return ctx.charge_bytes(node->left->name.length() + var.length());
}

}   // namespace

expctx_t::expctx_t()
{
    natives.get("sin") = native_sin;
    natives.get("cos") = native_cos;
    natives.get("exp") = native_exp;
    natives.get("pow") = native_pow;
    natives.get("digital") = native_digital;
}

void expctx_t::reset_usage()
{
    // exhausted has to be cleared with the counters, because run() refuses all work while it is
    // set. Variables and the nesting depth are left alone.
    steps_used = bytes_used = 0;
    exhausted = false;
}

bool expctx_t::charge_bytes(int64_t n)
{
    bytes_used += n;
    // Reaching the limit exactly is allowed: with a limit of 100, byte 101 is the first to fail.
    // Once set, the flag makes later charges fail too, whatever their size.
    if (limits.bytes > 0 && bytes_used > limits.bytes)
        exhausted = true;
    return !exhausted;
}

void collect_arguments(expnode_t* bracket, array_t<expnode_t*>& out)
{
    out.resize(0);
    if (!bracket)
        return;
    if (bracket->opcode != OP_COMMA) {
        out.push_back(bracket);
        return;
    }
    // Commas group from the left: ((a, b), c). A trailing comma has no right.
    expnode_t* n = bracket;
    // The commas lead from the last operand back to the first, so the operands are counted first
    // and then filled in from the end. For ((a, b), c) there are 2 rights plus a, 3 slots: c goes
    // to slot 2, b to slot 1, a to slot 0.
    int rights = 0;
    for (expnode_t* c = bracket; c && c->opcode == OP_COMMA; c = c->left)
        rights += c->right ? 1 : 0;
    while (n && n->opcode == OP_COMMA)
        n = n->left;
    out.resize((n ? 1 : 0) + rights);
    int at = out.count() - 1;
    for (expnode_t* c = bracket; c && c->opcode == OP_COMMA; c = c->left)
        if (c->right)
            out[at--] = c->right;
    // Slot 0 was reserved only if the leftmost operand exists; without it the first right operand
    // already sits there.
    if (n)
        out[0] = n;
}

bool g_eval_trace = false;

bool run(expnode_t* node, expctx_t& ctx)
{
    if (!node || ctx.exhausted)
        return false;
    // The fixed ceiling applies even when limits.depth is set higher. A limits.depth of 0 refuses
    // every run, unlike the other limits, where 0 means unbounded.
    if (ctx.depth >= ctx.limits.depth || ctx.depth >= evallimits_t::kMaxDepth) {
        ctx.exhausted = true;
        return false;
    }
    depth_guard_t guard(ctx);
    int32_t op = node->opcode;
    // Depends on the statement opcodes being consecutive. They need no list, since eval_node runs
    // their parts, and return_value is not cleared here, so a return inside an if body stays
    // visible to the list that contains the if.
    if (op >= OP_IF && op <= OP_STVAR) {
        if (g_eval_trace)
            log_printf("%p %d %s |", (uint32_t)(uintptr_t)node, op, node->name.c_str());
        return eval_node(node, ctx);
    }
    // Nested runs clear this too, without losing anything: a list stops as soon as a return value
    // is set, so it is still empty whenever a further node is evaluated.
    ctx.return_value.truncate(0);
    // The list to walk: kept from an earlier run of the same root, or built
    // on top of the lists of the runs in progress.
    array_t<expnode_t*>* list = &ctx._List;
    int start = ctx._List.count(), end;
    int kept = -1;
    // Roots are matched by address and the kept lists hold plain node pointers, so the trees must
    // stay alive and unchanged for as long as keep_lists is in use.
    if (ctx.keep_lists) {
        for (int i = 0; i < ctx._KeptRoots.count(); i++)
            if (ctx._KeptRoots[i].root == node)
                kept = i;
    }
    if (kept >= 0) {
        list = &ctx._Kept;
        start = ctx._KeptRoots[kept].start;
        end = start + ctx._KeptRoots[kept].count;
    } else {
        list_post_order(node, ctx);
        end = ctx._List.count();
        // When the table of roots is full nothing is evicted; further roots are simply listed
        // again on every run.
        if (ctx.keep_lists && ctx._KeptRoots.count() < expctx_t::kKeptRoots) {
            int at = ctx._Kept.count();
            for (int i = start; i < end; i++)
                ctx._Kept.push_back(ctx._List[i]);
            ctx._KeptRoots.push_back({node, at, end - start});
        }
    }
    bool ok = true;
    for (int i = start; i < end; i++) {
        // Indexed afresh each time, with no pointer into the array kept, because a nested run
        // inside eval_node may append to these arrays and move their storage.
        expnode_t* n = (*list)[i];
        if (g_eval_trace)
            log_printf("%s|", opcode_trace_name(n->opcode));
        if (!eval_node(n, ctx)) {
            ok = false;
            break;
        }
        // A statement in this list, such as an if, ran a return in its body; the remaining nodes
        // must not run.
        if (!ctx.return_value.empty())
            break;
        // In post order a return's operand is the entry just before it: "return a + b" lists a, b,
        // +, return, and the value is taken from +. A return that opens the list has no such
        // entry.
        if (n->opcode == OP_RETURN && i > start) {
            ctx.return_value = (*list)[i - 1]->value;
            break;
        }
    }
    // Drops this run's own list, after a failure as well, so that the enclosing run finds its
    // stretch of the stack on top again. A kept list was never put there.
    if (kept < 0)
        ctx._List.resize(start);
    return ok;
}

bool eval_node(expnode_t* node, expctx_t& ctx)
{
    // The one place where node evaluations are counted; it also makes every evaluation fail once a
    // limit has been passed.
    if (!node || !ctx.charge_steps(1))
        return false;
    int32_t op = node->opcode;
    switch (op) {
    case OP_VAR:
        return eval_identifier(node, ctx);
    // Nothing to compute: literals must hold their value beforehand, and run() itself acts on a
    // return.
    case OP_LINK:
    case OP_NUMBER:
    case OP_STRING:
    case OP_COMMA:
    case OP_RETURN:
        return true;
    case OP_FUNCTION:
        return eval_call(node, ctx);
    case OP_IF:
        if (!run(node->right, ctx))
            return false;
        // Only the boolean false skips the body. A skipped or missing body counts as success.
        if (node->right->value == "b0")
            return true;
        return !node->left || run(node->left, ctx);
    case OP_FOR:
        return eval_for(node, ctx);
    case OP_SQRT:
        // Runs its operand itself, whereas OP_NOT below relies on the list having evaluated its
        // operand already.
        if (!run(node->right, ctx))
            return false;
        value_set_number(node->value, std::sqrt(value_to_number(node->right->value)));
        return true;
    case OP_NOT: {
        bool truth;
        if (!node->right || !value_truth(node->right->value, &truth))
            return false;
        value_set_bool(node->value, !truth);
        return true;
    }
    case OP_MUL:
        if (!node->left || !node->right)
            return true;   // the '*' of count(*)
        break;
    case OP_SUB:
        // Without a left side this is the sign: an operand of 5 gives -5. With both sides it is a
        // subtraction and goes on to the second switch.
        if (!node->left) {
            if (!node->right)
                return false;
            value_set_number(node->value, -value_operand_number(node->right->value));
            return true;
        }
        break;
    case OP_ASSIGN:
    case OP_ADD_ASSIGN:
    case OP_SUB_ASSIGN:
    case OP_MUL_ASSIGN:
    case OP_DIV_ASSIGN:
        return eval_assignment(node, ctx);
    default:
        if (op_is_aggregate(op))
            return aggregate(node, ctx);
        break;
    }
    switch (op) {
    case OP_MUL:
    case OP_DIV:
    case OP_ADD:
    case OP_SUB:
    case OP_EQ:
    case OP_NE:
    case OP_LT:
    case OP_LE:
    case OP_GT:
    case OP_GE:
    case OP_AND:
    case OP_OR:
        if (!node->left || !node->right || !apply_operator(node->left->value, node->right->value, node->value, op))
            return false;
        // Joined strings are the only results here that can grow with their operands, so only they
        // count against the byte limit.
        return op != OP_ADD || !value_is_string(node->value) || ctx.charge_bytes(node->value.length());
    default:
        return false;   // while, casewhen and anything unknown
    }
}

// The result must be a different object from both operands: joining strings empties it before the
// operands are read.
bool apply_operator(const value_t& left, const value_t& right, value_t& result, int32_t opcode)
{
    char lt = value_tag(left), rt = value_tag(right);
    switch (opcode) {
    case OP_ADD:
        if (lt == VALUE_STRING && rt == VALUE_STRING) {
            result.truncate(0);
            // Both operands carry a tag and the result needs one, hence the minus 1: "sab" and
            // "scd" need 3 + 3 - 1 = 5 bytes for "sabcd".
            result.reserve(left.length() + right.length() - 1);
            result.append(left);
            result.append(right.c_str() + 1, right.length() - 1);
            return true;
        }
        // Unless both sides are strings, + is numeric, so a string next to a number is not joined
        // to it.
        value_set_number(result, value_operand_number(left) + value_operand_number(right));
        return true;
    case OP_SUB:
        value_set_number(result, value_operand_number(left) - value_operand_number(right));
        return true;
    case OP_MUL:
        value_set_number(result, value_operand_number(left) * value_operand_number(right));
        return true;
    case OP_DIV:
        value_set_number(result, value_operand_number(left) / value_operand_number(right));
        return true;
    case OP_EQ:
    case OP_NE: {
        // Only two strings or two numbers can be compared; mixed types fail the evaluation instead
        // of counting as unequal, and so do two booleans.
        if (!((lt == VALUE_STRING && rt == VALUE_STRING) || (lt == VALUE_NUMBER && rt == VALUE_NUMBER)))
            return false;
        bool same = left.equals(right);
        value_set_bool(result, opcode == OP_EQ ? same : !same);
        return true;
    }
    case OP_LT:
    case OP_LE:
    case OP_GT:
    case OP_GE: {
        // Ordering is defined for numbers only; two strings fail here although they can be tested
        // for equality.
        if (lt != VALUE_NUMBER || rt != VALUE_NUMBER)
            return false;
        double l = value_to_number(left), r = value_to_number(right);
        bool b = opcode == OP_LT ? l < r : opcode == OP_LE ? l <= r : opcode == OP_GT ? l > r : l >= r;
        value_set_bool(result, b);
        return true;
    }
    case OP_AND:
    case OP_OR: {
        // There is no short circuit: both sides were evaluated before this point, and both must
        // have a truth value even if the first one decides the result.
        bool l, r;
        if (!value_truth(left, &l) || !value_truth(right, &r))
            return false;
        value_set_bool(result, opcode == OP_AND ? (l && r) : (l || r));
        return true;
    }
    default:
        return false;
    }
}

namespace {

// (hi, lo) / d with Dekker's splitting (134217729 = 2^27 + 1).
void pair_divide(double hi, double lo, double d, double& qhi, double& qlo)
{
    double q = hi / d;
    // Splits q, and below it d, into halves short enough for their products to be exact. The order
    // of operations matters: simplified algebraically, q1 would become q itself and the correction
    // would be lost.
    double q1 = q * 134217729.0 - (q * 134217729.0 - q);
    double q2 = q - q1;
    double d1 = d * 134217729.0 - (d * 134217729.0 - d);
    double d2 = d - d1;
    double p = q * d;
    // What rounding took from p, so that p + err is the exact q * d. The remainder of the
    // division, with lo added, then gives the correction c. For 1 / 3, c makes up for the rounding
    // of q.
    double err = d1 * q1 - p + d2 * q1 + d1 * q2 + d2 * q2;
    double c = ((hi - p) - err + lo) / d;
    qhi = q + c;
    // The part of c that did not fit into qhi.
    qlo = (q - (q + c)) + c;
}

}   // namespace

namespace {

// What an aggregate computes over its cells, one cell at a time.
struct aggregate_run_t {
    int32_t op;
    string_t merged;
    number_sum_t sum;
    int64_t counted = 0;

    void add(const char* cell, int len)
    {
        // Empty cells do not take part at all: they are not counted, do not lower an average and
        // leave no gap between merged texts.
        if (len == 0)
            return;
        if (op == OP_MERGE) {
            if (!merged.empty())
                merged.append('|');
            // Each text contributes at most its first 10 bytes, so "abcdefghijkl" is merged as
            // "abcdefghij".
            merged.append(cell, len > 10 ? 10 : len);
            return;
        }
        counted++;
        sum.add(text_to_number(cell));
    }

    bool finish(expnode_t* node, expctx_t& ctx)
    {
        switch (op) {
        case OP_COUNT: value_set_number(node->value, (double)counted); return true;
        case OP_SUM: value_set_number(node->value, sum.total()); return true;
        case OP_AVG: {
            double qhi, qlo;
            // The sum is kept as a high and a low part and divided as such, so the low part still
            // counts in the average; rounding to one double comes last.
            pair_divide(sum.hi, sum.lo, (double)counted, qhi, qlo);
            value_set_number(node->value, qhi + qlo);
            return true;
        }
        default:
            value_set_string(node->value, merged.c_str(), merged.length());
            return ctx.charge_bytes(merged.length());
        }
    }
};

const int kAhead = 8;   // rows fetched ahead (the best of 4, 8 and 16 on 1M rows)

bool aggregate_records(aggregate_run_t& a, const expnode_t* arg, xmlnode_t* const* rows, int n)
{
    // Rows share their column names, so the key is found by identity.
    strkey_t column(arg->name.c_str());
    // The first row's position only steers the prefetching; each row is still searched for its
    // own. The caller guarantees at least one row.
    int guess = rows[0]->attrs.find(column);
    for (int i = 0; i < n; i++) {
        // Fetches in two stages: the row object 16 rows ahead, its cell 8 rows ahead.
        // prefetch_cell reads pointers inside the row, which should have arrived by then.
        if (i + 2 * kAhead < n)
            __builtin_prefetch(rows[i + 2 * kAhead]);
        if (i + kAhead < n)
            prefetch_cell(rows[i + kAhead], guess);
        const strmap_t<string_t>& cells = rows[i]->attrs;
        int k = cells.find(column);
        // A single row without the column fails the whole aggregate, even after other rows have
        // been added.
        if (k < 0)
            return false;
        const string_t& cell = cells.value(k);
        a.add(cell.c_str(), cell.length());
    }
    return true;
}

// Every row of a table has every column, so a column is missing from all
// of them or from none.
bool aggregate_table_rows(aggregate_run_t& a, const expnode_t* arg, const table_read_t& t, const int32_t* rows, int n)
{
    int col = t.find(arg->name);
    if (col == -1)
        return false;
    // Adds nothing, which gives the same result as a column of empty cells, since add() skips
    // those.
    if (col == table_read_t::kEmptyColumn)
        return true;
    const table_t& table = *t.table;
    for (int i = 0; i < n; i++) {
        if (i + kAhead < n)
            __builtin_prefetch(table.text(rows[i + kAhead], col));
        const char* cell = table.text(rows[i], col);
        a.add(cell, table_text_length(cell));
    }
    return true;
}

}   // namespace

// The rows an aggregate reads: the listed table rows, else the children of
// the current record; a table row, like a record row, has none.
bool aggregate(expnode_t* node, expctx_t& ctx)
{
    xmlnode_t* rec = ctx.record;
    expnode_t* arg = node->right;
    const bool listed = ctx.table && ctx.rows_count >= 0;
    const bool table_row = !rec && ctx.table && ctx.row >= 0;
    if ((!rec && !listed && !table_row) || !arg)
        return false;
    // Listed table rows take precedence over a record. A single table row gives 0 and so ends in
    // the branch below.
    int n = listed ? ctx.rows_count : rec ? rec->children.count() : 0;
    // With no rows every aggregate, merge included, yields the number 0. This comes before the
    // column lookup, so an unknown column is not noticed here.
    if (n == 0) {
        node->value.assign("n0", 2);
        return true;
    }
    int32_t op = node->opcode;
    // count(*) counts rows without reading a cell. Of 3 rows with one empty cell, count(*) gives 3
    // and count(column) gives 2.
    if (op == OP_COUNT && arg->opcode == OP_MUL && !arg->left && !arg->right) {
        value_set_number(node->value, n);
        return true;
    }
    if (op != OP_COUNT && op != OP_SUM && op != OP_AVG && op != OP_MERGE)
        return false;
    aggregate_run_t a;
    a.op = op;
    // rec cannot be null in the second case: without listed rows, n is above 0 only when it came
    // from the record's children.
    bool ok = listed ? aggregate_table_rows(a, arg, *ctx.table, ctx.rows, n)
                     : aggregate_records(a, arg, rec->children.begin(), n);
    return ok && a.finish(node, ctx);
}
