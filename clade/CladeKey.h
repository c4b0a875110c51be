// The clade key: the MD5 of a clade's tip names in code-point order, joined with nothing
// between them. It names a clade however a tree numbers its nodes, so node reports of several
// runs, and a report and its tree, are joined on it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tree/Tree.h"

namespace morlan {

// MD5 of the names, in the order given, with nothing between them: 32 lowercase hex digits.
std::string GetMD5Sum(std::span<const std::string_view> names);

// The tree's tips (their places in Tree::Tips()) in ascending order of their names' code points:
// UTF-8 byte order, case-sensitive and independent of the locale.
std::vector<std::uint32_t> SortTipsByName(const Tree& tree);

// Every node's clade key, indexed by the node's place in preorder. Built from the tips up, a
// node's sorted names merged from its children's, each list dropped once merged: the lists
// alive at once belong to disjoint clades, so they hold every tip at most once.
std::vector<std::string> GetCladeKeys(const Tree& tree);

}  // namespace morlan
