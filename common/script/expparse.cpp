// The compiler: bracket pairs from the innermost outwards, and inside each
// range every operator linked to its nearest neighbours in binding order.
// Nothing here recurses more than one level (a statement inside a range),
// and handled bracket pairs are stepped over in one jump, so deep nesting
// and long sources cost linear time and no native stack.
#include "common/script/expparse.h"

#include "common/script/expctx.h"

#include <algorithm>
#include <vector>

namespace {

// Error texts: English, the separator, the explanation in code page 936.
const char kSep[] = "  |  ";
const char kQuoteEn[] = "bracket unpair!";
const char kQuoteZh[] = "\xD2\xFD\xBA\xC5\xB2\xBB\xC6\xA5\xC5\xE4!";   // 引号不匹配!
const char kBracketEn[] = "() unpair!";
const char kBracketZh[] = "\xC0\xA8\xBA\xC5\xB2\xBB\xC6\xA5\xC5\xE4!";   // 括号不匹配!
const char kLinkEn[] = "parse opcode double-link error!";
// 解析操作符双向链接出错!多余操作符.
const char kLinkZh[] = "\xBD\xE2\xCE\xF6\xB2\xD9\xD7\xF7\xB7\xFB\xCB\xAB\xCF\xF2\xC1\xB4\xBD\xD3\xB3\xF6\xB4\xED!"
                       "\xB6\xE0\xD3\xE0\xB2\xD9\xD7\xF7\xB7\xFB.";
const char kMergeEn[] = "parse opcode double-link merge error!";
// 解析操作符双向链接合并出错!多余变量或常数.
const char kMergeZh[] = "\xBD\xE2\xCE\xF6\xB2\xD9\xD7\xF7\xB7\xFB\xCB\xAB\xCF\xF2\xC1\xB4\xBD\xD3\xBA\xCF\xB2\xA2"
                        "\xB3\xF6\xB4\xED!\xB6\xE0\xD3\xE0\xB1\xE4\xC1\xBF\xBB\xF2\xB3\xA3\xCA\xFD.";
const char kUndefinedEn[] = "undefine user function!";
const char kUndefinedZh[] = "\xCE\xB4\xB6\xA8\xD2\xE5\xD3\xC3\xBB\xA7\xBA\xAF\xCA\xFD!";   // 未定义用户函数!

bool is_open(char c) { return c == '(' || c == '{'; }
bool is_close(char c) { return c == ')' || c == '}'; }

// The binding key: a collected minus is always binary and binds with '+'.
int32_t link_key(const expnode_t* op) { return op->opcode == OP_SUB ? OP_ADD : op->opcode; }

}   // namespace

expnode_t* expparse_t::new_node(int32_t opcode, int32_t position)
{
    expnode_t* n = new expnode_t;
    n->opcode = opcode;
    n->position = position;
    _Created.push_back(n);
    return n;
}

void expparse_t::fail(const char* english, const char* chinese)
{
    if (_Failed)
        return;
    _Failed = true;
    if (!context)
        return;
    context->error.append(english);
    context->error.append(kSep);
    context->error.append(chinese);
    if (context->error_english.empty()) {
        context->error_english = english;
        context->error_chinese = chinese;
    }
}

void expparse_t::discard()
{
    for (expnode_t* n : _Created)
        delete n;
    _Created.clear();
}

// The nodes of the range being parsed are also chained in position order,
// so that finding a neighbour never walks over the gaps that linked
// operands leave behind ("not not not ... x" would otherwise be quadratic).
// A handled bracket pair takes part only through its result at o+1.
void expparse_t::chain(int a, int b)
{
    int last = -1;
    auto link = [&](int p) {
        _Prev[p] = last;
        _Next[p] = -1;
        if (last >= 0)
            _Next[last] = p;
        last = p;
    };
    for (int p = a; p < b;) {
        if (is_open(text[p])) {
            int k = _Close[p];
            if (p + 1 < k && nodes[p + 1])
                link(p + 1);
            p = k + 1;
            continue;
        }
        if (nodes[p])
            link(p);
        p++;
    }
}

// p holds a node of the chained range; the neighbours stay inside [a, b).
int expparse_t::nearest_left(int p, int a) const
{
    int q = _Prev[p];
    return q >= a ? q : -1;
}

int expparse_t::nearest_right(int p, int b) const
{
    int q = _Next[p];
    return q >= 0 && q < b ? q : -1;
}

expnode_t* expparse_t::take(int p, int32_t position)
{
    expnode_t* n = nodes[p];
    nodes[p] = nullptr;
    int prev = _Prev[p], next = _Next[p];
    if (prev >= 0 && _Next[prev] == p)
        _Next[prev] = next;
    if (next >= 0 && _Prev[next] == p)
        _Prev[next] = prev;
    n->position = position;
    return n;
}

expnode_t* expparse_t::parse(int a, int b)
{
    array_t<expnode_t*> statements;
    array_t<expnode_t*> ops;
    int start = a;
    chain(a, b);

    // Phase 1: collect the operators of the statement, split at ';'.
    for (int p = a; p < b;) {
        char c = text[p];
        if (is_open(c)) {
            p = _Close[p] + 1;
            continue;
        }
        if (c == ';') {
            expnode_t* s = parse(start, p);
            if (_Failed)
                return nullptr;
            if (s)
                statements.push_back(s);
            ops.clear();
            start = p + 1;
            p++;
            continue;
        }
        expnode_t* n = nodes[p];
        if (!n || !op_is_operator(n->opcode)) {
            p++;
            continue;
        }
        if (n->opcode == OP_SUB) {
            bool binary;
            if (!ops.empty() && !op_is_assignment(ops.back()->opcode) && !op_is_comparison(ops.back()->opcode)) {
                binary = true;
            } else {
                int l = nearest_left(p, start);
                binary = l >= 0 && !op_is_assignment(nodes[l]->opcode) && !op_is_comparison(nodes[l]->opcode);
            }
            if (!binary) {
                if (n->right && !n->left) {
                    p++;
                    continue;   // bound as unary by the walk of the enclosing range
                }
                int r = nearest_right(p, b);
                if (r >= 0) {
                    n->right = take(r, n->position);
                    p++;
                    continue;
                }
            }
        }
        ops.push_back(n);
        p++;
    }

    // Phase 2: link the last statement's operators, tightest first.
    std::stable_sort(ops.begin(), ops.end(),
                     [](const expnode_t* x, const expnode_t* y) { return link_key(x) < link_key(y); });
    for (int i = 0; i < ops.count(); i++) {
        expnode_t* op = ops[i];
        int pos = op->position;
        if (pos < a || pos >= b || !nodes[pos])
            continue;
        bool prefix = op->opcode == OP_NOT || op->opcode == OP_RETURN;
        bool ok = true;
        if (!prefix) {
            int l = nearest_left(pos, start);
            if (l >= 0)
                op->left = take(l, pos);
            else
                ok = false;
        }
        int r = nearest_right(pos, b);
        if (r >= 0)
            op->right = take(r, pos);
        else
            ok = false;
        if (ok)
            continue;
        bool trailing_comma = op->opcode == OP_COMMA && i == ops.count() - 1;
        bool lone_star = ops.count() == 1 && op->opcode == OP_MUL;
        if (!trailing_comma && !lone_star) {
            fail(kLinkEn, kLinkZh);
            return nullptr;
        }
    }

    // Phase 3: gather what is left into the statement list.
    expnode_t* pending = nullptr;
    auto meet = [&](int p) -> bool {
        expnode_t* n = nodes[p];
        nodes[p] = nullptr;
        if (!pending) {
            pending = n;
        } else if (op_is_statement_keyword(pending->opcode) && !pending->left) {
            pending->left = n;
        } else if (pending->opcode == OP_STRING && n->opcode == OP_STRING) {
            value_t joined;
            joined.reserve(pending->value.length() + n->value.length());
            joined.append('s');
            joined.append(pending->value.c_str() + 1, pending->value.length() - 1);
            joined.append(n->value.c_str() + 1, n->value.length() - 1);
            n->value.swap(joined);
            pending = n;   // the earlier string is swept at the end of compile
        } else if (pending->opcode == OP_VAR || pending->opcode == OP_FUNCTION) {
            statements.push_back(pending);
            pending->left = n;
            if (context)
                context->user_functions.get(pending->name) = pending;
            pending = nullptr;
        } else {
            fail(kMergeEn, kMergeZh);
            return false;
        }
        return true;
    };
    for (int p = a; p < b;) {
        if (is_open(text[p])) {
            int k = _Close[p];
            if (p + 1 < k && nodes[p + 1] && !meet(p + 1))
                return nullptr;
            p = k + 1;
            continue;
        }
        if (nodes[p] && !meet(p))
            return nullptr;
        p++;
    }
    if (pending)
        statements.push_back(pending);
    if (statements.empty())
        return nullptr;
    expnode_t* result = statements[0];
    for (int i = 1; i < statements.count(); i++) {
        expnode_t* link = new_node(OP_LINK, statements[i]->position);
        link->left = result;
        link->right = statements[i];
        result = link;
    }
    return result;
}

bool expparse_t::process_brackets(int a, int b)
{
    scan_words(a, b);
    struct pair_t {
        int32_t open, close, depth;
    };
    std::vector<pair_t> pairs;
    std::vector<int32_t> stack;
    for (int p = a; p < b; p++) {
        char c = text[p];
        if (is_open(c)) {
            stack.push_back(p);
        } else if (is_close(c)) {
            if (stack.empty()) {
                fail(kBracketEn, kBracketZh);
                return false;
            }
            pairs.push_back({stack.back(), p, (int32_t)stack.size()});
            stack.pop_back();
        }
    }
    if (!stack.empty()) {
        fail(kBracketEn, kBracketZh);
        return false;
    }
    // Deepest first; among equal depths the rightmost first.
    std::sort(pairs.begin(), pairs.end(), [](const pair_t& x, const pair_t& y) {
        return x.depth != y.depth ? x.depth > y.depth : x.open > y.open;
    });
    for (const pair_t& pr : pairs) {
        int o = pr.open, c = pr.close;
        expnode_t* owner = nullptr;
        if (text[o] == '(' && o > 0) {
            for (int q = o - 1; q >= 0; q--) {
                if (nodes[q]) {
                    expnode_t* k = nodes[q];
                    if (k->opcode >= 100 && k->opcode <= 999) {
                        owner = k;
                    } else if (k->opcode == OP_VAR && !k->name.empty()) {
                        k->opcode = OP_FUNCTION;
                        expnode_t*& first = called.get(k->name);
                        if (!first)
                            first = k;
                        owner = k;
                    }
                    break;
                }
                if (text[q] != ' ')
                    break;
            }
        }
        expnode_t* inner = parse(o + 1, c);
        if (_Failed)
            return false;
        if (owner) {
            owner->right = inner;
        } else if (o + 1 < c) {
            nodes[o + 1] = inner;
            if (inner)
                inner->position = o + 1;
        }
        _Close[o] = c;
    }
    return true;
}

expnode_t* expparse_t::compile(const char* source, int length)
{
    _Failed = false;
    called.clear();
    if (!clean(source, length)) {
        fail(kQuoteEn, kQuoteZh);
        return nullptr;
    }
    scan_operators();
    int n = text.length();
    _Close.resize(n);
    _Prev.resize(n);
    _Next.resize(n);
    for (int i = 0; i < n; i++)
        _Close[i] = -1;
    expnode_t* root = nullptr;
    if (process_brackets(0, n))
        root = parse(0, n);
    if (_Failed) {
        discard();
        nodes.clear();
        return nullptr;
    }
    if (context) {
        for (int i = 0; i < called.count(); i++) {
            const string_t& name = called.key(i);
            if (context->user_functions.contains(name) || context->natives.contains(name))
                continue;
            context->error.append(kUndefinedEn);
            context->error.append(name);
            context->error.append(kSep);
            context->error.append(kUndefinedZh);
            context->error.append(name);
        }
    }
    // Nodes that did not make it into the tree (the earlier halves of joined
    // strings) are freed; the tree's own nodes now belong to the caller.
    std::vector<expnode_t*> kept;
    if (root) {
        std::vector<expnode_t*> stack{root};
        while (!stack.empty()) {
            expnode_t* x = stack.back();
            stack.pop_back();
            kept.push_back(x);
            if (x->left)
                stack.push_back(x->left);
            if (x->right)
                stack.push_back(x->right);
        }
    }
    std::sort(kept.begin(), kept.end());
    for (expnode_t* x : _Created)
        if (!std::binary_search(kept.begin(), kept.end(), x))
            delete x;
    _Created.clear();
    nodes.clear();
    return root;
}
