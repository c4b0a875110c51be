/*
 * Prints warnings as they come, up to a cap for each kind, and counts them all. Both public forms
 * of Add end in the private one, and Finish works out from its counts how many were held back.
 */
#include "base/Warnings.h"

#include <ostream>

namespace morlan {

void Warnings::Add(std::string_view kind, const Place* place, const std::string& text) {
  // Thrown before anything is counted or printed.
  if (strict_) throw Error(text + " (an error under --strict)");
  ++count_;
  auto [it, added] = perKind_.try_emplace(std::string(kind), 0);
  // Counts past the cap too: after 7 warnings of a kind, 5 were printed and Finish reports 2 more.
  if (++it->second > kShownPerKind) return;
  out_ << "warning: " << text << '\n';
  shown_.push_back({std::string(kind), place ? std::string(place->File) : "", place ? place->Line : 0, text});
}

void Warnings::Add(std::string_view kind, const std::string& text) { Add(kind, nullptr, text); }

void Warnings::Add(std::string_view kind, const Place& place, std::string_view text) {
  Add(kind, &place, place.Text() + ": " + std::string(text));
}

void Warnings::Finish() {
  for (const auto& [kind, given] : perKind_) {
    if (given <= kShownPerKind) continue;
    out_ << "warning: " << given - kShownPerKind << " more warning" << (given - kShownPerKind == 1 ? "" : "s")
         << " of the kind \"" << kind << "\" not shown\n";
  }
  out_.flush();
}

}  // namespace morlan
