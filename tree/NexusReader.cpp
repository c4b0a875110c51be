/*
 * Turns a text of trees, either bare parenthesised trees or blocks of commands, into Tree values
 * in one forward pass over its tokens. The methods share the tokenizer's current token: a method
 * that reads a construct starts on its first token and leaves the token after it current, so their
 * order of calls is the grammar itself. Tip words pass through the table of the TREES block they
 * stand in before a TreeBuilder gets them. When just the first tree is wanted, later ones are
 * skipped token by token and counted.
 */
#include "tree/NexusReader.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/KeyedHash.h"
#include "text/TextInput.h"
#include "tree/NexusTokenizer.h"
#include "tree/TreeBuilder.h"

namespace morlan {

namespace {

// A TREES block's TRANSLATE table: tip word to taxon name.
using TranslateTable = std::unordered_map<std::string, std::string, KeyedTextHash, std::equal_to<>>;

class NexusReader {
 public:
  NexusReader(std::string_view text, std::string_view fileName, bool firstOnly)
      : source_(text, fileName), tokens_(source_), firstOnly_(firstOnly) {}
  std::vector<Tree> Read();
  std::size_t Count() const { return count_; }

 private:
  const Token& Current() const { return tokens_.Current(); }
  void ReadBlocks();
  void ReadTreesBlock();
  void SkipBlock();
  void SkipCommand();
  bool AtBlockEnd() const;
  void EndBlock();
  void ReadTranslate();
  std::string TakeWord(std::string_view expected);
  void ReadTreeCommand();
  void ReadNewick(std::string name);
  // True once the first tree is stored, so the first tree is built in either mode.
  bool SkipsTree() const { return firstOnly_ && !trees_.empty(); }
  void ReadBranchLength(TreeBuilder& builder, std::uint32_t node);
  std::string TipName(std::string_view word) const;

  // Must stay declared before tokens_, which is constructed from it: members are initialised in
  // the order of their declaration.
  SourceText source_;
  NexusTokenizer tokens_;
  TranslateTable translate_;
  std::vector<Tree> trees_;
  bool firstOnly_;
  // Trees built and trees skipped, so it can exceed the size of trees_.
  std::size_t count_ = 0;
};

// A '(' not yet closed: the node it opened, and its place in the text for the message when its ')'
// is missing.
struct OpenParen {
  std::uint32_t node;
  std::size_t offset;
};

std::uint32_t ParentOf(const std::vector<OpenParen>& open) {
  return open.empty() ? TreeBuilder::kNoParent : open.back().node;
}

std::vector<Tree> NexusReader::Read() {
  if (tokens_.Next().Is('(')) {
    while (Current().kind != TokenKind::End) {
      if (!SkipsTree()) {
        ReadNewick({});
        continue;
      }
      SkipCommand();
      ++count_;
    }
  } else {
    // Some files lack the #NEXUS line and start with a comment or a block at once.
    if (Current().IsKeyword("#NEXUS")) tokens_.Next();
    ReadBlocks();
  }
  if (trees_.empty()) tokens_.Fail("a TREES block holding a tree");
  return std::move(trees_);
}

void NexusReader::ReadBlocks() {
  while (Current().kind != TokenKind::End) {
    if (!Current().IsKeyword("BEGIN")) tokens_.Fail("BEGIN opening a block");
    if (!tokens_.Next().IsWord()) tokens_.Fail("the name of the block after BEGIN");
    // Taken before the next call of Next(), which replaces the word being tested.
    bool isTrees = Current().IsKeyword("TREES");
    if (!tokens_.Next().Is(';')) tokens_.Fail("';' after the name of the block");
    tokens_.Next();
    if (isTrees) {
      ReadTreesBlock();
    } else {
      SkipBlock();
    }
  }
}

void NexusReader::ReadTreesBlock() {
  // Tip words of one block must not be renamed by the table of an earlier one.
  translate_.clear();
  while (!AtBlockEnd()) {
    if (Current().IsKeyword("TRANSLATE")) {
      ReadTranslate();
    } else if (Current().IsKeyword("TREE") || Current().IsKeyword("UTREE")) {
      ReadTreeCommand();
    } else {
      SkipCommand();
    }
  }
  EndBlock();
}

// END counts just where a command would begin; within a command it is passed over like another
// word.
void NexusReader::SkipBlock() {
  while (!AtBlockEnd()) SkipCommand();
  EndBlock();
}

void NexusReader::SkipCommand() {
  while (!Current().Is(';') && Current().kind != TokenKind::End) tokens_.Next();
  if (Current().Is(';')) tokens_.Next();
}

// A block ends at END or ENDBLOCK, or where the file ends without one.
bool NexusReader::AtBlockEnd() const {
  return Current().kind == TokenKind::End || Current().IsKeyword("END") || Current().IsKeyword("ENDBLOCK");
}

void NexusReader::EndBlock() {
  if (Current().kind == TokenKind::End) return;
  tokens_.Next();
  if (Current().Is(';')) {
    tokens_.Next();
  } else if (Current().kind != TokenKind::End) {
    tokens_.Fail("';' after END");
  }
}

void NexusReader::ReadTranslate() {
  tokens_.Next();
  while (!Current().Is(';')) {
    std::string key = TakeWord("a tip word of the TRANSLATE table or ';'");
    std::string name = TakeWord("the taxon name for " + Quoted(key) + " in the TRANSLATE table");
    // A key given twice keeps its last name. The message above quotes the key, so the move has to
    // come after it.
    translate_.insert_or_assign(std::move(key), std::move(name));
    if (Current().Is(',')) {
      tokens_.Next();
    } else if (!Current().Is(';')) {
      tokens_.Fail("',' or ';' after a TRANSLATE entry");
    }
  }
  tokens_.Next();
}

std::string NexusReader::TakeWord(std::string_view expected) {
  if (!Current().IsWord()) tokens_.Fail(expected);
  std::string word(Current().text);
  tokens_.Next();
  return word;
}

void NexusReader::ReadTreeCommand() {
  if (SkipsTree()) {
    SkipCommand();
    ++count_;
    return;
  }
  tokens_.Next();
  // "TREE * name": the star marks a default tree and means nothing here.
  if (Current().IsKeyword("*")) tokens_.Next();
  std::string name;
  // The name may be absent: "TREE = (a,b);" gives a tree with an empty name.
  if (Current().IsWord()) name = TakeWord("the tree name");
  if (!Current().Is('=')) tokens_.Fail("'=' after the tree name");
  tokens_.Next();
  ReadNewick(std::move(name));
}

// Reads a tree from its first token through its ';' with a stack of open parentheses, never
// recursion, so nesting depth costs memory only.
void NexusReader::ReadNewick(std::string name) {
  // In "((a,b)c:2,d);" two inner nodes are opened, a and b go under the second, its ')' pops it, c
  // is dropped and 2 becomes its branch length; d then goes under the first, whose ')' empties the
  // stack and ends the loop. A lone tip, "a;", ends it at once.
  TreeBuilder builder;
  std::vector<OpenParen> open;
  for (;;) {
    while (Current().Is('(')) {
      open.push_back({builder.AddInner(ParentOf(open)), Current().offset});
      tokens_.Next();
    }
    if (!Current().IsWord()) tokens_.Fail("a tip name or '('");
    std::uint32_t node = builder.AddTip(ParentOf(open), TipName(Current().text), Current().offset);
    tokens_.Next();
    ReadBranchLength(builder, node);
    while (Current().Is(')')) {
      if (open.empty()) tokens_.Fail("';' ending the tree (every '(' is closed already)");
      // From here node is the closed inner node, so a length after ')' goes to it and not to the
      // last tip. Popping before the label test lets an empty stack tell that the root was closed.
      node = open.back().node;
      open.pop_back();
      // An inner node's label or support value is read and ignored; END after the root is
      // no label but the block's end, met because the tree's ';' is missing.
      if (tokens_.Next().IsWord() && !(open.empty() && AtBlockEnd())) tokens_.Next();
      ReadBranchLength(builder, node);
    }
    if (open.empty()) break;
    if (Current().Is(',')) {
      tokens_.Next();
      continue;
    }
    tokens_.Fail("',' or ')' closing the '(' at " + source_.LineColumn(open.back().offset));
  }
  if (!Current().Is(';')) tokens_.Fail("';' ending the tree");
  tokens_.Next();
  trees_.push_back(builder.Finish(std::move(name), source_));
  ++count_;
}

// Without a ':' the node's length is left unset. The number is held to ParseReal's rules alone, so
// inf and nan pass.
void NexusReader::ReadBranchLength(TreeBuilder& builder, std::uint32_t node) {
  if (!Current().Is(':')) return;
  const Token& length = tokens_.Next();
  std::optional<double> value = length.IsWord() ? ParseReal(length.text) : std::nullopt;
  if (!value) tokens_.Fail("a branch length (a number) after ':'");
  builder.SetBranchLength(node, *value);
  tokens_.Next();
}

// A word not in the table names itself. The result is not looked up again: with 1 to 2 and 2 to
// Pan, tip 1 is named 2.
std::string NexusReader::TipName(std::string_view word) const {
  auto found = translate_.find(word);
  return found == translate_.end() ? std::string(word) : found->second;
}

}  // namespace

std::vector<Tree> ReadTrees(std::string_view text, std::string_view fileName) {
  return NexusReader(text, fileName, false).Read();
}

// Reads to the end of the text for the count, so three trees give the first and 3. Read() fails
// when there is no tree, hence front() has one. Skipped trees are not parsed: "(a,b);(c,,d);"
// counts 2 here but is an error in ReadTrees.
FirstTree ReadFirstTree(std::string_view text, std::string_view fileName) {
  NexusReader reader(text, fileName, true);
  std::vector<Tree> trees = reader.Read();
  return {std::move(trees.front()), reader.Count()};
}

}  // namespace morlan
