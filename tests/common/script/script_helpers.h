// Shared helpers of the script engine tests: a tree printer and small
// dataset builders.
#pragma once
#include <string>
#include <vector>

#include "common/script/dataset.h"
#include "common/script/expctx.h"
#include "common/script/expparse.h"

// "(op left right)" with names for operands; "_" for an empty link.
inline std::string dump_tree(const expnode_t* n)
{
    if (!n)
        return "_";
    std::string head;
    switch (n->opcode) {
    case OP_VAR: return n->name.c_str();
    case OP_NUMBER: return std::string("#") + n->name.c_str();
    case OP_STRING: return std::string("'") + (n->value.c_str() + 1) + "'";
    case OP_FUNCTION: head = std::string("fn:") + n->name.c_str(); break;
    case OP_LINK: head = ";"; break;
    default:
        head = n->opcode < 1000 ? std::string(n->name.c_str()) : std::string(opcode_trace_name(n->opcode));
        break;
    }
    if (n->opcode == OP_SUB && !n->left)
        head = "neg";
    if (!n->left && !n->right)
        return "(" + head + ")";
    return "(" + head + " " + dump_tree(n->left) + " " + dump_tree(n->right) + ")";
}

// Rows from a header and lines of cells (empty strings are empty cells).
inline dataset_t* make_dataset(const std::vector<std::string>& columns,
                               const std::vector<std::vector<std::string>>& cells)
{
    dataset_t* d = new dataset_t("");
    for (const auto& line : cells) {
        xmlnode_t* row = new xmlnode_t("", d);
        for (size_t k = 0; k < columns.size() && k < line.size(); k++)
            row->attr(columns[k].c_str()) = line[k].c_str();
    }
    return d;
}
