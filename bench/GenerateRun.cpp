// Writes a tree file, VarRates files and log files of a chosen size from a seed: the bundled
// example and the benchmark workloads come from here.
//
//   GenerateRun --out DIR [--tips N] [--shape yule|ladder|ladders] [--samples S] [--entries E]
//               [--runs R] [--seed K] [--trait T] [--readable-names]
//
// DIR receives tree.nex and, for each run r = 1..R, run<r>.txt (VarRates) and run<r>.log.
// A few nodes carry planted rate shifts present in most samples; the other E entries of a
// sample fall on random nodes, as an MCMC chain's transient proposals do. --trait T (above 0) keeps
// the tree of --seed K but plants other shifts and runs other chains: another analysis of a study.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "treegen/TreeGenerator.h"

namespace {

// `entries` is a mean: each sample draws from 0 to twice that many random entries. The sizes and
// the seeds together decide every number written.
struct Options {
  std::string out;
  std::size_t tips = 40;
  std::string shape = "yule";
  std::size_t samples = 1000;
  std::size_t entries = 4;
  int runs = 2;
  std::uint64_t seed = 1;
  std::uint64_t trait = 0;
  bool readableNames = false;
};

// GrowTree leaves these three lists empty and NumberTree fills them, so it must run before
// anything is written or planted. `name` and `taxa` are indexed by node, while `preorder` holds
// node numbers.
struct Tree : morlan::treegen::GeneratedTree {
  std::vector<std::string> name;  // tips only
  std::vector<std::size_t> preorder;
  std::vector<std::vector<std::size_t>> taxa;  // tip numbers (1-based) below each node
};

// Buffered output with number formatting; flushed in large pieces.
class Writer {
 public:
  // Binary mode, so that line ends are written as they stand on any platform.
  explicit Writer(const std::string& path) : file_(std::fopen(path.c_str(), "wb")), path_(path) {
    if (!file_) throw std::runtime_error("cannot create " + path);
  }
  // A writer left by an exception closes its file without writing the rest.
  ~Writer() {
    if (file_) std::fclose(file_);
  }
  // Writes what is buffered and closes the file; throws when either fails.
  void Close() {
    Flush();
    // The pointer is cleared before the status is looked at: a stream must not be closed twice,
    // even when closing failed, and the destructor would otherwise try again.
    const int status = std::fclose(std::exchange(file_, nullptr));
    if (status != 0) throw std::runtime_error("cannot write " + path_);
  }
  // Text is gathered until it passes 1 MiB and then written in one call.
  Writer& operator<<(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() > (1 << 20)) Flush();
    return *this;
  }
  // Makes no size check; the next text or Close flushes what single characters add.
  Writer& operator<<(char c) {
    buffer_.push_back(c);
    return *this;
  }
  Writer& Whole(std::int64_t value) {
    // Enough for any 64-bit value: the longest has 19 digits and a sign.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  Writer& Real(double value, int precision = 6) {
    // Fixed notation writes every digit before the point, so with 6 decimals there is room for a
    // sign and 56 digits there; the lengths and samples written here stay far below that.
    char digits[64];
    auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }

 private:
  void Flush() {
    // A short write, as on a full disk, stops the run here instead of leaving a cut file
    // unnoticed.
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      throw std::runtime_error("cannot write " + path_);
    }
    buffer_.clear();
  }
  std::FILE* file_;
  std::string path_;
  std::string buffer_;
};

// Species-like tip names for the example; beyond the list, a numbered suffix keeps them unique.
std::vector<std::string> ReadableNames(std::size_t count) {
  static const char* species[] = {"Anolis_carolinensis",
                                  "Anolis_sagrei",
                                  "Anolis_equestris",
                                  "Anolis_cristatellus",
                                  "Sceloporus_undulatus",
                                  "Sceloporus_occidentalis",
                                  "Sceloporus_jarrovii",
                                  "Uta_stansburiana",
                                  "Phrynosoma_cornutum",
                                  "Iguana_iguana",
                                  "Cyclura_cornuta",
                                  "Ctenosaura_similis",
                                  "Basiliscus_basiliscus",
                                  "Podarcis_muralis",
                                  "Podarcis_siculus",
                                  "Lacerta_viridis",
                                  "Lacerta_agilis",
                                  "Zootoca_vivipara",
                                  "Timon_lepidus",
                                  "Varanus_komodoensis",
                                  "Varanus_niloticus",
                                  "Varanus_varius",
                                  "Heloderma_suspectum",
                                  "Elgaria_multicarinata",
                                  "Anguis_fragilis",
                                  "Gekko_gecko",
                                  "Hemidactylus_frenatus",
                                  "Tarentola_mauritanica",
                                  "Eublepharis_macularius",
                                  "Chamaeleo_calyptratus",
                                  "Furcifer_pardalis",
                                  "Tiliqua_scincoides",
                                  "Egernia_stokesii",
                                  "Plestiodon_fasciatus",
                                  "Python_regius",
                                  "Boa_constrictor",
                                  "Naja_naja",
                                  "Vipera_berus",
                                  "Crotalus_atrox",
                                  "Thamnophis_sirtalis",
                                  "Natrix_natrix",
                                  "Lampropeltis_getula",
                                  "Pantherophis_guttatus",
                                  "Sphenodon_punctatus"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    names.emplace_back(species[i % std::size(species)]);
    // The list has 44 names, so index 44 takes the first one again with "_2" and index 88 with
    // "_3".
    if (i >= std::size(species)) names.back() += "_" + std::to_string(i / std::size(species) + 1);
  }
  return names;
}

// The tips of each ladder of the "ladders" shape.
constexpr std::size_t LADDER_TIPS = 1000;

// Grows each tip of a tree into a left ladder of LADDER_TIPS tips, the last one smaller, until
// the tree has `tips` tips.
void GrowLadders(morlan::treegen::GeneratedTree& tree, std::size_t tips, const std::function<double()>& length) {
  // The tips are gathered before any ladder grows: the tree gets longer below, and a single loop
  // would visit the new nodes too.
  std::vector<std::size_t> ends;
  for (std::size_t node = 0; node < tree.Parent.size(); ++node) {
    if (tree.IsTip(node)) ends.push_back(node);
  }
  std::size_t count = ends.size();
  for (std::size_t end : ends) {
    // Each rung gives the current end two children, so the tree gains one tip. 999 rungs turn one
    // tip into 1,000, and `count` runs on across the ladders to stop at the wanted total.
    for (std::size_t rung = 1; rung < LADDER_TIPS && count < tips; ++rung, ++count) {
      const std::size_t next = tree.AddNode(static_cast<std::int64_t>(end), length());
      tree.AddNode(static_cast<std::int64_t>(end), length());
      // The first child carries the ladder on; the second stays a tip.
      end = next;
    }
  }
}

// Splits random tips until the tree has the wanted number (ladder: always the newest left child;
// ladders: a Yule tree whose tips grow into ladders, as a large tree of real clades holds long
// runs of nested clades).
Tree GrowTree(const Options& options, std::mt19937_64& random) {
  // Branches average 0.1 and the added 0.001 keeps each above zero. `length` holds references to
  // `branch` and `random`, so it must not outlive this call, and each length drawn moves the
  // shared generator on.
  std::exponential_distribution<double> branch(10.0);
  const std::function<double()> length = [&] { return branch(random) + 1e-3; };
  if (options.shape == "ladders") {
    // Rounds up: 2,500 tips need 3 backbone tips, which then grow into ladders of 1,000, 1,000 and
    // 500.
    const std::size_t backbone = (options.tips + LADDER_TIPS - 1) / LADDER_TIPS;
    // Up to 1,000 tips the division gives 1, but the backbone gets at least 2 tips; with 500
    // wanted, the first ladder grows to 499 and the second backbone tip stays as it is.
    Tree tree{
        morlan::treegen::GrowTree(std::max<std::size_t>(backbone, 2), morlan::treegen::Shape::Yule, random, length),
        {},
        {},
        {}};
    GrowLadders(tree, options.tips, length);
    return tree;
  }
  // ParseOptions has turned away unknown shapes, so what is not a ladder here is "yule".
  const auto shape = options.shape == "ladder" ? morlan::treegen::Shape::LeftLadder : morlan::treegen::Shape::Yule;
  return {morlan::treegen::GrowTree(options.tips, shape, random, length), {}, {}, {}};
}

// Names the tips in preorder. WriteTree and WriteVarRates count tips along the same preorder, so a
// tip keeps one number in both files; a change of order must be made in all of them.
void NumberTree(Tree& tree, const Options& options) {
  std::size_t tipCount = 0;
  tree.name.assign(tree.Parent.size(), "");
  std::vector<std::string> readable = options.readableNames ? ReadableNames(options.tips) : std::vector<std::string>{};
  tree.preorder = tree.Preorder();
  for (std::size_t node : tree.preorder) {
    if (!tree.IsTip(node)) continue;
    // `readable` holds exactly options.tips names, so the tree must not have more tips than were
    // asked for.
    tree.name[node] = options.readableNames ? readable[tipCount] : "T" + std::to_string(tipCount + 1);
    ++tipCount;
  }
  // These lists grow with the depth of the tree: for a single ladder of 1,000 tips they hold some
  // 500,000 numbers, for 10,000 tips some 50 million.
  tree.taxa = morlan::treegen::TipsBelow(tree, tree.preorder);
}

void WriteTree(const Tree& tree, const std::string& path) {
  Writer out(path);
  out << "#NEXUS\n\nBegin trees;\n\tTranslate\n";
  std::size_t tipNumber = 0;
  for (std::size_t node : tree.preorder) {
    if (!tree.IsTip(node)) continue;
    out << "\t\t";
    ++tipNumber;
    out.Whole(static_cast<std::int64_t>(tipNumber))
        << ' ' << tree.name[node] << (tipNumber == tree.name.size() ? "" : ",");
    out << '\n';
  }
  out << "\t\t;\n\ttree generated = [&R] ";
  // The tree is written with tip numbers, which the Translate table above ties to names.
  out << morlan::treegen::Newick(tree, [](std::size_t number) { return std::to_string(number); });
  out << ";\nEnd;\n";
  out.Close();
}

// `presence` is the chance that a sample carries the shift and `value` the centre its sampled
// values scatter around. `type` is kept as a bare pointer, so it must point to text that lives on,
// such as a literal.
struct Shift {
  std::size_t node;
  const char* type;
  double presence;
  double value;
};

// A few nodes with strong, persistent shifts: an inner node's beta, a clade's rate scalar and a
// tip's branch scalar.
std::vector<Shift> PlantShifts(const Tree& tree, std::mt19937_64& random) {
  std::vector<std::size_t> inner, tips;
  for (std::size_t node : tree.preorder) {
    // Node 0 is in neither list, so it never gets a planted shift.
    if (node == 0) continue;
    (tree.Children[node].empty() ? tips : inner).push_back(node);
  }
  std::vector<Shift> shifts;
  // The guards keep the remainder from dividing by zero: a tree of two tips has no inner node but
  // node 0, so only the branch shift is planted. The two inner picks are independent and may fall
  // on the same node.
  if (!inner.empty()) shifts.push_back({inner[random() % inner.size()], "LS_Beta", 0.85, 0.6});
  if (inner.size() > 1) shifts.push_back({inner[random() % inner.size()], "Node", 0.75, 3.5});
  if (!tips.empty()) shifts.push_back({tips[random() % tips.size()], "Branch", 0.8, 4.0});
  return shifts;
}

// Writes the taxa, the table of nodes and then one row per sample, and leaves the likelihoods in
// `lh` for WriteLog. Every random number comes from `seed` in a fixed order, so adding, dropping
// or moving a draw changes all the later ones.
void WriteVarRates(const Tree& tree, const std::vector<Shift>& shifts, const Options& options, std::uint64_t seed,
                   const std::string& path, std::vector<double>& lh) {
  std::mt19937_64 random(seed);
  Writer out(path);
  out.Whole(static_cast<std::int64_t>(options.tips)) << '\n';
  std::size_t tipNumber = 0;
  for (std::size_t node : tree.preorder) {
    if (tree.Children[node].empty())
      out.Whole(static_cast<std::int64_t>(++tipNumber)) << '\t' << tree.name[node] << '\n';
  }
  out.Whole(static_cast<std::int64_t>(tree.preorder.size())) << '\n';
  // One line per node: its ID, its branch length, the number of taxa below it and their numbers.
  // The samples refer to nodes by the same IDs.
  for (std::size_t node : tree.preorder) {
    out.Whole(static_cast<std::int64_t>(node)) << '\t';
    out.Real(tree.Length[node]) << '\t';
    out.Whole(static_cast<std::int64_t>(tree.taxa[node].size()));
    for (std::size_t taxon : tree.taxa[node]) out << '\t', out.Whole(static_cast<std::int64_t>(taxon));
    out << '\n';
  }
  out << "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSigma^2\tNo RJ Local Scalars\tNode ID\tScale\tCreat It\tNode / Branch\n";
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  static const char* types[] = {"Node", "Branch", "LS_Beta"};
  double level = -250.0;
  // The caller reuses one vector for all runs, so the previous run's values must go.
  lh.clear();
  for (std::size_t s = 0; s < options.samples; ++s) {
    const std::int64_t it = static_cast<std::int64_t>(s + 1) * 1000;
    // An autoregressive chain around -250 that keeps 0.6 of its distance from it: from -245 the
    // next value centres on -247. With noise of 2 the spread settles at 2 / sqrt(1 - 0.36) = 2.5.
    level = -250.0 + 0.6 * (level + 250.0) + 2.0 * normal(random);
    lh.push_back(level);
    // With the default of 4 entries this gives 0 to 8, each about equally likely and 4 on average.
    std::size_t count = options.entries == 0 ? 0 : random() % (2 * options.entries + 1);
    out.Whole(it) << '\t';
    out.Real(level) << '\t';
    // The prior part is a constant -12.5; WriteLog takes off the same amount, so the two files
    // agree.
    out.Real(level - 12.5) << '\t';
    out.Whole(static_cast<std::int64_t>(count + shifts.size() + 3)) << '\t';
    out.Real(0.1 + 0.01 * unit(random)) << '\t';
    out.Real(0.8 + 0.1 * unit(random)) << '\t';
    out.Whole(static_cast<std::int64_t>(count));
    // Appends four fields to the current row, each with a tab before it, so a row may carry any
    // number of entries.
    auto entry = [&](std::size_t node, const char* type, double value) {
      out << '\t';
      out.Whole(static_cast<std::int64_t>(node)) << '\t';
      out.Real(value) << '\t';
      // The creation iteration lies 0 to 999 before the sample: at iteration 3000 it is 2001 to
      // 3000, after the previous sample and never below 1.
      out.Whole(it - static_cast<std::int64_t>(random() % 1000)) << '\t' << type;
    };
    for (const Shift& shift : shifts) {
      // The factor is positive, so the shift keeps its sign, and it varies by about a tenth: 3.5
      // becomes 3.87 at one standard deviation up. The value is drawn only when the shift is
      // present.
      if (unit(random) < shift.presence) entry(shift.node, shift.type, shift.value * std::exp(0.1 * normal(random)));
    }
    for (std::size_t k = 0; k < count; ++k) {
      const char* type = types[random() % 3];
      // Skips the first node in preorder, the root. At least two tips make at least three nodes,
      // so the remainder never divides by zero. A node may be drawn more than once in a sample,
      // and may be one with a planted shift.
      const std::size_t node = tree.preorder[1 + random() % (tree.preorder.size() - 1)];
      // A beta is centred on 0 and may be negative; the other two types are scale factors,
      // positive with a median of exp(0.7), about 2.
      entry(node, type,
            std::strcmp(type, "LS_Beta") == 0 ? 0.5 * normal(random) : std::exp(0.7 + 0.3 * normal(random)));
    }
    out << '\n';
  }
  out.Close();
}

// The settings above the table are fixed text, whatever the options; only the iterations and
// likelihoods come from the run.
void WriteLog(const std::vector<double>& lh, const std::string& path) {
  Writer out(path);
  out << "Options:\nModel:                           Continuous: Variable Rates\nTree File Name:                  tree.nex\n"
         "Prior Information:\n    Prior Categories:            100\n    Alpha-1                      Uniform -100.00 100.00\n"
         "    VR_LS_BL - Normal 0.000000 1.000000\n    VRNode - SGamma 1.100000 1.000000\n"
         "RJ Local LandscapeBL:             True Threshold -2.000000\n"
         "RJ Local Node:                    True Threshold 0.000000\n"
         "Iteration\tLh\tLh + Prior\tNo Pram\tAlpha 1\tSigma^2 1\n";
  for (std::size_t s = 0; s < lh.size(); ++s) {
    // The same numbering as in WriteVarRates, so row s of both files is the same sample.
    out.Whole(static_cast<std::int64_t>(s + 1) * 1000) << '\t';
    out.Real(lh[s]) << '\t';
    out.Real(lh[s] - 12.5) << "\t7\t0.105000\t0.850000\n";
  }
  out.Close();
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    // The one flag without a value, taken before the check below so that it may stand last.
    if (flag == "--readable-names") {
      options.readableNames = true;
      continue;
    }
    if (i + 1 >= argc) throw std::runtime_error("missing value after " + flag);
    // Steps past the value, so the loop goes on at the next flag. A flag given twice keeps its
    // last value.
    std::string value = argv[++i];
    if (flag == "--out") options.out = value;
    else if (flag == "--tips") options.tips = std::stoul(value);
    else if (flag == "--shape") options.shape = value;
    else if (flag == "--samples") options.samples = std::stoul(value);
    else if (flag == "--entries") options.entries = std::stoul(value);
    else if (flag == "--runs") options.runs = std::stoi(value);
    else if (flag == "--seed") options.seed = std::stoull(value);
    else if (flag == "--trait") options.trait = std::stoull(value);
    else throw std::runtime_error("unknown option " + flag);
  }
  const bool known = options.shape == "yule" || options.shape == "ladder" || options.shape == "ladders";
  // Checked after the loop, so the flags may come in any order. Later steps count on at least two
  // tips.
  if (options.out.empty() || options.tips < 2 || !known) {
    throw std::runtime_error(
        "usage: GenerateRun --out DIR [--tips N>=2] [--shape yule|ladder|ladders] [--samples S] [--entries E] "
        "[--runs R] [--seed K] [--trait T] [--readable-names]");
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Parsed before the directory is made, so a wrong option leaves nothing on disk.
    const Options options = ParseOptions(argc, argv);
    std::filesystem::create_directories(options.out);
    std::mt19937_64 random(options.seed);
    Tree tree = GrowTree(options, random);
    NumberTree(tree, options);
    WriteTree(tree, options.out + "/tree.nex");
    // The tree is complete by now, so a new seed changes only what follows: seed 1 with trait 2
    // goes on from 1000005. With trait 0 the generator runs on from where the tree left it.
    if (options.trait > 0) random.seed(options.seed * 1000003 + options.trait);
    // Planted once, outside the loop: all runs share the same shifts, as chains of one analysis
    // should.
    const std::vector<Shift> shifts = PlantShifts(tree, random);
    std::vector<double> lh;
    for (int run = 1; run <= options.runs; ++run) {
      const std::string stem = options.out + "/run" + std::to_string(run);
      // Each run has a chain of its own: seed 1 and trait 0 give 1001 and 1002, trait 1 gives
      // 7920001 and 7920002. From run 1,001 on, the numbers would meet those of the next seed.
      const std::uint64_t chain = (options.seed + options.trait * 7919) * 1000 + static_cast<std::uint64_t>(run);
      // Must come before WriteLog, which writes the likelihoods this call leaves in `lh`.
      WriteVarRates(tree, shifts, options, chain, stem + ".txt", lh);
      WriteLog(lh, stem + ".log");
    }
    return 0;
  } catch (const std::exception& e) {
    // Also reached by numbers that do not parse, since std::stoul and its kin throw. Files
    // finished before the failure stay in place.
    std::fprintf(stderr, "GenerateRun: %s\n", e.what());
    return 1;
  }
}
